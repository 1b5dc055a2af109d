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
# The benchmarks that draw, each on its own Xvfb wide enough for two 1280 x 720 windows side by
# side, with Mesa's software renderer.
for bench in $(cat "$build/bench/display_benchmarks.txt"); do
  echo "== $bench"
  QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 2560x1024x24' \
    "$build/bench/$bench" --benchmark_counters_tabular=true "$@" || status=1
done
exit $status
