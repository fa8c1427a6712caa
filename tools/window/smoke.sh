#!/usr/bin/env bash
# Smoke test of qor's window: under a virtual X server (Xvfb) and SDL's dummy sound
# driver, qor opens its window (drawn by the processor, and through SDL's renderer), runs
# two seconds of the setup with a key script and saves the frame it shows at display
# frame 140; a headless run with the same key script must give the very same frame.
#   smoke.sh QOR PROGRAM_FILE
# Exit 77 (skipped) when Xvfb is not installed.
set -euo pipefail

qor=$1
program=$2
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "window smoke test skipped: Xvfb (xvfb-run) is not installed"
  exit 77
fi
if [[ ! -f $program ]]; then
  echo "window smoke test skipped: no program file at $program"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/headless"
cp "$program" "$work/headless/"

keys="0.6:Down,1.2:Down,1.6:Up"
frame=140
# The window as it opens here (on a virtual display: drawn by the processor), and once
# through SDL's own software renderer, the path taken where a renderer is asked for.
window_run() {
  local name=$1
  shift
  local status=0
  mkdir -p "$work/$name"
  cp "$program" "$work/$name/"
  env SDL_AUDIODRIVER=dummy "$@" timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$qor" --dir "$work/$name" --keys "$keys" --seconds 2.2 --exit \
    --window-shot "f$frame:$work/$name.png" >"$work/$name.out" 2>"$work/$name.err" ||
    status=$?
  if [[ $status -ne 124 ]]; then
    echo "window run ($name) ended with $status, not 124 (the time limit)"
    cat "$work/$name.err"
    exit 1
  fi
  if [[ ! -f $work/$name.png ]]; then
    echo "the window ($name) saved no screenshot of frame $frame"
    cat "$work/$name.err"
    exit 1
  fi
}
window_run window
window_run renderer SDL_RENDER_DRIVER=software
if ! cmp -s "$work/window.png" "$work/renderer.png" ||
  ! cmp -s "$work/window.out" "$work/renderer.out"; then
  echo "the window drawn through SDL's renderer showed another frame or final screen"
  exit 1
fi

status=0
"$qor" --headless --dir "$work/headless" --keys "$keys" --seconds 2.2 \
  --shot "f$frame:$work/headless.png" >"$work/headless.out" 2>"$work/headless.err" || status=$?
if [[ $status -ne 124 || ! -f $work/headless.png ]]; then
  echo "headless run ended with $status and no frame $frame"
  cat "$work/headless.err"
  exit 1
fi

if ! cmp -s "$work/window.png" "$work/headless.png"; then
  echo "frame $frame in the window differs from the headless frame"
  exit 1
fi
if ! cmp -s "$work/window.out" "$work/headless.out"; then
  echo "the final text screens of the two runs differ"
  diff "$work/window.out" "$work/headless.out" | head -20
  exit 1
fi
echo "window smoke test passed: frame $frame in the window equals the headless frame"
