#include "core/analyser/sample_point_distribution.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/analyser/twister_draws.h"
#include "core/exception/exception.h"
#include "core/numerics/power_spectrum.h"

namespace marquelle::core::analyser {
namespace {

// The edge shuffle's own seed: each call starts from it, so the same frame and area give the
// same edge points whatever other threads do.
constexpr std::uint32_t kEdgeShuffleSeed = 42;

inline int clampIndex(int i, int max) { return i < 0 ? 0 : (i > max ? max : i); }

// |Gx| + |Gy| of the horizontal and vertical Prewitt kernels at pixel x of a row, its
// neighbours l and r (the pixel itself at the frame's edges).
inline float prewittAt(const float* above, const float* row, const float* below, int l, int x,
                       int r) {
  const float gx = (above[r] - above[l]) + (row[r] - row[l]) + (below[r] - below[l]);
  const float gy = (below[l] + below[x] + below[r]) - (above[l] + above[x] + above[r]);
  return std::fabs(gx) + std::fabs(gy);
}

// The Prewitt magnitude of row y of one plane into target; the inner pixels in one plain loop,
// which the compiler vectorises, the two edge pixels with their windows clamped.
void prewittRow(const float* plane, std::ptrdiff_t stride, int width, int height, int y,
                float* target) {
  const float* above = plane + clampIndex(y - 1, height - 1) * stride;
  const float* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
  const float* below = plane + clampIndex(y + 1, height - 1) * stride;
  target[0] = prewittAt(above, row, below, 0, 0, width > 1 ? 1 : 0);
  for (int x = 1; x + 1 < width; ++x) target[x] = prewittAt(above, row, below, x - 1, x, x + 1);
  if (width > 1) target[width - 1] = prewittAt(above, row, below, width - 2, width - 1, width - 1);
}

// |Gx| + |Gy| of the horizontal and vertical Prewitt kernels over one plane.
void prewittMagnitude(const float* plane, std::ptrdiff_t stride, int width, int height,
                      float* out) {
  for (int y = 0; y < height; ++y) {
    prewittRow(plane, stride, width, height, y, out + static_cast<std::ptrdiff_t>(y) * width);
  }
}

// The square root of each value (all of them non-negative): the library's std::sqrt is a call per
// value where errno might be set, the instruction the same correctly rounded root four at a time.
void squareRoots(float* values, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(values + i, _mm_sqrt_ps(_mm_loadu_ps(values + i)));
  for (; i < count; ++i) _mm_store_ss(values + i, _mm_sqrt_ss(_mm_load_ss(values + i)));
#endif
  for (; i < count; ++i) values[i] = std::sqrt(values[i]);
}

// Row y of the per-channel edge strength into row, which holds zeros: the planes in order, so that
// each sum of squares adds as plane by plane would, then the roots. magnitude is scratch of the
// frame's width.
void edgeStrengthRow(const image::ImageView<const float, 3>& frame, int y, float* magnitude,
                     float* row) {
  const int w = frame.width();
  for (int p = 0; p < 3; ++p) {
    prewittRow(frame.plane(p), frame.stride(), w, frame.height(), y, magnitude);
    for (int x = 0; x < w; ++x) row[x] += magnitude[x] * magnitude[x];
  }
  squareRoots(row, static_cast<std::size_t>(w));
}

// The edge strength of a frame row by row, as makeEdgeImage gives it, without holding the whole
// image: per channel from the planes' rows, else the rows of the brightness plane's edge image.
class EdgeRows {
 public:
  EdgeRows(const image::ImageView<const float, 3>& frame, bool perChannel)
      : mFrame(frame), mPerChannel(perChannel) {
    const auto width = static_cast<std::size_t>(frame.width());
    if (perChannel) {
      mMagnitude.resize(width);
      mRow.resize(width);
    } else {
      mBrightness = makeEdgeImage(frame, false);
    }
  }

  const float* row(int y) {
    if (!mPerChannel) {
      return mBrightness.view().plane(0) + static_cast<std::ptrdiff_t>(y) * mFrame.width();
    }
    std::fill(mRow.begin(), mRow.end(), 0.0f);
    edgeStrengthRow(mFrame, y, mMagnitude.data(), mRow.data());
    return mRow.data();
  }

 private:
  image::ImageView<const float, 3> mFrame;
  bool mPerChannel;
  std::vector<float> mMagnitude;
  std::vector<float> mRow;
  image::Image<float, 1> mBrightness;
};

void distributeByEdges(SamplePointDistributor& distributor,
                       const image::ImageView<const float, 3>& frame,
                       const geometry::region::RegionRows& area,
                       const SamplePointStrategy& strategy, SamplePointDistributor::Points& out) {
  const int w = frame.width();
  const int h = frame.height();
  const int m = strategy.mMargin;
  const int n = SamplePointDistributor::getSampleCount(w, h, m, strategy.mDensity);
  if (n <= 0 || w <= 2 * m || h <= 2 * m) return;
  EdgeRows edges(frame, distributor.getPerChannelEdges());
  const float threshold = static_cast<float>(distributor.getEdgeThreshold());
  // The first n of the candidates (the pixels at or above the threshold inside the area, row by
  // row) shuffled in order, candidate i swapped with a random one of the first i + 1. A candidate
  // that was not among the first n when its turn came never comes back among them, as later
  // swaps take only the candidate whose turn it is there: so only the first n are held, each
  // later candidate taking the place its draw gives when that is among them. A frame of fine
  // texture has hundreds of thousands of candidates, whose list and its shuffle, read at random
  // places, cost more than the test of the pixels.
  const std::size_t wanted = static_cast<std::size_t>(n);
  SamplePointDistributor::Points chosen;
  std::size_t seen = 0;
  TwisterDraws shuffle(kEdgeShuffleSeed);
  const auto take = [&](int x, int y) {
    if (seen == 0) {
      chosen.emplace_back(x, y);
    } else {
      const std::size_t other = shuffle() % (seen + 1);
      if (seen < wanted) {
        chosen.emplace_back(x, y);
        std::swap(chosen[seen], chosen[other]);
      } else if (other < wanted) {
        chosen[other] = geometry::Point2<int>(x, y);
      }
    }
    ++seen;
  };
  for (int y = m; y < h - m; ++y) {
    const float* values = edges.row(y);
    geometry::region::RegionRows::RowWalk row(area, y);
    for (int x = m; x < w - m; ++x) {
      if (values[x] >= threshold && row.contains(x)) take(x, y);
    }
  }
  out.insert(out.end(), chosen.begin(), chosen.end());
}

void distributeByTexture(SamplePointDistributor& distributor,
                         const image::ImageView<const float, 3>& frame,
                         const geometry::region::RegionRows& area,
                         const SamplePointStrategy& strategy, SamplePointDistributor::Points& out) {
  const int w = frame.width();
  const int h = frame.height();
  const int m = strategy.mMargin;
  const SamplePointTextureStrategy& texture = distributor.getTextureStrategy();
  const int size = texture.mSectionSize;
  // Twice as many sections as fit side by side, so that neighbours overlap by half.
  const int across = size > 0 ? 2 * ((w - 2 * m) / size) : 0;
  const int down = size > 0 ? 2 * ((h - 2 * m) / size) : 0;
  SamplePointDistributor::Sections sections;
  if (across > 0 && down > 0) {
    sections = image::makeSectionGrid(w, h, m, size, size, across, down);
  }
  exception::throwUnless(!sections.empty(),
                         "SamplePointDistributor failed to create image sections");
  std::vector<float> buffer(static_cast<std::size_t>(size) * size);
  numerics::PowerSpectrum spectrum;
  for (auto& section : sections) {
    const auto& r = section.mRectangle;
    const image::ImageView<const float, 3> window = frame.subView(r.mX, r.mY, size, size);
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < size; ++y) {
        std::copy_n(window.plane(p) + static_cast<std::ptrdiff_t>(y) * window.stride(), size,
                    buffer.data() + static_cast<std::ptrdiff_t>(y) * size);
      }
      numerics::powerSpectrum(buffer.data(), size, size, spectrum);
      float energy = 0.0f;
      for (int l = texture.mLo; l < std::min(texture.mHi, spectrum.rows()); ++l) {
        for (int k = texture.mLo; k < std::min(texture.mHi, spectrum.cols()); ++k) {
          energy += spectrum.at(k, l);
        }
      }
      section.mWeight += energy;
    }
  }
  const int n = SamplePointDistributor::getSampleCount(w, h, m, 0.5 * strategy.mDensity);
  if (!SamplePointDistributor::normaliseSectionWeights(sections)) return;
  distributor.makeWeightedRandomPoints(out, sections, n, area);
}

}  // namespace

image::Image<float, 1> makeEdgeImage(const image::ImageView<const float, 3>& frame,
                                     bool perChannel) {
  const int w = frame.width();
  const int h = frame.height();
  image::Image<float, 1> result(w, h);
  if (w == 0 || h == 0) return result;
  float* out = result.view().plane(0);
  const std::size_t count = static_cast<std::size_t>(w) * h;
  if (perChannel) {
    std::vector<float> magnitude(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
      edgeStrengthRow(frame, y, magnitude.data(), out + static_cast<std::ptrdiff_t>(y) * w);
    }
  } else {
    std::vector<float> plane(count);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * frame.stride() + x;
        const float r = frame.plane(0)[at];
        const float g = frame.plane(1)[at];
        const float b = frame.plane(2)[at];
        plane[static_cast<std::size_t>(y) * w + x] = std::sqrt(r * r + g * g + b * b);
      }
    }
    prewittMagnitude(plane.data(), w, w, h, out);
  }
  return result;
}

SamplePointDistributor::Points SamplePointDistributor::distribute(
    const image::ImageView<const float, 3>& frame, const SampleArea& area) {
  Points points;
  bool keep = false;
  // Every strategy tests its points against the same rows, made once for the frame.
  const geometry::region::RegionRows rows(
      area.getRegion(), geometry::Rectangle<int>(0, 0, frame.width(), frame.height()));
  for (const SamplePointStrategy& strategy : mStrategies) {
    switch (strategy.mType) {
      case SamplePointStrategy::kGrid:
        makeGridPoints(points, frame.width(), frame.height(), strategy, rows);
        break;
      case SamplePointStrategy::kRandom:
        makeFrameRandomPoints(points, frame.width(), frame.height(), strategy, rows);
        break;
      case SamplePointStrategy::kTexture:
        distributeByTexture(*this, frame, rows, strategy, points);
        break;
      case SamplePointStrategy::kEdges:
        distributeByEdges(*this, frame, rows, strategy, points);
        break;
      default:
        throw exception::Exception("unknown SamplePointStrategy");
    }
    keep = keep || strategy.mKeepPoints;
  }
  if (keep) {
    mDiagnostics.mPoints = points;
    mDiagnostics.mArea = area;
  }
  return points;
}

SamplePointDistributor makeSamplerDistributor(const ToolSet& tools) {
  const double density = tools.mSampleDensity;
  const int margin = tools.mSamplingMargin;
  const bool keep = tools.mSamplingStrategy.mReportSampleDiagnostics;
  std::vector<SamplePointStrategy> strategies;
  if (tools.mRandomSamplingFactor > 0) {
    strategies.emplace_back(SamplePointStrategy::kRandom, tools.mRandomSamplingFactor * density,
                            margin, keep);
  }
  if (tools.mEdgesSamplingFactor > 0) {
    strategies.emplace_back(SamplePointStrategy::kEdges, tools.mEdgesSamplingFactor * density,
                            margin, keep);
  }
  if (tools.mTextureSamplingFactor > 0) {
    strategies.emplace_back(SamplePointStrategy::kTexture, tools.mTextureSamplingFactor * density,
                            margin, keep);
  }
  SamplePointDistributor distributor(strategies);
  distributor.getTextureStrategy() = tools.mTextureStrategy;
  return distributor;
}

SamplePointDistributor makeSingleStrategyDistributor(const SamplePointStrategy& strategy) {
  return SamplePointDistributor(std::vector<SamplePointStrategy>{strategy});
}

}  // namespace marquelle::core::analyser
