#!/usr/bin/env bash
# `qor --render-module` beside Debian's xmp on the same module, rate and output format
# (mono, unsigned 8-bit WAV, nearest-neighbour resampling), looped to the same length.
# Usage: bench/whole/render_vs_xmp.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail
build=${1:?build directory}
seconds=${2:-1800}
runs=${3:-5}
rate=22000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/qorpack/qorpack" extract "$build/frontend/!QOR.EXE" "$work/ex" >/dev/null
cp "$work/ex/MODULE.bin" "$work/song.mod"

# Median wall time of a command over the runs, in seconds.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

q=$(median "$build/frontend/qor" --render-module "$work/song.mod" --rate $rate \
  --seconds "$seconds" -o "$work/q.wav")
x=$(median xmp -q --nocmd -l -t "$seconds" -i nearest -b 8 -m -f $rate -o "$work/x.wav" \
  "$work/song.mod")
printf '| Render of %s s at %s Hz, mono 8-bit | wall s | times real time |\n|---|---:|---:|\n' \
  "$seconds" "$rate"
printf '| qor --render-module | %.3f | %.0f |\n' "$q" "$(echo "$seconds / $q" | bc -l)"
printf '| xmp -i nearest -b 8 -m | %.3f | %.0f |\n' "$x" "$(echo "$seconds / $x" | bc -l)"
printf 'qor is %.1f times as fast as xmp; WAV sizes %s and %s bytes\n' \
  "$(echo "$x / $q" | bc -l)" "$(stat -c %s "$work/q.wav")" "$(stat -c %s "$work/x.wav")"
