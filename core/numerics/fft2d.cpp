#include "core/numerics/fft2d.h"

#include <algorithm>
#include <vector>

#include "core/exception/exception.h"
#include "core/numerics/fft.h"
#include "core/numerics/fft_kernels.h"
#include "core/numerics/fft_tables.h"
#include "core/numerics/rvfft.h"

namespace marquelle::core::numerics {

using detail::kLanes;
using detail::Lane;
using exception::throwUnless;

namespace {

// Four rows or four columns at a time travel through vector lanes: rows are loaded across lanes
// once, and their bins land directly in the column layout of the spectrum (dataset k, row y), so
// the only reshuffling is one transposing load and one transposing store per direction.
class Fft2dWork {
 public:
  Fft2dWork(int width, int height)
      : mWidth(width), mHeight(height), mTables(detail::standardTables()),
        mScratch(4 * static_cast<size_t>(std::max(width / 2 + 1, height))) {}

  void forward(const RVFFTData& real, FFTData& spectrum) {
    const int m = mWidth / 2;
    Lane* zRe = mScratch.data();
    Lane* zIm = zRe + (m + 1);
    Lane* xRe = zIm + (m + 1);
    Lane* xIm = xRe + (m + 1);
    for (int y = 0; y < mHeight; y += kLanes) {
      const int lanes = std::min(kLanes, mHeight - y);
      detail::loadRowsAsComplex(real.row(y), mWidth, lanes, mWidth, zRe, zIm);
      detail::complexBatch(zRe, zIm, m, detail::Direction::Forward, *mTables);
      detail::realFromHalfBatch(zRe, zIm, mWidth, xRe, xIm, *mTables);
      for (int k = 0; k <= m; ++k) storeLanes(xRe[k], xIm[k], lanes, spectrum, k, y);
    }
    transformColumns(spectrum, detail::Direction::Forward);
  }

  void inverse(FFTData& spectrum, RVFFTData& real) {
    transformColumns(spectrum, detail::Direction::Inverse);
    const int m = mWidth / 2;
    Lane* zRe = mScratch.data();
    Lane* zIm = zRe + (m + 1);
    Lane* xRe = zIm + (m + 1);
    Lane* xIm = xRe + (m + 1);
    for (int y = 0; y < mHeight; y += kLanes) {
      const int lanes = std::min(kLanes, mHeight - y);
      for (int k = 0; k <= m; ++k) loadLanes(spectrum, k, y, lanes, xRe[k], xIm[k]);
      detail::halfFromRealBatch(xRe, xIm, mWidth, zRe, zIm, *mTables);
      detail::complexBatch(zRe, zIm, m, detail::Direction::Inverse, *mTables);
      detail::storeRowsFromComplex(zRe, zIm, mWidth, lanes, real.row(y), mWidth, *mTables);
    }
  }

 private:
  void transformColumns(FFTData& spectrum, detail::Direction direction) {
    const int h = mHeight;
    Lane* re = mScratch.data();
    Lane* im = re + h;
    for (int k = 0; k < spectrum.nDatasets(); k += kLanes) {
      const int lanes = std::min(kLanes, spectrum.nDatasets() - k);
      detail::loadLanes(spectrum.re(k), spectrum.im(k), h, lanes, h, re, im);
      detail::complexBatch(re, im, h, direction, *mTables);
      detail::storeLanesBitReversed(re, im, h, lanes, spectrum.re(k), spectrum.im(k), h,
                                    *mTables);
    }
  }

  static void storeLanes(Lane re, Lane im, int lanes, FFTData& spectrum, int k, int y) {
    float* outRe = spectrum.re(k) + y;
    float* outIm = spectrum.im(k) + y;
    if (lanes == kLanes) {
      __builtin_memcpy(outRe, &re, sizeof re);
      __builtin_memcpy(outIm, &im, sizeof im);
      return;
    }
    for (int l = 0; l < lanes; ++l) {
      outRe[l] = re[l];
      outIm[l] = im[l];
    }
  }

  static void loadLanes(const FFTData& spectrum, int k, int y, int lanes, Lane& re, Lane& im) {
    const float* inRe = spectrum.re(k) + y;
    const float* inIm = spectrum.im(k) + y;
    if (lanes == kLanes) {
      __builtin_memcpy(&re, inRe, sizeof re);
      __builtin_memcpy(&im, inIm, sizeof im);
      return;
    }
    re = Lane{0, 0, 0, 0};
    im = Lane{0, 0, 0, 0};
    for (int l = 0; l < lanes; ++l) {
      re[l] = inRe[l];
      im[l] = inIm[l];
    }
  }

  int mWidth;
  int mHeight;
  std::shared_ptr<const detail::FftTables> mTables;
  std::vector<Lane> mScratch;
};

}  // namespace

void fft2d(const RVFFTData& real, FFTData& spectrum) {
  const int width = real.size();
  const int height = real.nDatasets();
  // Sizes the transforms refuse are refused before the spectrum is reallocated.
  throwUnless(width <= RVFFT::kDefaultMaxSize, "RVFFT size > maxSize");
  throwUnless(width >= 2, "Invalid RVFFT size");
  throwUnless(height <= FFT::kDefaultMaxSize, "Invalid FFT size, > maxSize");
  spectrum.resize(height, width / 2 + 1);
  Fft2dWork(width, height).forward(real, spectrum);
}

void fft2d(FFTData& spectrum, RVFFTData& real) {
  const int width = 2 * spectrum.nDatasets() - 2;
  const int height = spectrum.size();
  throwUnless(width <= RVFFT::kDefaultMaxSize, "RVFFT size > maxSize");
  throwUnless(height <= FFT::kDefaultMaxSize, "Invalid FFT size, > maxSize");
  real.resize(width, height);
  Fft2dWork(width, height).inverse(spectrum, real);
}

}  // namespace marquelle::core::numerics
