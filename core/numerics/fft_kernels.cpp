/*
 * Builds the 4-lane kernels and picks, at run time, the set that all callers share. Asking the
 * processor comes first; without AVX2 support or a built wide set, the choice falls back to the
 * baseline.
 */
#include "core/numerics/fft_kernels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace marquelle::core::numerics::detail {

namespace {
#define MARQUELLE_FFT_LANES 4
#include "core/numerics/fft_kernels_impl.h"
#undef MARQUELLE_FFT_LANES
}  // namespace

// Defined by the AVX2 unit: its kernels, or null where it is not built.
const Kernels* avx2KernelsIfBuilt();

const Kernels& baselineKernels() { return kKernels; }

const Kernels* wideKernels() {
  // Initialised once even when threads race here, and a null answer is remembered too.
  static const Kernels* const wide = []() -> const Kernels* {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return avx2KernelsIfBuilt();
#endif
    return nullptr;
  }();
  return wide;
}

const Kernels& kernels() {
  static const Kernels& chosen = wideKernels() ? *wideKernels() : baselineKernels();
  return chosen;
}

}  // namespace marquelle::core::numerics::detail
