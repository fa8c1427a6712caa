#!/usr/bin/env bash
# Builds the intro's web page into build-web/site/: index.html, its script, the sound
# worklet, the machine (qor-machine.js and .wasm, emscripten) and the program file
# !QOR.EXE from the native build (build/, or the folder given as $1). The site is static:
# any web server serves it as it is. build-web/site-checked/ is the same with the checked
# module, for the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build}
site=build-web/site
# emscripten's JavaScript optimiser needs Debian's acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -f "$native/build.ninja" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j 4 --target qor_program_file
emcmake cmake -S web -B build-web/machine -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Asyncify warns of each listed function that the optimiser has inlined away (the list is
# made before optimising, on purpose: see tools/web/asyncify_lists.mjs).
cmake --build build-web/machine -j 4 2>&1 | { grep -v "^warning: Asyncify onlylist contained a non-" || true; }
rm -rf "$site"
mkdir -p "$site"
cp web/index.html web/qor.js web/sound-worklet.js build-web/machine/qor-machine.js \
  build-web/machine/qor-machine.wasm "$site/"
cp "$native/frontend/!QOR.EXE" "$site/"
# The tests' copy of the site with the checked module (web/CMakeLists.txt).
rm -rf "$site-checked"
cp -r "$site" "$site-checked"
cp build-web/machine/checked/qor-machine.js build-web/machine/checked/qor-machine.wasm \
  "$site-checked/"
# Each file's compressed copies beside it (NAME.br, NAME.gz), for servers that serve them.
node tools/web/compress.mjs "$site" >/dev/null
echo "tools/web/build.sh: the site is in $site ($(du -cb --exclude='*.br' --exclude='*.gz' "$site"/* | tail -1 | cut -f1) bytes)"
