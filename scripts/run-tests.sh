#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer build (address and
# undefined behaviour; any report fails the run) and the fuzz targets' corpus replays (clang).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$top/scripts/deps.sh"

echo "== build and test"
cmake -S "$top" -B "$top/build" -G Ninja > /dev/null
cmake --build "$top/build" -j "$jobs"
(cd "$top/build" && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build and test"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake -S "$top" -B "$top/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON > /dev/null
cmake --build "$top/build-san" -j "$jobs"
(cd "$top/build-san" && ctest --output-on-failure -j "$jobs")

echo "== fuzz targets: corpus replay"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DLUMORA_FUZZ=ON > /dev/null
cmake --build "$top/build-fuzz" -j "$jobs" --target lumora_fuzzers
(cd "$top/build-fuzz" && ctest --output-on-failure -j "$jobs" -L fuzz)
echo "== all tests passed"
