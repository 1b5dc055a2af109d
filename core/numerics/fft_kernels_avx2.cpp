// The 8-lane kernels, compiled for AVX2 while the rest of the program keeps the baseline
// instruction set; they run only where the processor reports AVX2.

#include "core/numerics/fft_kernels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace marquelle::core::numerics::detail {

namespace {
#define MARQUELLE_FFT_LANES 8
#include "core/numerics/fft_kernels_impl.h"
#undef MARQUELLE_FFT_LANES
}  // namespace

const Kernels* avx2KernelsIfBuilt() { return &kKernels; }

}  // namespace marquelle::core::numerics::detail

#pragma GCC pop_options

#else

namespace marquelle::core::numerics::detail {
const Kernels* avx2KernelsIfBuilt() { return nullptr; }
}  // namespace marquelle::core::numerics::detail

#endif
