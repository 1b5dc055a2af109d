#pragma once

// Direct spatial filtering of a planar float view through a small neighbourhood operator, into an
// output image of the same size: either 3 × 3 coefficient kernels whose responses are mapped and
// combined by functions (a gradient magnitude from the Prewitt pair, say), or one function of the
// whole neighbourhood window. The operation is a correlation: the kernel is not mirrored.
//
// A convolver is used by one thread at a time: its stride and window buffer change while it
// filters.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/image/image.h"

namespace marquelle::core::image {

struct ConvolutionKernel {
  // Applied to the kernel's weighted sum.
  std::function<float(float)> mResponse;
  // Combines the value so far with this kernel's response (unused for the first kernel).
  std::function<float(float, float)> mCombine;
  // Row-major: coefficient (row j, column i) weighs window cell (i, j).
  std::array<float, 9> mCoefficients = {};
  // The kernel's extent in the window, first inclusive, last exclusive.
  std::int32_t mColumnBegin = 0;
  std::int32_t mColumnEnd = 3;
  std::int32_t mRowBegin = 0;
  std::int32_t mRowEnd = 3;
};

template <int N>
class Convolver {
 public:
  // The cell (x, y) of the window buffer is at y × kernel width + x.
  using WindowFunction = std::function<float(int x, int y, const float* window)>;

  struct Window {
    // The window cell that lies on the output pixel.
    int mOriginX = 1;
    int mOriginY = 1;
    int mWidth = 3;
    int mHeight = 3;
  };

  // Filters into output (deleted with the convolver when ownsOutput is set). Kernel mode when
  // windowFunction is empty; otherwise the function sees each pixel's window, with outsideValue
  // standing in for positions outside the view. Throws "invalid convolver window" unless the
  // window holds its origin and, in kernel mode, is at most 3 × 3 with every kernel's extent
  // inside it; "Convolver needs an output image" for a null output.
  Convolver(Image<float, N>* output, bool ownsOutput, std::vector<ConvolutionKernel> kernels,
            const Window& window, WindowFunction windowFunction = {}, float outsideValue = 0.0f);
  ~Convolver();
  Convolver(const Convolver&) = delete;
  Convolver& operator=(const Convolver&) = delete;

  // Throws "image dimensions incompatible with Convolver" unless the view has the output's size
  // and "image view given to convolver must not be a sub-view" unless its rows are contiguous,
  // both before anything is written. Then zeroes the output and computes every output pixel.
  // An empty response or combine function throws std::bad_function_call with the output partly
  // written.
  void convolve(const ImageView<const float, N>& view);

  Image<float, N>* output() const { return mOutput; }

 private:
  // Window cells [iBegin, iEnd) × [jBegin, jEnd) lie in the view; first[p] is the view pixel of
  // cell (iBegin, jBegin) in plane p and outputIndex the output pixel.
  struct Extent {
    int mIBegin;
    int mIEnd;
    int mJBegin;
    int mJEnd;
  };
  void filterPixel(int x, int y, const Extent& extent, int firstCoefficient,
                   const std::array<const float*, N>& first, std::ptrdiff_t outputIndex);
  void filterRow(const ImageView<const float, N>& view, int y, bool rowInside);

  Image<float, N>* mOutput;
  bool mOwnsOutput;
  std::vector<ConvolutionKernel> mKernels;
  std::int32_t mOriginX;
  std::int32_t mOriginY;
  std::int32_t mKernelWidth;
  std::int32_t mKernelHeight;
  std::int32_t mWidth;
  std::int32_t mHeight;
  std::int32_t mStride;
  std::unique_ptr<float[]> mWindow;
  WindowFunction mWindowFunction;
  float mOutsideValue;
};

extern template class Convolver<1>;
extern template class Convolver<3>;

}  // namespace marquelle::core::image
