#!/usr/bin/env bash
# The web page's tests: builds the site (with the program file of the native build in
# build/, or the folder given as $1) and runs tests/web/*.test.mjs in headless Chromium
# beside the native qor of that build.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build}
./tools/web/build.sh "$native"
export QOR_NATIVE="$PWD/$native/frontend/qor"
exec node --test tests/web/
