// Many threads transform at once from the first construction on: the shared tables are built
// while they race for them, and every thread must get exactly what a lone thread gets. Run under
// ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/numerics/fft.h"
#include "core/numerics/fft2d.h"
#include "core/numerics/fft_data.h"
#include "core/numerics/power_spectrum.h"
#include "core/numerics/rvfft.h"

namespace marquelle::core::numerics {
namespace {

constexpr int kThreads = 8;

struct Results {
  std::vector<float> complex;
  std::vector<float> real;
  std::vector<float> power;
};

// Deterministic input of its own for each thread.
Results transformAll(int seed) {
  Results results;
  FFTData data(64, 5);
  for (int i = 0; i < 64 * 5; ++i) {
    data.re()[i] = static_cast<float>((i * 7 + seed) % 13) - 6.0f;
    data.im()[i] = static_cast<float>((i * 5 + seed) % 11) - 5.0f;
  }
  FFT(64).transform(true, data);
  results.complex.assign(data.re(), data.re() + 64 * 5);
  results.complex.insert(results.complex.end(), data.im(), data.im() + 64 * 5);

  RVFFTData rows(128, 3);
  for (int i = 0; i < 128 * 3; ++i) rows.data()[i] = static_cast<float>((i * 3 + seed) % 17);
  RVFFT(128).forward(rows);
  results.real.assign(rows.data(), rows.data() + 128 * 3);

  std::vector<float> section(30 * 20);
  for (size_t i = 0; i < section.size(); ++i) {
    section[i] = static_cast<float>((i * 11 + seed) % 19) / 19.0f;
  }
  PowerSpectrum spectrum;
  powerSpectrum(section.data(), 30, 20, spectrum);
  results.power.assign(spectrum.data(), spectrum.data() + spectrum.cols() * spectrum.rows());
  return results;
}

TEST(FftConcurrency, ThreadsTransformingAtOnceAgreeWithALoneThread) {
  std::vector<Results> results(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Start together, so the first constructions overlap; the wait ends when all have arrived.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      results[t] = transformAll(t);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    const Results alone = transformAll(t);
    EXPECT_EQ(alone.complex, results[t].complex) << "thread " << t;
    EXPECT_EQ(alone.real, results[t].real) << "thread " << t;
    EXPECT_EQ(alone.power, results[t].power) << "thread " << t;
  }
}

}  // namespace
}  // namespace marquelle::core::numerics
