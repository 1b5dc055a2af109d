#pragma once

// The random source of the tests. The shared test main reseeds it (and the C library's rand)
// before every test, so a randomised test repeats exactly; MARQUELLE_TEST_SEED overrides the seed.

#include <cstdint>
#include <random>

namespace marquelle::testing {

std::mt19937& rng();
std::uint32_t testSeed();
void reseedAll();

// Uniform helpers over rng().
double uniform(double lo, double hi);
int uniformInt(int lo, int hi);  // inclusive

}  // namespace marquelle::testing
