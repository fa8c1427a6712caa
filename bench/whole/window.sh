#!/usr/bin/env bash
# The window front end at 70 Hz: host CPU share and peak memory of `qor` showing the
# intro in a window on a virtual X display, with SDL's dummy sound driver, for SECONDS of
# wall time (Enter in the setup after 1 s, then the show). Needs Xvfb (xvfb-run).
# Usage: bench/whole/window.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
seconds=${2:-40}
qor="$build/frontend/qor"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# qor ends cleanly on SIGINT; time(1) reports wall, user, system seconds and peak RSS (KB).
SDL_AUDIODRIVER=dummy xvfb-run -a /usr/bin/time -o "$out" -f '%e %U %S %M' \
  timeout -s INT "$seconds" "$qor" --keys 1:Enter >/dev/null 2>&1 || true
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
printf '| Window, %s s at 70 Hz | value |\n|---|---:|\n' "$seconds"
printf '| CPU share of one core | %.2f %% |\n' "$share"
printf '| peak memory (RSS) | %.1f MB |\n' "$(echo "$rss / 1024" | bc -l)"
