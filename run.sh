#!/usr/bin/env bash
# Installs what the build needs, builds the intro and runs it in a window. Options are passed
# on to qor (see `qor --help`), e.g. ./run.sh --fullscreen, ./run.sh /DIR.
# Where no display can be opened, the show is recorded headless instead, in a DOS folder
# of its own (out/dos, so the configuration stored beside qor stays as it is): the keys
# of tools/best-output.keys choose the setup's best output, the highest sampling rate
# ("SB's best!", stereo on a Sound Blaster Pro, which the default card is), and 100
# seconds of the show go into out/ as a video with sound, a WAV file and every 70th frame
# as PNG.
# ./run.sh --web [PORT] builds the web page instead and serves it on 127.0.0.1.
# Each build says what it builds in one line (on a terminal with ninja's count at its end)
# and keeps what the tools print in a log beside it; the recording shows qor's status line.
set -euo pipefail
cd "$(dirname "$0")"
. tools/build-step.sh
./tools/install-deps.sh
if [ "${1:-}" = "--web" ]; then
  exec ./tools/web/serve.sh "${2:-8070}"
fi
native_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build -j "$(nproc)" --target qor qor_program_file
}
build_step "run.sh: building qor and !QOR.EXE in build/" build/run.log native_build
qor=./build/frontend/qor
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$qor" "$@"
fi
out="$PWD/out"
mkdir -p "$out/frames" "$out/dos"
cp build/frontend/'!QOR.EXE' "$out/dos/"
rm -f "$out/dos/!QOR.CFG"
echo "run.sh: no display to open a window on; recording 100 s of the show headless into $out" >&2
"$qor" --headless --dir "$out/dos" --keys "$(cat tools/best-output.keys)" --seconds 100 \
  --record "$out/frames" --every 70 --wav "$out/show.wav" --video "$out/show.mp4" "$@" || true
if [ -f "$out/dos/!QOR.CFG" ] && [ -f "$out/show.wav" ]; then
  rate=$((5000 + 1000 * $(od -An -tu1 -j31 -N1 "$out/dos/!QOR.CFG")))
  channels=$(od -An -tu2 -j22 -N2 "$out/show.wav" | tr -d ' ')
  played=$(od -An -tu4 -j24 -N4 "$out/show.wav" | tr -d ' ')
  [ "$channels" = 2 ] && kind=stereo || kind=mono
  echo "run.sh: the setup chose the Sound Blaster at $rate Hz; show.wav holds $kind sound at $played Hz" >&2
fi
echo "run.sh: recorded $out/show.mp4, $out/show.wav and $out/frames/" >&2
