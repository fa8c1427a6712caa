#!/usr/bin/env bash
# Installs what the build needs, builds everything, and runs all tests: plain, the web
# page, then with address and undefined-behaviour sanitizers, then short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The web page in headless Chromium, beside the native build's qor.
./tools/web/test.sh build
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BENCH=OFF -DQOR_WINDOW=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
# A short fuzzing run of every fuzz target (clang and libFuzzer; skipped with a message
# where clang's fuzzer runtime is missing).
./tools/fuzz/run-smoke.sh 5
