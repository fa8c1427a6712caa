#!/usr/bin/env bash
# bench_whole of two builds by turns in one run, so both meet the same load: each round
# runs the one, then the other, and the table gives each measure's median over the
# rounds for both, and the second build's figure over the first's.
# Usage: bench/whole/side_by_side.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [RUNS]
set -euo pipefail
before=${1:?build directory before}
after=${2:?build directory after}
rounds=${3:-5}
runs=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq "$rounds"); do
  for side in before after; do
    build=${!side}
    "$build/bench/whole/bench_whole" --runs "$runs" --qor "$build/frontend/qor" \
      --program "$build/frontend/!QOR.EXE" >"$work/$side.$round"
  done
done
# One row per measure: the median of each side's figures.
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "| Measure | Before | After | After / before |"
echo "|---|---:|---:|---:|"
grep '^| ' "$work/before.1" | tail -n +3 | cut -d'|' -f2 | while read -r measure; do
  b=$(grep -h -F "| $measure |" "$work"/before.* | awk -F'|' '{print $3}' | median)
  a=$(grep -h -F "| $measure |" "$work"/after.* | awk -F'|' '{print $3}' | median)
  printf '| %s | %s | %s | %.3f |\n' "$measure" "$b" "$a" "$(echo "$a / $b" | bc -l)"
done
