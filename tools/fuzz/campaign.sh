#!/usr/bin/env bash
# The longer fuzzing campaign: every target (or those named) runs in parallel, one
# process each, for SECONDS, growing a working corpus in build-fuzz/campaign/<target>/
# from the committed seeds. Findings land in build-fuzz/campaign/<target>-findings/;
# each one is minimised there, then kept as a named case in fuzz/<target>/corpus/ with a
# row in fuzz/<target>/cases.txt (see tools/fuzz/make-cases.py) once its fault is fixed.
#   tools/fuzz/campaign.sh [SECONDS] [TARGET...]   (default 1800 s, all targets)
# At the end, each target's executions and findings are printed, as the README reports.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/fuzz/common.sh
run_args 1800 "archive setup module frames scroller" "$@"
fuzz_build "${targets[@]}"

root=$PWD
for t in "${targets[@]}"; do
  work="$build/campaign/$t"
  findings="$build/campaign/$t-findings"
  mkdir -p "$work" "$findings"
  (cd "$findings" && "$root/$build/fuzz/$t/fuzz_$t" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len="$(max_len "$t")" -print_final_stats=1 \
    "$root/$work" "$root/fuzz/$t/corpus" >"$root/$build/campaign/$t.log" 2>&1) &
done
wait || true
for t in "${targets[@]}"; do
  runs=$(grep -Eo "stat::number_of_executed_units: [0-9]+" "$build/campaign/$t.log" | grep -Eo "[0-9]+$" || echo "?")
  found=$(find "$build/campaign/$t-findings" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
  echo "$t: $runs executions, $found findings"
done
