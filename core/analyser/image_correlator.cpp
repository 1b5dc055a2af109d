/*
 * Finds how far the content of one small three-plane image moved in another by multiplying spectra
 * and looking for maxima in the inverse transform. correlateSections copies each rectangle out of
 * both frames and hands the pair to correlateImages, which pads and transforms the planes, sums
 * their correlations on one surface and lets findPeak examine its 3×3 neighbourhoods. Positions
 * are surface pixels, with zero displacement at the centre, until correlateImages turns them into
 * signed displacements for the caller's list.
 */
#include "core/analyser/image_correlator.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/exception/exception.h"
#include "core/image/convolver.h"
#include "core/image/image.h"
#include "core/numerics/fft2d.h"
#include "core/numerics/fft_data.h"

namespace marquelle::core::analyser {
namespace {

// The transforms work on at least two values per axis, so a single row or column pads to two.
int paddedSize(int length) {
  // Rejects an empty axis here, before any buffer is made for it. A length of 20 gives 32, while
  // 32 stays 32.
  exception::throwUnless(length >= 1, "invalid fft data length");
  int size = 2;
  while (size < length) size *= 2;
  return size;
}

// The half spectra of the three planes of a view, padded with zeros to nx × ny.
struct PlaneSpectra {
  int mNx = 0;
  int mNy = 0;
  std::array<numerics::FFTData, 3> mPlanes;
};

// Both images must go through this with the same padded size, since correlateImages multiplies the
// spectra value by value. The image sits in the top left corner of the window, and the rest is
// padding.
void transformPlanes(const image::ImageView<const float, 3>& view, PlaneSpectra& spectra) {
  spectra.mNx = paddedSize(view.width());
  spectra.mNy = paddedSize(view.height());
  numerics::RVFFTData real(spectra.mNx, spectra.mNy);
  for (int p = 0; p < 3; ++p) {
    // Each plane overwrites the same window; the forward transform only reads, so the padding
    // stays zero.
    const float* source = view.plane(p);
    for (int y = 0; y < view.height(); ++y) {
      std::copy_n(source + static_cast<long>(y) * view.stride(), view.width(), real.row(y));
    }
    numerics::fft2d(real, spectra.mPlanes[p]);
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const RawPeak& peak) {
  return out << "RawPeak(" << peak.mX << ", " << peak.mY << ": " << peak.mHeight << ", "
             << peak.mContrast << ")";
}

std::ostream& operator<<(std::ostream& out, const CorrelationSection& section) {
  return out << "CorrelationSection(" << section.mLeft << ", " << section.mTop << ", "
             << section.mWidth << "x" << section.mHeight << ", " << section.mPeaks.size()
             << " peaks)";
}

// The window must be at least 3 wide and 3 high, because the centroid reads the eight cells round
// the centre. A strict maximum of value 0 also returns 0, so only a new entry in found tells it
// from no peak.
float findPeak(int windowWidth, int windowHeight, int x, int y, const float* window,
               std::vector<RawPeak>& found) {
  const int centre = (windowHeight / 2) * windowWidth + windowWidth / 2;
  const float c = window[centre];
  float lowest = c;
  for (int i = 0; i < windowWidth * windowHeight; ++i) {
    if (i == centre) continue;
    // Written so that a not-a-number neighbour also disqualifies the centre.
    if (!(window[i] < c)) return 0.0f;
    lowest = std::min(lowest, window[i]);
  }
  // Weights are heights above the window's lowest value, so none is negative. The centre's own
  // weight, c - lowest, is above zero after the strict test, which keeps total from being zero,
  // and the centroid stays less than one pixel from the centre.
  double total = 0.0;
  double columnSum = 0.0;
  double rowSum = 0.0;
  for (int row = -1; row <= 1; ++row) {
    for (int column = -1; column <= 1; ++column) {
      float weight = window[centre + row * windowWidth + column] - lowest;
      if (row != 0 && column != 0) weight *= 0.707f;
      total += weight;
      columnSum += weight * column;
      rowSum += weight * row;
    }
  }
  found.push_back(RawPeak{x + columnSum / total, y + rowSum / total, c, c - lowest});
  return c;
}

void correlateImages(const image::ImageView<const float, 3>& first,
                     const image::ImageView<const float, 3>& second,
                     std::vector<PeakDescriptor>& peaks) {
  PlaneSpectra a;
  PlaneSpectra b;
  transformPlanes(first, a);
  transformPlanes(second, b);
  exception::throwUnless(a.mNx == b.mNx && a.mNy == b.mNy,
                         "correlator images must have the same dimensions within a power of 2");
  const int nx = a.mNx;
  const int ny = a.mNy;

  image::Image<float, 1> surface(nx, ny);
  float* out = surface.view().plane(0);
  numerics::RVFFTData real;
  for (int p = 0; p < 3; ++p) {
    numerics::FFTData& spectrumA = a.mPlanes[p];
    numerics::FFTData& spectrumB = b.mPlanes[p];
    // One flat loop covers all datasets of the half spectrum.
    const long count = static_cast<long>(spectrumB.size()) * spectrumB.nDatasets();
    float* br = spectrumB.re();
    float* bi = spectrumB.im();
    const float* ar = spectrumA.re();
    const float* ai = spectrumA.im();
    for (long i = 0; i < count; ++i) {
      // Multiplies the second spectrum by the conjugate of the first, which puts the peak at the
      // displacement from first to second; conjugating the other one would flip its sign. Both
      // parts are computed before either is stored, as each needs the old br and bi.
      const float re = br[i] * ar[i] + bi[i] * ai[i];
      const float im = ar[i] * bi[i] - ai[i] * br[i];
      br[i] = re;
      bi[i] = im;
    }
    numerics::fft2d(spectrumB, real);
    // Quadrants exchanged, so that zero displacement sits at the surface centre.
    for (int v = 0; v < ny; ++v) {
      const float* row = real.row(v);
      float* target = out + static_cast<long>((v + ny / 2) % ny) * nx;
      // With nx = 64, a displacement of -5 comes out of the transform at u = 59, lands at (59 +
      // 32) % 64 = 27, and later reads 27 - 32 = -5. The += adds the three planes on one surface.
      for (int u = 0; u < nx; ++u) target[(u + nx / 2) % nx] += row[u];
    }
  }
  // Brings the surface to the plain sum of pixel products, so that an image correlated with itself
  // has its energy as the height at zero shift.
  const float scale = 2.0f / (static_cast<float>(nx) * static_cast<float>(ny));
  for (long i = 0; i < static_cast<long>(nx) * ny; ++i) out[i] *= scale;

  // Positions whose window leaves the surface read an infinite neighbour and so are never
  // peaks: the detector needs a full window.
  std::vector<RawPeak> found;
  image::Image<float, 1> detected(nx, ny);
  image::Convolver<1> detector(
      &detected, false, {}, image::Convolver<1>::Window{},
      [&found](int x, int y, const float* window) { return findPeak(3, 3, x, y, window, found); },
      std::numeric_limits<float>::infinity());
  detector.convolve(surface.view());

  // Only the entries added from here on are sorted, so peaks the caller already had keep their
  // places in front. The stable sort leaves equal heights in the order they were found.
  const std::size_t firstNew = peaks.size();
  for (const RawPeak& peak : found) {
    peaks.emplace_back(peak.mX - nx / 2, peak.mY - ny / 2, peak.mHeight, peak.mContrast);
  }
  std::stable_sort(peaks.begin() + static_cast<long>(firstNew), peaks.end(),
                   PeakDescendingHeight());
}

void correlateSections(const image::ImageView<const float, 3>& previous,
                       const image::ImageView<const float, 3>& current,
                       std::vector<CorrelationSection>& sections) {
  image::Image<float, 3> previousBuffer;
  image::Image<float, 3> currentBuffer;
  for (CorrelationSection& section : sections) {
    // Last column and row that belong to the section, hence the strict comparisons with the frame
    // size.
    const int right = section.mLeft + section.mWidth - 1;
    const int bottom = section.mTop + section.mHeight - 1;
    for (const auto* view : {&previous, &current}) {
      // Each section is checked just before its own correlation, so when a later one throws,
      // earlier ones already hold their new peaks.
      exception::throwUnless(section.mWidth >= 1 && section.mHeight >= 1 && section.mLeft >= 0 &&
                                 section.mTop >= 0 && right < view->width() &&
                                 bottom < view->height(),
                             "invalid image coordinates");
    }
    // Both buffers are always replaced together, so testing one is enough. Sections of equal size
    // that follow each other reuse them.
    if (previousBuffer.width() != section.mWidth || previousBuffer.height() != section.mHeight) {
      previousBuffer = image::Image<float, 3>(section.mWidth, section.mHeight);
      currentBuffer = image::Image<float, 3>(section.mWidth, section.mHeight);
    }
    image::copyPixels(
        previous.subView(section.mLeft, section.mTop, section.mWidth, section.mHeight),
        previousBuffer.view());
    image::copyPixels(current.subView(section.mLeft, section.mTop, section.mWidth, section.mHeight),
                      currentBuffer.view());
    // Appends to mPeaks, so sections passed in a second time keep their old peaks ahead of the new
    // ones.
    correlateImages(previousBuffer.view(), currentBuffer.view(), section.mPeaks);
  }
}

}  // namespace marquelle::core::analyser
