#!/usr/bin/env bash
# The tests: installs what is missing, makes a sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer, -O1 -g) in its own folder and runs every test; then builds the tests
# labelled "tsan" under ThreadSanitizer and runs them. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/ensure_packages.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

asan=build/asan
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DMARQUELLE_SANITIZE=address \
  -DMARQUELLE_BUILD_TESTS=ON -DMARQUELLE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$asan" -j"$jobs"
(cd "$asan" && ctest --output-on-failure -j"$jobs")

tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DMARQUELLE_SANITIZE=thread \
  -DMARQUELLE_BUILD_TESTS=ON -DMARQUELLE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$tsan" -j"$jobs" --target marquelle_tsan_tests
if grep -q . "$tsan/tsan_tests.txt"; then
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  # gcc 12's ThreadSanitizer cannot map its shadow with the kernel's large address randomisation.
  (cd "$tsan" && setarch "$(uname -m)" -R ctest --output-on-failure -j"$jobs" -L tsan)
fi
