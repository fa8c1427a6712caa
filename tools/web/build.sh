#!/usr/bin/env bash
# Builds the intro's web page into build-web/site/: index.html, its script, the sound
# worklet, the machine (qor-machine.js and .wasm, emscripten) and the program file
# !QOR.EXE from the native build (build/, or the folder given as $1). The site is static:
# any web server serves it as it is. build-web/site-checked/ is the same with the checked
# module, for the tests. Each build says what it builds in one line on standard error and
# keeps what the tools print in a log (build-web/*.log).
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/build-step.sh
native=${1:-build}
site=build-web/site
# emscripten's JavaScript optimiser needs Debian's acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
native_build() {
  if [ ! -f "$native/build.ninja" ]; then
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo || return
  fi
  cmake --build "$native" -j 4 --target qor_program_file
}
machine_build() {
  emcmake cmake -S web -B build-web/machine -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    cmake --build build-web/machine -j 4
}
build_step "tools/web/build.sh: building !QOR.EXE (native, in $native/)" \
  build-web/native.log native_build
# Asyncify warns of each listed function that the optimiser has inlined away (the list is
# made before optimising, on purpose: see tools/web/asyncify_lists.mjs).
BUILD_STEP_KNOWN_WARNINGS="^warning: Asyncify onlylist contained a non-" \
  build_step "tools/web/build.sh: building the page's machine in build-web/machine/" \
  build-web/machine.log machine_build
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
echo "tools/web/build.sh: the site is in $site ($(du -cb "$site"/* | tail -1 | cut -f1) bytes)"
