// Diagnostics must cost next to nothing where they are off: a report on an inactive logger is the
// report lock and one cached activity test. The active cases show what a written record costs.

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "core/diagnostics/logger.h"

namespace {

using namespace marquelle::core::diagnostics;

// Swallows everything, so the active cases measure the logger and not a terminal.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_IsActiveInherited(benchmark::State& state) {
  Logger* const logger = getLogger("bench.inactive.deep.leaf");
  for (auto _ : state) benchmark::DoNotOptimize(logger->isActive(level::Info));
}
BENCHMARK(BM_IsActiveInherited)->ThreadRange(1, 4);

void BM_InactiveReport(benchmark::State& state) {
  Logger* const logger = getLogger("bench.inactive.report");
  int value = 0;
  for (auto _ : state) {
    logger->beginReport(level::Detail) << "frame " << ++value << " rotated by " << 0.25;
    logger->endReport();
  }
}
BENCHMARK(BM_InactiveReport)->ThreadRange(1, 4);

void BM_ActiveReport(benchmark::State& state) {
  static NullBuffer buffer;
  static std::ostream sink(&buffer);
  Logger* const logger = getLogger("bench.active");
  if (state.thread_index() == 0) {
    logger->setLevel(level::Info);
    logger->addHandler(std::make_shared<StreamHandler>(sink));
  }
  int value = 0;
  for (auto _ : state) {
    logger->beginReport(level::Info) << "frame " << ++value << " rotated by " << 0.25;
    logger->endReport();
  }
}
BENCHMARK(BM_ActiveReport);

void BM_ActiveReportThroughAncestor(benchmark::State& state) {
  static NullBuffer buffer;
  static std::ostream sink(&buffer);
  Logger* const parent = getLogger("bench.forward");
  Logger* const child = getLogger("bench.forward.child");
  parent->setLevel(level::Info);
  parent->addHandler(std::make_shared<StreamHandler>(sink));
  int value = 0;
  for (auto _ : state) {
    child->beginReport(level::Info) << "frame " << ++value;
    child->endReport();
  }
}
BENCHMARK(BM_ActiveReportThroughAncestor);

}  // namespace
