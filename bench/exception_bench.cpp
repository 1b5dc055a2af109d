// The cost of the check that guards every precondition: a passing check must be free, a failing
// one costs an allocation and an unwind.

#include <benchmark/benchmark.h>

#include "core/exception/exception.h"

namespace {

using marquelle::core::exception::Exception;
using marquelle::core::exception::throwUnless;

void BM_ThrowUnlessPassing(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    throwUnless(value >= 0, "negative value");
    ++value;
  }
}
BENCHMARK(BM_ThrowUnlessPassing);

void BM_ThrowUnlessFailing(benchmark::State& state) {
  for (auto _ : state) {
    try {
      throwUnless(false, "failing check");
    } catch (const Exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
}
BENCHMARK(BM_ThrowUnlessFailing);

}  // namespace
