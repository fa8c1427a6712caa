#!/usr/bin/env bash
# Builds the web page and serves it on 127.0.0.1 (port $1, default 8070) until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/../.."
./tools/web/build.sh >/dev/null
exec node tools/web/serve.mjs build-web/site "${1:-8070}"
