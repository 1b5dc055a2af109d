/*
 * Draws all values from one engine built on first use, whose seed comes from the environment or a
 * fixed default.
 */
#include "testing/random.h"

#include <cstdlib>
#include <string>

namespace marquelle::testing {

std::mt19937& rng() {
  static std::mt19937 engine(testSeed());
  return engine;
}

std::uint32_t testSeed() {
  if (const char* text = std::getenv("MARQUELLE_TEST_SEED")) {
    // Text with no leading number parses as 0, so it selects seed 0, not the default.
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  }
  return 20091207u;
}

void reseedAll() {
  rng().seed(testSeed());
  std::srand(testSeed());
}

double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng()); }

int uniformInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng()); }

}  // namespace marquelle::testing
