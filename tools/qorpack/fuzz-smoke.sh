#!/usr/bin/env bash
# A short libFuzzer run of the archive reader (directory, loading, decoding) from the
# committed seed corpus. Builds with clang in its own build folder; new inputs go to a
# scratch folder, so the committed corpus stays as it is.
#   tools/qorpack/fuzz-smoke.sh [SECONDS]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQOR_FUZZ=ON -DQOR_BENCH=OFF -DQOR_WINDOW=OFF >/dev/null
cmake --build "$build" --target fuzz_archive -j 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/fuzz/archive/fuzz_archive" -max_total_time="$seconds" -max_len=262144 \
  -print_final_stats=1 "$scratch" fuzz/archive/corpus
