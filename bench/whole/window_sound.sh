#!/usr/bin/env bash
# The window's processor share for each way of its sound, beside the build before and in
# the same run: `qor` of BEFORE_BUILD (its own sound path) and `qor` of BUILD with
# --sound-output linear, clean and card, each in a window at 70 Hz on a virtual X display
# of its own with SDL's dummy sound driver (which takes its buffers as a device would),
# for SECONDS of wall time (the setup's best output, "SB's best!", as run.sh records it:
# the Pro in stereo at 21739 Hz; the title cut short, then the show with its music from
# about 15 s on), all at once, with `window_floor` beside them. Needs Xvfb (xvfb-run).
# Usage: bench/whole/window_sound.sh BEFORE_BUILD BUILD [SECONDS]
set -euo pipefail
before=${1:?the build before}
build=${2:?the build}
seconds=${3:-60}
keys="$(head -n 1 "$(dirname "$0")/../../tools/best-output.keys"),7:Space"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

measure() {
  local file=$1
  shift
  SDL_AUDIODRIVER=dummy xvfb-run -a /usr/bin/time -o "$file" -f '%e %U %S %M' \
    timeout -s INT "$seconds" "$@" >/dev/null 2>&1 || true
}
# Each qor in a DOS folder of its own, without a stored setup, so the keys do the same.
dos() {
  mkdir -p "$dir/dos-$1"
  cp "$2/frontend/!QOR.EXE" "$dir/dos-$1/"
  echo "$dir/dos-$1"
}
labels=(before linear clean card floor)
measure "$dir/before" "$before/frontend/qor" --dir "$(dos before "$before")" --keys "$keys" &
for mode in linear clean card; do
  measure "$dir/$mode" "$build/frontend/qor" --dir "$(dos "$mode" "$build")" --keys "$keys" \
    --sound-output "$mode" &
done
measure "$dir/floor" "$build/bench/whole/window_floor" &
wait

printf '| Window, %s s at 70 Hz, all at once | CPU share of one core | against before |\n' "$seconds"
printf '|---|---:|---:|\n'
base=""
for label in "${labels[@]}"; do
  read -r wall user sys _ < <(tail -n 1 "$dir/$label")
  share=$(echo "100 * ($user + $sys) / $wall" | bc -l)
  [[ $label == before ]] && base=$share
  name="qor --sound-output $label"
  [[ $label == before ]] && name="qor before"
  [[ $label == floor ]] && name="window_floor"
  if [[ $label == floor ]]; then
    printf '| %s | %.2f %% | |\n' "$name" "$share"
  else
    printf '| %s | %.2f %% | %+.2f |\n' "$name" "$share" "$(echo "$share - $base" | bc -l)"
  fi
done
