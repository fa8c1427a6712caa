#!/usr/bin/env bash
# Smoke test of qor's window: under a virtual X server (Xvfb) and SDL's dummy sound
# driver, qor opens its window (drawn by the processor, and through SDL's renderer), runs
# two seconds of the setup with a key script and saves the frame it shows at display
# frame 140; a headless run with the same key script must give the very same frame.
# Then every way a run in the window can end while the main part plays, side by side:
# each must end with its exit code, print the pacing figures and, where the end comes
# at a known moment, print the final screen of a headless run with the same keys.
#   smoke.sh QOR PROGRAM_FILE [CLOSE_WINDOW]
# CLOSE_WINDOW presses a window's close button (qor-close-window); without it that way is
# left out. Exit 77 (skipped) when Xvfb is not installed.
set -euo pipefail

qor=$1
program=$2
close_window=${3:-}
if ! command -v Xvfb >/dev/null; then
  echo "window smoke test skipped: Xvfb is not installed"
  exit 77
fi
if [[ ! -f $program ]]; then
  echo "window smoke test skipped: no program file at $program"
  exit 77
fi

work=$(mktemp -d)
xvfb=""
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# One virtual X server for every window; it names the display it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
if [[ ! -s $work/display ]]; then
  echo "Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi
DISPLAY=:$(cat "$work/display")
export DISPLAY SDL_AUDIODRIVER=dummy

# A DOS folder of its own for each run: the setup may save its configuration there.
dos_folder() {
  mkdir -p "$work/$1"
  cp "$program" "$work/$1/"
  echo "$work/$1"
}

keys="0.6:Down,1.2:Down,1.6:Up"
frame=140
# The window as it opens here (on a virtual display: drawn by the processor), and once
# through SDL's own software renderer, the path taken where a renderer is asked for.
window_run() {
  local name=$1
  shift
  local status=0
  env "$@" timeout 60 "$qor" --dir "$(dos_folder "$name")" --keys "$keys" --seconds 2.2 --exit \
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
"$qor" --headless --dir "$(dos_folder headless)" --keys "$keys" --seconds 2.2 \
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
echo "window smoke test: frame $frame in the window equals the headless frame"

# The ends of a run in the main part. Enter starts the show, the Spaces cut the title and
# the frame sequence short; the main part begins at 6.0 s (frame 418). A way that comes
# from outside is taken once the window has shown frame 480 (its --window-shot is there).
show="1:Enter,4:Space,5.5:Space"
trigger=480
# name | keys | --seconds | what ends the run | exit code | final screen as headless
stops=(
  "time-limit|$show|7.5|-|124|yes"
  "sigint|$show|30|INT|130|no"
  "sigterm|$show|30|TERM|130|no"
  "sighup|$show|30|HUP|130|no"
  "close|$show|30|close|130|no"
  "delete|$show,f$trigger:Delete|30|-|0|yes"
)

# Runs one way to its end; writes the exit code into NAME.status.
stop_run() {
  local name=$1 keys=$2 seconds=$3 how=$4
  local shot="$work/$name.trigger.png"
  # Ctrl+C as from an interactive shell: SIGINT not ignored, as a background job has it.
  env --default-signal=INT "$qor" --dir "$(dos_folder "$name")" --keys "$keys" \
    --seconds "$seconds" --exit --pacing-stats --window-shot "f$trigger:$shot" \
    >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  if [[ $how != - ]]; then
    while [[ ! -f $shot ]] && kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    if [[ -f $shot ]]; then
      if [[ $how == close ]]; then
        "$close_window" "$pid" || echo "no window of qor to close" >>"$work/$name.err"
      else
        kill -s "$how" "$pid"
      fi
    fi
  fi
  # At most a minute, whatever happens.
  local tenths=0
  while kill -0 "$pid" 2>/dev/null && ((tenths++ < 600)); do sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  echo "$status" >"$work/$name.status"
}

runs=()
for row in "${stops[@]}"; do
  IFS='|' read -r name keys seconds how code screen <<<"$row"
  if [[ $how == close && -z $close_window ]]; then
    echo "window smoke test: no qor-close-window (built without X11): closing is left out"
    continue
  fi
  stop_run "$name" "$keys" "$seconds" "$how" &
  runs+=($!)
  if [[ $screen == yes ]]; then
    "$qor" --headless --dir "$(dos_folder "$name.headless")" --keys "$keys" --seconds "$seconds" \
      >"$work/$name.headless.out" 2>/dev/null &
    runs+=($!)
  fi
done
for run in "${runs[@]}"; do wait "$run" || true; done

failed=0
for row in "${stops[@]}"; do
  IFS='|' read -r name keys seconds how code screen <<<"$row"
  [[ -f $work/$name.status ]] || continue
  status=$(cat "$work/$name.status")
  problem=""
  if [[ $status -ne $code ]]; then
    problem="ended with $status, not $code"
  elif [[ ! -f $work/$name.trigger.png ]]; then
    problem="never showed frame $trigger, in the main part"
  elif ! grep -q "^qor: pacing: " "$work/$name.err"; then
    problem="printed no pacing figures"
  elif [[ $screen == yes ]] && ! cmp -s "$work/$name.out" "$work/$name.headless.out"; then
    problem="printed another final screen than the headless run"
  fi
  if [[ -n $problem ]]; then
    echo "window run in the main part, $name: $problem"
    cat "$work/$name.err"
    failed=1
  else
    echo "window run in the main part, $name: exit code $status, pacing figures printed"
  fi
done
if ((failed)); then exit 1; fi
echo "window smoke test passed"
