#!/usr/bin/env bash
# What the structure-aware mutations and the full-size seeds bring: each target named
# runs twice side by side for SECONDS, from fresh copies of its committed seeds:
#   plain       the byte mutation alone (QOR_FUZZ_PLAIN=1), the seeds without the
#               full-size ones, inputs up to 70000 bytes (as the targets were fuzzed before)
#   structured  the target's own mutation, every seed, inputs up to max_len (common.sh)
# and the coverage each reached is printed: libFuzzer's cov (edges) and ft (features)
# at the end, the corpus (inputs/bytes) and the largest input it grew, and the executions.
#   tools/fuzz/coverage.sh [SECONDS] [TARGET...]   (default 300 s, archive and frames)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/fuzz/common.sh
run_args 300 "archive frames" "$@"
full_seeds=(asset-archive.arc asset-stream.frm)
fuzz_build "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$PWD
for t in "${targets[@]}"; do
  for mode in plain structured; do
    mkdir -p "$work/$t-$mode/corpus" "$work/$t-$mode/seeds"
    cp "fuzz/$t/corpus/"* "$work/$t-$mode/seeds/"
    len=$(max_len "$t")
    if [[ $mode == plain ]]; then
      for f in "${full_seeds[@]}"; do rm -f "$work/$t-$mode/seeds/$f"; done
      len=70000
    fi
    (cd "$work/$t-$mode" && QOR_FUZZ_PLAIN=$([[ $mode == plain ]] && echo 1 || echo 0) \
      "$root/$build/fuzz/$t/fuzz_$t" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -max_len="$len" -print_final_stats=1 corpus seeds >log 2>&1) &
  done
done
wait || true
for t in "${targets[@]}"; do
  for mode in plain structured; do
    log="$work/$t-$mode/log"
    last=$(grep -E "^#[0-9]+.*cov: " "$log" | tail -1)
    cov=$(grep -Eo "cov: [0-9]+" <<<"$last" | grep -Eo "[0-9]+" || echo "?")
    ft=$(grep -Eo "ft: [0-9]+" <<<"$last" | grep -Eo "[0-9]+" || echo "?")
    corp=$(grep -Eo "corp: [0-9]+/[0-9]+[bKM]*" <<<"$last" | cut -d' ' -f2 || echo "?")
    runs=$(grep -Eo "stat::number_of_executed_units: [0-9]+" "$log" | grep -Eo "[0-9]+$" || echo "?")
    largest=$(find "$work/$t-$mode/corpus" -type f -printf '%s\n' | sort -n | tail -1)
    found=$(find "$work/$t-$mode" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' \
      -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
    echo "$t $mode: cov $cov, ft $ft, corpus $corp (largest new input ${largest:-0} bytes)," \
      "$runs executions in ${seconds}s, $found findings"
  done
done
