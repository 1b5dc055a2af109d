/*
 * Slides a small window over each plane of a float image and writes one output value per pixel,
 * either a combination of weighted sums or the result of a caller's function. The constructor
 * checks the window and settles which of the two modes the object uses. convolve checks the view
 * and sorts the rows, and filterRow the columns, into those whose window fits and those that need
 * clipping. Both kinds end in filterPixel, which is handed just the range of cells lying in the
 * view. The stride that convolve stores is used by both inner steps to move between rows, so they
 * must be reached through it.
 */
#include "core/image/convolver.h"

#include <algorithm>
#include <utility>

#include "core/exception/exception.h"

namespace marquelle::core::image {

namespace {

// The kernel's coefficients are a 3 × 3 matrix.
constexpr int kCoefficientRow = 3;

}  // namespace

template <int N>
Convolver<N>::Convolver(Image<float, N>* output, bool ownsOutput,
                        std::vector<ConvolutionKernel> kernels, const Window& window,
                        WindowFunction windowFunction, float outsideValue)
    : mOutput(output),
      mOwnsOutput(ownsOutput && output),
      mKernels(std::move(kernels)),
      mOriginX(window.mOriginX),
      mOriginY(window.mOriginY),
      mKernelWidth(window.mWidth),
      mKernelHeight(window.mHeight),
      mWidth(output ? output->width() : 0),
      mHeight(output ? output->height() : 0),
      mStride(mWidth),
      mWindowFunction(std::move(windowFunction)),
      mOutsideValue(outsideValue) {
  exception::throwUnless(output != nullptr, "Convolver needs an output image");
  bool valid = mKernelWidth > 0 && mKernelHeight > 0 && mOriginX >= 0 && mOriginX < mKernelWidth &&
               mOriginY >= 0 && mOriginY < mKernelHeight;
  if (!mWindowFunction) {
    // Coefficients outside the 3 × 3 matrix do not exist.
    valid = valid && mKernelWidth <= kCoefficientRow && mKernelHeight <= kCoefficientRow;
    // An extent whose end is not beyond its begin passes too; it covers no cells and gives a sum
    // of 0.
    for (const auto& kernel : mKernels) {
      valid = valid && kernel.mColumnBegin >= 0 && kernel.mColumnEnd <= mKernelWidth &&
              kernel.mRowBegin >= 0 && kernel.mRowEnd <= mKernelHeight;
    }
  }
  // The destructor does not run for an object whose constructor throws, so an owned output has to
  // be deleted here, before the throw.
  if (!valid && mOwnsOutput) delete mOutput;
  exception::throwUnless(valid, "invalid convolver window");
  if (mWindowFunction) {
    mWindow.reset(new float[static_cast<std::size_t>(mKernelWidth) * mKernelHeight]);
  }
}

template <int N>
Convolver<N>::~Convolver() {
  if (mOwnsOutput) delete mOutput;
}

template <int N>
void Convolver<N>::convolve(const ImageView<const float, N>& view) {
  exception::throwUnless(view.width() == mWidth && view.height() == mHeight,
                         "image dimensions incompatible with Convolver");
  exception::throwUnless(view.stride() == view.width(),
                         "image view given to convolver must not be a sub-view");
  mStride = view.stride();
  const auto out = mOutput->view();
  const std::size_t count = static_cast<std::size_t>(mWidth) * mHeight;
  // This clears the output before any input is read, so the view must not share pixels with the
  // output.
  for (int p = 0; p < N; ++p) std::fill(out.plane(p), out.plane(p) + count, 0.0f);

  // Rows whose window overhangs the top, rows whose window lies inside, rows that overhang the
  // bottom; a view lower than the window overhangs on both sides.
  const int insideBegin = std::min(mOriginY, mHeight);
  // With height 6, a window of 3 rows and origin 1, rows 1 to 4 are inside. With height 1 the
  // second term is 0, and the maximum leaves no inside row, so row 0 is clipped at both ends.
  const int insideEnd = std::max(insideBegin, mHeight - mKernelHeight + mOriginY + 1);
  for (int y = 0; y < mHeight; ++y) filterRow(view, y, y >= insideBegin && y < insideEnd);
}

template <int N>
void Convolver<N>::filterRow(const ImageView<const float, N>& view, int y, bool rowInside) {
  const int insideBegin = std::min(mOriginX, mWidth);
  // The origin is below the kernel width, so this cannot exceed mWidth, and the three loops below
  // visit each column once.
  const int insideEnd = std::max(insideBegin, mWidth - mKernelWidth + mOriginX + 1);
  const int jBegin = rowInside ? 0 : std::max(0, mOriginY - y);
  const int jEnd = rowInside ? mKernelHeight : std::min(mKernelHeight, mHeight - y + mOriginY);
  // For y = 0 and origin 1, jBegin is 1, so reading starts at row 0 and not at row -1.
  const std::ptrdiff_t firstRow = static_cast<std::ptrdiff_t>(y - mOriginY + jBegin) * mStride;

  auto filterColumn = [&](int x, int iBegin, int iEnd) {
    std::array<const float*, N> first;
    for (int p = 0; p < N; ++p) first[p] = view.plane(p) + firstRow + (x - mOriginX + iBegin);
    // At pixel (0, 0) with origin (1, 1) both begins are 1, so the first coefficient is 1 × 3 + 1
    // = 4, the centre. Window mode ignores this index.
    filterPixel(x, y, Extent{iBegin, iEnd, jBegin, jEnd}, jBegin * kCoefficientRow + iBegin, first,
                static_cast<std::ptrdiff_t>(y) * mWidth + x);
  };
  auto clippedColumn = [&](int x) {
    filterColumn(x, std::max(0, mOriginX - x), std::min(mKernelWidth, mWidth - x + mOriginX));
  };
  for (int x = 0; x < insideBegin; ++x) clippedColumn(x);
  for (int x = insideBegin; x < insideEnd; ++x) filterColumn(x, 0, mKernelWidth);
  for (int x = std::max(insideEnd, insideBegin); x < mWidth; ++x) clippedColumn(x);
}

template <int N>
void Convolver<N>::filterPixel(int x, int y, const Extent& extent, int firstCoefficient,
                               const std::array<const float*, N>& first,
                               std::ptrdiff_t outputIndex) {
  const auto out = mOutput->view();
  if (mWindowFunction) {
    const std::size_t cells = static_cast<std::size_t>(mKernelWidth) * mKernelHeight;
    for (int p = 0; p < N; ++p) {
      // Without this refill, cells beyond the view would keep samples from an earlier pixel or
      // plane.
      std::fill(mWindow.get(), mWindow.get() + cells, mOutsideValue);
      for (int j = extent.mJBegin; j < extent.mJEnd; ++j) {
        const float* row = first[p] + static_cast<std::ptrdiff_t>(j - extent.mJBegin) * mStride;
        for (int i = extent.mIBegin; i < extent.mIEnd; ++i) {
          mWindow[j * mKernelWidth + i] = row[i - extent.mIBegin];
        }
      }
      out.plane(p)[outputIndex] = mWindowFunction(x, y, mWindow.get());
    }
    return;
  }
  for (int p = 0; p < N; ++p) {
    float value = 0.0f;
    for (std::size_t k = 0; k < mKernels.size(); ++k) {
      const ConvolutionKernel& kernel = mKernels[k];
      // The cells of this kernel's extent that lie in the view, relative to the first cell.
      const int iBegin = std::max(extent.mIBegin, kernel.mColumnBegin);
      const int iEnd = std::min(extent.mIEnd, kernel.mColumnEnd);
      const int jBegin = std::max(extent.mJBegin, kernel.mRowBegin);
      const int jEnd = std::min(extent.mJEnd, kernel.mRowEnd);
      // This already points at the coefficient of the extent's first cell, so weights and samples
      // share the same relative i and j.
      const float* coefficients = kernel.mCoefficients.data() + firstCoefficient;
      float sum = 0.0f;
      for (int j = jBegin - extent.mJBegin; j < jEnd - extent.mJBegin; ++j) {
        const float* row = first[p] + static_cast<std::ptrdiff_t>(j) * mStride;
        const float* weights = coefficients + j * kCoefficientRow;
        for (int i = iBegin - extent.mIBegin; i < iEnd - extent.mIBegin; ++i) {
          sum += weights[i] * row[i];
        }
      }
      // A kernel with no cell in the view still has its response applied, to a sum of 0.
      const float response = kernel.mResponse(sum);
      // The first response is taken as it is, because combining it with the initial 0 would
      // distort a minimum or a product.
      value = k == 0 ? response : kernel.mCombine(value, response);
    }
    out.plane(p)[outputIndex] = value;
  }
}

// The member templates are defined in this file, so a plane count links only if it is instantiated
// here.
template class Convolver<1>;
template class Convolver<3>;

}  // namespace marquelle::core::image
