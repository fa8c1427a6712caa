#!/usr/bin/env bash
# Installs what the build needs, builds the intro and runs it in a window. Options are passed
# on to qor (see `qor --help`), e.g. ./run.sh --fullscreen, ./run.sh /DIR.
# Where no display can be opened, the show is recorded headless instead: the setup is
# accepted with Enter (or the stored configuration taken) and 100 seconds of the show go into out/ as a video with sound, a WAV
# file and every 70th frame as PNG.
# ./run.sh --web [PORT] builds the web page instead and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
if [ "${1:-}" = "--web" ]; then
  exec ./tools/web/serve.sh "${2:-8070}"
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qor qor_program_file
qor=./build/frontend/qor
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$qor" "$@"
fi
out="$PWD/out"
mkdir -p "$out/frames"
echo "run.sh: no display to open a window on; recording the show headless into $out" >&2
"$qor" --headless --keys "2:Enter" --seconds 100 --record "$out/frames" --every 70 \
  --wav "$out/show.wav" --video "$out/show.mp4" "$@" || true
echo "run.sh: recorded $out/show.mp4, $out/show.wav and $out/frames/" >&2
