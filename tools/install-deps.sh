#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only what is missing).
set -euo pipefail
# Build and tests; libsoxr, the resampler of the window's and the video's sound; clang with
# its fuzzer runtime for the fuzz runs; Xvfb for the window's smoke test, and Xlib for its X
# client that closes the window; ffmpeg for the video recording test; emscripten (whose
# optimiser needs acorn), binaryen's wasm-dis (the web build reads its module's call graph
# with it) and Chromium for the web page and its tests; sox for the music's spectrograms
# (`ninja music-render`).
pkgs=(cmake ninja-build pkg-config g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
      libbenchmark-dev libpng-dev libsdl2-dev libsoxr-dev libx11-dev xvfb xauth ffmpeg
      emscripten binaryen node-acorn chromium sox)
# npm comes with a Node.js of its own where one is installed, else from Debian.
command -v npm >/dev/null || pkgs+=(npm)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "install-deps.sh: installing ${missing[*]} with apt-get" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# The web page's test driver (puppeteer-core, which drives the system's Chromium and
# downloads no browser), as tools/web/package-lock.json pins it.
if [ ! -d "$(dirname "$0")/web/node_modules/puppeteer-core" ]; then
  echo "install-deps.sh: installing the web page's test driver (npm ci in tools/web)" >&2
  (cd "$(dirname "$0")/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
