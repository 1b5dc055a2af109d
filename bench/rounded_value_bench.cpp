// The cost of printing engine numbers through their rounded format, against a plain insertion.

#include <benchmark/benchmark.h>

#include <sstream>

#include "core/utils/rounded_value.h"

namespace {

using marquelle::core::utils::RoundedValue;

// The plain insertion benchmark repeats the 3 and the 8 by hand, so change them together.
const RoundedValue::Format kLogFormat{3, 1e-10, 8, std::ios_base::fixed, std::ios_base::fmtflags()};

void BM_RoundedValue(benchmark::State& state) {
  std::ostringstream out;
  double value = 12.3456;
  for (auto _ : state) {
    // Empties the buffer, which would otherwise grow with every iteration.
    out.str("");
    out << RoundedValue(kLogFormat, value);
    benchmark::DoNotOptimize(out);
    // A step of one unit in the third decimal changes the number to print each time.
    value += 1e-3;
  }
}
BENCHMARK(BM_RoundedValue);

void BM_RoundedValueZero(benchmark::State& state) {
  std::ostringstream out;
  for (auto _ : state) {
    out.str("");
    out << RoundedValue(kLogFormat, 0.0);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RoundedValueZero);

void BM_PlainFixedInsertion(benchmark::State& state) {
  std::ostringstream out;
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out.precision(3);
  double value = 12.3456;
  for (auto _ : state) {
    out.str("");
    // Insertion resets the width to 0, unlike the precision and the fixed flag, so it is set again
    // each time: 12.3456 gives two spaces and 12.346.
    out.width(8);
    out << value;
    benchmark::DoNotOptimize(out);
    value += 1e-3;
  }
}
BENCHMARK(BM_PlainFixedInsertion);

}  // namespace
