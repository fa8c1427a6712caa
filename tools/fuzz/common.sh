# Shared by the fuzzing scripts (sourced, from the repository's root).
#
# fuzz_build TARGET...   builds the named fuzz targets with clang in build-fuzz: address
#                        and undefined-behaviour sanitizers over the whole system,
#                        coverage for the fuzzer
# max_len TARGET         the longest input the target is fuzzed with: room for a whole
#                        archive (the shipped one is about 176 KB) and a whole frame
#                        block (370000 bytes); 70000 for the others
# run_args SECONDS "TARGETS" ARGS...
#                        sets `seconds` and `targets` from a script's [SECONDS] [TARGET...],
#                        with the defaults given
build=build-fuzz

run_args() {
  local default_seconds=$1 default_targets=$2
  shift 2
  seconds=${1:-$default_seconds}
  shift || true
  targets=("$@")
  if ((${#targets[@]} == 0)); then read -ra targets <<<"$default_targets"; fi
}

fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQOR_FUZZ=ON -DQOR_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DQOR_BENCH=OFF -DQOR_WINDOW=OFF >/dev/null
  cmake --build "$build" -j 4 --target "${@/#/fuzz_}"
}

max_len() {
  case "$1" in
    archive) echo 262144 ;;
    frames) echo 370000 ;;
    *) echo 70000 ;;
  esac
}
