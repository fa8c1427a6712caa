#!/usr/bin/env bash
# A short libFuzzer run of every fuzz target from its committed corpus, for the test run.
# Builds with clang (address and undefined-behaviour sanitizers over the whole system,
# coverage for the fuzzer) in build-fuzz; new inputs go to scratch folders, so the
# committed corpora stay as they are. Exits 1 on any finding, 0 with a message when
# clang or its fuzzer runtime is missing.
#   tools/fuzz/run-smoke.sh [SECONDS-PER-TARGET]   (default 5, at most 10)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/fuzz/common.sh
seconds=${1:-5}
if (( seconds > 10 )); then seconds=10; fi
targets=(archive setup module frames scroller)

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! command -v clang++ >/dev/null ||
  ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "run-smoke: clang++ with the libFuzzer runtime not found; fuzz smoke run skipped"
  exit 0
fi

fuzz_build "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  scratch="$probe/$t"
  mkdir -p "$scratch"
  echo "run-smoke: fuzz_$t for ${seconds}s"
  # Findings (crash-*, timeout-*, leak-*) are written into the scratch folder and reported.
  if ! (cd "$scratch" && "$OLDPWD/$build/fuzz/$t/fuzz_$t" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=4096 -max_len="$(max_len "$t")" -print_final_stats=1 \
    "$scratch" "$OLDPWD/fuzz/$t/corpus" >"$scratch.log" 2>&1); then
    echo "run-smoke: fuzz_$t found a fault:"
    tail -40 "$scratch.log"
    status=1
  else
    grep -E "stat::number_of_executed_units" "$scratch.log" || true
  fi
done
exit "$status"
