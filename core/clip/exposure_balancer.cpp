/*
 * Measures brightness steps between neighbouring frame specs and removes them from the frames. The
 * analysis fills mOffsets with one difference per pair, sums these into a running brightness and
 * subtracts a reference, which leaves one offset per spec. Conditioning a frame looks up its spec
 * and applies that offset, so the analysis has to be complete before frames are conditioned. With
 * histogram diagnostics on, a picture of the magnitudes is drawn into the frame instead.
 */
#include "core/clip/exposure_balancer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/clip/corresponding_pixels.h"
#include "core/clip/render_state.h"

namespace marquelle::core::clip {

namespace {

constexpr const char* kName = "Exposure Balanced";

// Takes a copy because sorting would destroy the spec order of the caller's values. The list must
// not be empty: with n = 0 the even case would index before its start.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

ExposureBalancer::ExposureBalancer() : FrameConditioner(kName) {}

ExposureBalancer::ExposureBalancer(const movie::Movie& movie,
                                   const sequence::Sequence& clipFrameIndexes)
    : FrameConditioner(kName, movie, clipFrameIndexes) {}

// Naming only the base leaves mOffsets default-constructed; a defaulted copy constructor would
// copy the offsets too.
ExposureBalancer::ExposureBalancer(const ExposureBalancer& other) : FrameConditioner(other) {}

std::unique_ptr<FrameConditioner> ExposureBalancer::clone() const {
  return std::unique_ptr<FrameConditioner>(new ExposureBalancer(*this));
}

double ExposureBalancer::brightnessDifference(int specIndex) {
  // In double: a float sum of millions of pixels stops growing by each one long before the end
  // of a high-definition frame, and the difference of two such means is then mostly error.
  double sum1[3] = {0, 0, 0};
  double sum2[3] = {0, 0, 0};
  std::int64_t count1 = 0;
  std::int64_t count2 = 0;
  PairVisit visit;
  visit.mFirst = [&](const image::Pixel<float, 3>& c) {
    for (int k = 0; k < 3; ++k) sum1[k] += c[k];
    ++count1;
  };
  visit.mSecond = [&](const image::Pixel<float, 3>& c) {
    for (int k = 0; k < 3; ++k) sum2[k] += c[k];
    ++count2;
  };
  visit.mStop = [this] { return isStopped(); };
  if (!visitCorrespondingPixels(*this, specIndex, BoundsEnd::kExclusive, visit)) return 0.0;
  if (count1 == 0 || count2 == 0) return 0.0;
  // Averages the channels first and takes the magnitude of the mean colour, which differs from the
  // mean of the pixel magnitudes when colours vary.
  const auto meanMagnitude = [](const double(&sum)[3], std::int64_t count) {
    double squares = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double mean = sum[k] / static_cast<double>(count);
      squares += mean * mean;
    }
    return std::sqrt(squares);
  };
  return meanMagnitude(sum2, count2) - meanMagnitude(sum1, count1);
}

void ExposureBalancer::analyse(const ProgressCallback& progress) {
  mOffsets.clear();
  const auto& specs = getFrameSpecs();
  const int n = static_cast<int>(specs.size());
  if (n == 0) return;
  for (int i = 0; i + 1 < n; ++i) {
    mOffsets.push_back(brightnessDifference(i));
    // Checked after the push, so a stopped analysis leaves plain differences in mOffsets, the last
    // one possibly the 0 of an abandoned pair.
    if (isStopped()) {
      reportProgress(progress, Progress(render_state::kStopped, 0, i, n - 1));
      return;
    }
    reportProgress(progress, Progress(render_state::kRunning, 0, i, n - 1));
  }

  // Differences 0.1, 0.2, 0.3 become running values 0, 0.1, 0.3, 0.6. Their median 0.2 as
  // reference gives the offsets −0.2, −0.1, 0.1, 0.4.
  std::vector<double> cumulative(n, 0.0);
  for (int k = 1; k < n; ++k) cumulative[k] = cumulative[k - 1] + mOffsets[k - 1];

  const sequence::Sequence& clip = getClipFrameIndexes();
  // Clip indexes count from 0 and frame numbers from 1, hence the + 1. When the specs touch just
  // one end of the clip, the reference is the spec at the other end, which borders the frames
  // without a spec; those stay as read, so no step appears there.
  const bool fromStart = clip.size() > 0 && specs.front().mFrame == clip.valueAt(0) + 1;
  const bool toEnd = clip.size() > 0 && specs.back().mFrame == clip.valueAt(clip.size() - 1) + 1;
  double reference;
  if (fromStart == toEnd) {
    reference = median(cumulative);
  } else if (fromStart) {
    reference = cumulative.back();
  } else {
    reference = cumulative.front();
  }
  mOffsets.resize(n);
  for (int k = 0; k < n; ++k) mOffsets[k] = cumulative[k] - reference;
}

void ExposureBalancer::applyOffset(double offset, const FrameView& frame) {
  const bool darken = offset > 0.0;
  // Offsets −0.05 and 0.05 on magnitudes 0.693 and 0.793 both give scale √3 / (√3 − 0.1) ≈ 1.061
  // and both results are about 0.735, so the two frames meet halfway.
  const double threshold = darken ? 2.0 * offset : kSqrt3 + 2.0 * offset;
  // A threshold at or past the end of the range leaves no scale factor: everything is black
  // (black point at or above the brightest colour) or white (white point at or below black).
  const bool allBlack = darken && threshold >= kSqrt3;
  const bool allWhite = !darken && threshold <= 0.0;
  const double scale = darken ? kSqrt3 / (kSqrt3 - threshold) : kSqrt3 / threshold;
  for (int y = 0; y < frame.height(); ++y) {
    float* planes[3];
    for (int c = 0; c < 3; ++c) planes[c] = frame.plane(c) + static_cast<std::ptrdiff_t>(y) * frame.stride();
    for (int x = 0; x < frame.width(); ++x) {
      image::Pixel<float, 3> colour;
      for (int c = 0; c < 3; ++c) colour[c] = planes[c][x];
      const double m = colourMagnitude(colour);
      double factor = 1.0;
      bool black = false;
      bool white = false;
      if (darken) {
        if (allBlack || m < threshold) {
          black = true;
        } else {
          // Here m is at least the threshold, which is positive, so the division by m is defined
          // even though black pixels occur.
          factor = (m - threshold) * scale / m;
        }
      } else if (allWhite || m > threshold) {
        white = true;
      } else {
        factor = scale;
      }
      for (int c = 0; c < 3; ++c) {
        double v = black ? 0.0 : (white ? 1.0 : colour[c] * factor);
        // One factor for the three channels keeps their ratios, but a saturated channel can pass
        // 1: red 1 at scale 1.061 is cut back to 1.
        v = std::min(1.0, std::max(0.0, v));
        planes[c][x] = static_cast<float>(v);
      }
    }
  }
}

void ExposureBalancer::drawHistogram(int specIndex, const FrameView& frame) const {
  const auto& area = getFrameSpecs()[specIndex].mArea.getRegion();
  Histogram histogram{};
  // Counting has to finish before the drawing starts, since the picture overwrites the pixels
  // being counted.
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (!area.contains(geometry::Point2<double>(x, y))) continue;
      ++histogram[histogramBin(colourMagnitude(frame.at(x, y).get()))];
    }
  }
  const int largest = *std::max_element(histogram.begin(), histogram.end());
  // The tallest bar takes nine tenths of the height. An area without pixels gives largest = 0, and
  // scale 1 then avoids a division by zero.
  const double scale = largest == 0 ? 1.0 : 0.9 * frame.height() / largest;
  const image::Pixel<float, 3> magenta{{1, 0, 1}};
  const image::Pixel<float, 3> white{{1, 1, 1}};
  for (int x = 0; x < 256; ++x) {
    const int bar = static_cast<int>(scale * histogram[x]) + 1;
    for (int row = 0; row < frame.height(); ++row) {
      frame.at(x, frame.height() - 1 - row) = row < bar ? magenta : white;
    }
  }
}

void ExposureBalancer::conditionFrame(int frameNumber, const FrameView& frame) {
  const int i = findFrameSpec(frameNumber);
  if (i < 0) return;
  if (histogramDiagnosticsOn()) {
    drawHistogram(i, frame);
    return;
  }
  // Without an analysis, as in a fresh copy, there are fewer offsets than specs and the frame
  // stays as read.
  if (i >= static_cast<int>(mOffsets.size())) return;
  applyOffset(mOffsets[i], frame);
}

}  // namespace marquelle::core::clip
