#!/usr/bin/env bash
# Builds the program in Release and runs it on the demo project, which the demo maker makes once
# (build/release/demo/demo.mqs): in a window when $DISPLAY is set, otherwise as the smoke run of
# the window on a virtual display (xvfb-run) that opens, analyses, renders and leaves by itself.
#   ./run.sh         the program on the demo
#   ./run.sh bench   the benchmarks (extra arguments go to each benchmark)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/ensure_packages.sh

build=build/release

if [ "${1:-}" = "bench" ]; then
  shift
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
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARQUELLE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target marquelle marquelle_demo marquelle_smoke

demo="$build/demo"
if [ ! -f "$demo/demo.mqs" ]; then
  echo "== making the demo project in $demo"
  mkdir -p "$demo"
  "$build/bin/marquelle_demo" "$demo"
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/bin/marquelle" "$demo/demo.mqs"
fi
echo "== no display: the smoke run of the window on a virtual display"
QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1280x1024x24' \
  "$build/bin/marquelle_smoke" "$demo"
