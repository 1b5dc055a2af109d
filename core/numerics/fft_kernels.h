#pragma once

// The arithmetic of the transforms, behind one table of entry points per vector width: the
// baseline of 4 lanes runs everywhere, the 8-lane set where the processor has AVX2. Both compute
// the same operations in the same order per value. The entry points work on the caller's arrays
// and allocate their own working space, so any number of threads may call them at once.

#include "core/numerics/fft_tables.h"

namespace marquelle::core::numerics::detail {

enum class Direction { Forward, Inverse };

struct Kernels {
  int mLanes;
  // count datasets of n complex values, dataset d at d × n, transformed in place into natural
  // order.
  void (*mComplex)(float* re, float* im, int n, int count, Direction direction,
                   const FftTables& tables);
  // count rows of n real values, row r at r × n, transformed in place into or from the packed
  // layout.
  void (*mRealForward)(float* rows, int n, int count, const FftTables& tables);
  void (*mRealInverse)(float* rows, int n, int count, const FftTables& tables);
  // Between height rows of width real values and the width/2 + 1 datasets of height complex
  // values of the half spectrum (dataset k at k × height). The inverse overwrites the spectrum
  // with its column transforms.
  void (*mForward2d)(const float* real, int width, int height, float* re, float* im,
                     const FftTables& tables);
  void (*mInverse2d)(float* re, float* im, int width, int height, float* real,
                     const FftTables& tables);
};

// The widest set this processor runs, chosen once.
const Kernels& kernels();
const Kernels& baselineKernels();
// The AVX2 set, or null when it was not built or the processor lacks AVX2.
const Kernels* wideKernels();

}  // namespace marquelle::core::numerics::detail
