// The main of the benchmarks that draw (marquelle_add_benchmark ... DISPLAY): Google Benchmark's
// run inside a QApplication, on the platform the caller names (xcb under Xvfb in ./run.sh).

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
