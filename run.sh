#!/usr/bin/env bash
# Installs what the build needs, builds the intro and runs it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target qor
exec ./build/frontend/qor "$@"
