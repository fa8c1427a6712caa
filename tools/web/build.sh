#!/usr/bin/env bash
# Builds the intro's web page into build-web/site/: the page (index.html and its script
# modules), the sound worklet, the service worker and the manifest with the page's icons,
# the machine (qor-machine.js and .wasm, emscripten) and the program file !QOR.EXE from
# the native build (build/, or the folder given as $1); beside each file that shrinks, its
# compressed copies (NAME.br, NAME.gz). The site is static: any web server serves it as it
# is. build-web/site-checked/ is the same with the checked module, for the tests. Each
# build says what it builds in one line on standard error and keeps what the tools print
# in a log (build-web/*.log).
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
# One site with the page's module, and the tests' copy with the checked one
# (web/CMakeLists.txt).
for variant in "" -checked; do
  dir=$site$variant
  rm -rf "$dir"
  mkdir -p "$dir"
  cp web/*.html web/*.js web/*.webmanifest "$dir/"
  cp "build-web/machine${variant:+/checked}/qor-machine.js" \
    "build-web/machine${variant:+/checked}/qor-machine.wasm" "$dir/"
  cp "$native/frontend/!QOR.EXE" "$dir/"
done
node tools/web/site.mjs "$site" --compress
node tools/web/site.mjs "$site-checked"
bytes=$(find "$site" -type f ! -name '*.br' ! -name '*.gz' -printf '%s\n' | awk '{n += $1} END {print n}')
echo "tools/web/build.sh: the site is in $site ($bytes bytes)"
