#!/usr/bin/env bash
# The main job: installs what is missing, builds in Release and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/ensure_packages.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARQUELLE_BUILD_TESTS=OFF \
  -DMARQUELLE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

status=0
for bench in $(cat "$build/bench/benchmarks.txt"); do
  echo "== $bench"
  "$build/bench/$bench" --benchmark_counters_tabular=true "$@" || status=1
done
exit $status
