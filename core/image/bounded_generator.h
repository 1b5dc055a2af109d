#pragma once

// A counter that yields the taps of a sampling kernel one by one and refuses to run past them.
// It lives with the kernels that use it.

#include "core/exception/exception.h"

namespace marquelle::core::numerics {

class BoundedGenerator {
 public:
  // The largest value the generator yields.
  static constexpr int kLast = 6;

  // The first call yields start + 1; a generator started at −1 yields 0 … 6.
  explicit BoundedGenerator(int start) : mValue(start) {}

  // Throws "Generator called too many times" when the next value would exceed kLast.
  int operator()() {
    exception::throwUnless(mValue < kLast, "Generator called too many times");
    return ++mValue;
  }

 private:
  int mValue;
};

}  // namespace marquelle::core::numerics
