#pragma once

// The listener through which every test main reseeds the random sources before each test, so a
// randomised test repeats exactly.

#include <gtest/gtest.h>

#include "testing/random.h"

namespace marquelle::testing {

class Reseeder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { reseedAll(); }
};

}  // namespace marquelle::testing
