#!/usr/bin/env bash
# The window front end at 70 Hz: host CPU share and peak memory of `qor` showing the
# intro in a window on a virtual X display, with SDL's dummy sound driver, for SECONDS of
# wall time (Enter in the setup after 1 s, then the show). Beside it, in the same run,
# `window_floor`: the same kind of window showing a picture that changes every frame and
# nothing else, which is what any 70 Hz window costs on this host. With `idle`, qor waits
# in its setup screen (no keys) and the floor's picture stands (`--still`). Needs Xvfb
# (xvfb-run).
# Usage: bench/whole/window.sh BUILD_DIR [SECONDS] [idle]
set -euo pipefail
build=${1:?build directory}
seconds=${2:-40}
keys=(--keys 1:Enter)
floor_args=()
label="a changing picture, nothing else"
if [[ ${3:-} == idle ]]; then
  keys=()
  floor_args=(--still)
  label="a picture that stands, nothing else"
fi
qor="$build/frontend/qor"
floor="$build/bench/whole/window_floor"
out=$(mktemp)
floor_out=$(mktemp)
trap 'rm -f "$out" "$floor_out"' EXIT

# Both end cleanly on SIGINT; time(1) reports wall, user, system seconds and peak RSS (KB).
measure() {
  local file=$1
  shift
  SDL_AUDIODRIVER=dummy xvfb-run -a /usr/bin/time -o "$file" -f '%e %U %S %M' \
    timeout -s INT "$seconds" "$@" >/dev/null 2>&1 || true
}
measure "$out" "$qor" "${keys[@]}" &
if [[ -x $floor ]]; then measure "$floor_out" "$floor" "${floor_args[@]}" & fi
wait

read -r wall user sys rss < <(tail -n 1 "$out")
if (($(echo "$wall < 0.9 * $seconds" | bc -l))); then
  echo "qor ended after ${wall} s of ${seconds}: this build has no paced window front end"
  exit 1
fi
share=$(echo "100 * ($user + $sys) / $wall" | bc -l)
if (($(echo "$share > 50" | bc -l))); then
  echo "qor used ${share%.*} % of a core: it runs unpaced, this build has no window front end"
  exit 1
fi
printf '| Window, %s s at 70 Hz%s | CPU share of one core | peak memory (RSS) |\n' "$seconds" \
  "${3:+, $3}"
printf '|---|---:|---:|\n'
printf '| qor | %.2f %% | %.1f MB |\n' "$share" "$(echo "$rss / 1024" | bc -l)"
if [[ -s $floor_out ]]; then
  read -r wall user sys rss < <(tail -n 1 "$floor_out")
  printf '| window_floor (%s) | %.2f %% | %.1f MB |\n' "$label" \
    "$(echo "100 * ($user + $sys) / $wall" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
fi
