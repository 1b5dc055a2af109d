/*
 * Places sample points on a grid, at random, or at random by section weight, and appends the
 * pixels of those that the area contains. The overloads taking a SampleArea turn it into rows and
 * hand on to the overloads taking rows, which do the placing. Random placement ends in one loop
 * that draws from the distributor's engine, so the order of calls decides which points come out.
 * An attempt that misses the area is not repeated, so the counts are upper limits. Weights are
 * expected to be normalised before the weighted generator runs.
 */
#include "core/analyser/sample_point_distributor.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/exception/exception.h"

namespace marquelle::core::analyser {

namespace {

// The limit itself is still accepted: a frame of 64 by 48 takes densities up to 16 × 3072 = 49152.
constexpr double kMaximumPointsPerPixel = 16.0;
// Below this many attempts a call tests its points against the region itself.
constexpr int kFewPoints = 64;
const char* const kDensityOutOfRange = "sample density out of range";

// Hostile settings must neither hang a grid loop nor ask for billions of points.
void checkDensity(int width, int height, double density) {
  // A density that is not a number fails every comparison, and the product is formed in double, so
  // a large frame cannot overflow int.
  exception::throwUnless(
      std::isfinite(density) && density >= 0.0 &&
          density <= kMaximumPointsPerPixel * static_cast<double>(width) * height,
      kDensityOutOfRange);
}

void appendIfInside(SamplePointDistributor::Points& out, const geometry::region::RegionRows& area,
                    double x, double y) {
  // The exact position is tested and only then rounded down to its pixel. floor, unlike a plain
  // cast, also rounds down left of zero: -0.5 becomes -1, not 0.
  if (area.contains(geometry::Point2<double>(x, y))) {
    out.emplace_back(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
}

// The rows of the area over the frame, or over the given rectangle.
geometry::region::RegionRows frameRows(const SampleArea& area, int width, int height) {
  return geometry::region::RegionRows(area.getRegion(),
                                      geometry::Rectangle<int>(0, 0, width, height));
}

// Not-a-number weights sort last, so that the order stays a strict weak one.
bool heavier(const image::SectionCell& a, const image::SectionCell& b) {
  // Without this line a weight that is not a number would count as equal to both 1 and 2, which
  // are not equal to each other, and sorting would be undefined.
  if (std::isnan(b.mWeight)) return !std::isnan(a.mWeight);
  return a.mWeight > b.mWeight;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SamplePointStrategy& strategy) {
  return out << "SamplePointStrategy[type " << strategy.mType << ", density "
             << strategy.mDensity << ", margin " << strategy.mMargin
             << (strategy.mKeepPoints ? ", keep points" : "") << "]";
}

SamplePointDistributor::SamplePointDistributor()
    : SamplePointDistributor(std::vector<SamplePointStrategy>()) {}

SamplePointDistributor::SamplePointDistributor(const std::vector<SamplePointStrategy>& strategies)
    : mStrategies(strategies),
      mTextureStrategy(32, 12, 16),
      mPerChannelEdges(true),
      mEdgeThreshold(0.3),
      mRandom(kRandomSeed) {}

void SamplePointDistributor::setRandomSeed(std::uint32_t seed) { mRandom.seed(seed); }

double SamplePointDistributor::uniform() {
  for (;;) {
    // 32 bits fit a double exactly, so the largest result is 1 - 2^-32 and the first draw passes
    // the test: each call uses up one engine output.
    const double u = static_cast<double>(mRandom()) * (1.0 / 4294967296.0);
    if (u < 1.0) return u;
  }
}

int SamplePointDistributor::getSampleCount(int width, int height, int margin, double density) {
  const double inner = static_cast<double>(width - 2 * margin) * (height - 2 * margin);
  // Rounds up, so a small positive share still gives one attempt: 100 by 100 with margin 10 and
  // density 500 gives 6400 × 500 / 10000 = 320.
  const double count = std::ceil(inner * density / (static_cast<double>(width) * height));
  // Must come before the cast, which is undefined for a value outside int. A frame without width
  // or height divides by zero, and the infinity or NaN fails here too.
  exception::throwUnless(count >= INT_MIN && count <= INT_MAX, kDensityOutOfRange);
  return static_cast<int>(count);
}

double SamplePointDistributor::getGridSpacing(int width, int height, double density) {
  // One spacing serves both directions: 640 by 480 with density 500 gives about 0.0403 lines per
  // pixel, one every 24.8 pixels.
  return std::sqrt(density / (static_cast<double>(width) * height));
}

bool SamplePointDistributor::normaliseSectionWeights(Sections& sections) {
  double sum = 0.0;
  for (const image::SectionCell& section : sections) sum += section.mWeight;
  // The negated comparison also refuses a sum that is not a number, and an empty list, whose sum
  // is 0.
  if (!(sum > FLT_MIN)) return false;
  const double factor = 1.0 / sum;
  for (image::SectionCell& section : sections) section.scaleWeight(factor);
  return true;
}

double SamplePointDistributor::getDefaultFrameSpecValue() { return 0.03; }

void SamplePointDistributor::makeGridPoints(Points& out, int width, int height,
                                            const SamplePointStrategy& strategy,
                                            const SampleArea& area) const {
  // Tested before the density, so an empty frame gives no points and no exception, whatever the
  // density.
  if (width <= 0 || height <= 0) return;
  // Refuses a bad density before any rows are made; the overload below checks again because it can
  // be called directly.
  checkDensity(width, height, strategy.mDensity);
  makeGridPoints(out, width, height, strategy, frameRows(area, width, height));
}

void SamplePointDistributor::makeGridPoints(Points& out, int width, int height,
                                            const SamplePointStrategy& strategy,
                                            const geometry::region::RegionRows& area) const {
  if (width <= 0 || height <= 0) return;
  checkDensity(width, height, strategy.mDensity);
  const int m = strategy.mMargin;
  const double innerWidth = static_cast<double>(width) - 2.0 * m;
  const double innerHeight = static_cast<double>(height) - 2.0 * m;
  const double d = getGridSpacing(width, height, strategy.mDensity);
  // Whole steps are counted first and then stretched to fill the inner width: 608 pixels at 0.0403
  // give 24 steps of 25.33 rather than 24.8, so the grid runs from margin to margin.
  const double nx = std::floor(d * innerWidth);
  const double ny = std::floor(d * innerHeight);
  // No grid line (or an area without width) leaves an infinite or undefined step: only the
  // first column or row is visited then.
  double stepX = innerWidth / nx;
  double stepY = innerHeight / ny;
  // Written as a negation to catch 0 / 0 as well, which an inner width of zero gives.
  if (!(stepX > 0.0)) stepX = INFINITY;
  if (!(stepY > 0.0)) stepY = INFINITY;
  const double lastX = static_cast<double>(width) - m;
  const double lastY = static_cast<double>(height) - m;
  // The far edge is included, so 24 steps can give 25 columns; rounding in the repeated addition
  // may carry the last one just past the edge and lose it.
  for (double y = m; y <= lastY; y += stepY) {
    for (double x = m; x <= lastX; x += stepX) appendIfInside(out, area, x, y);
  }
}

void SamplePointDistributor::makeRandomPoints(Points& out, int count, int x0, int width, int y0,
                                              int height, const SampleArea& area) {
  // Rows for a handful of points would cost more than the polygon tests they save.
  makeRandomPoints(
      out, count, x0, width, y0, height,
      geometry::region::RegionRows(
          area.getRegion(), count < kFewPoints ? geometry::Rectangle<int>()
                                               : geometry::Rectangle<int>(x0, y0, width, height)));
}

void SamplePointDistributor::makeRandomPoints(Points& out, int count, int x0, int width, int y0,
                                              int height,
                                              const geometry::region::RegionRows& area) {
  for (int i = 0; i < count; ++i) {
    // Two separate statements fix the order, x before y; as arguments of one call the draws could
    // happen in either order. Both are drawn even when the point misses, so the area does not
    // shift the sequence.
    const double u = uniform();
    const double v = uniform();
    appendIfInside(out, area, x0 + u * width, y0 + v * height);
  }
}

void SamplePointDistributor::makeWeightedRandomPoints(Points& out, Sections& sections, int count,
                                                      const SampleArea& area) {
  // Finds the smallest frame from the origin that covers all sections, so that one set of rows
  // serves them all.
  int right = 0;
  int bottom = 0;
  for (const image::SectionCell& section : sections) {
    const geometry::Rectangle<int>& r = section.mRectangle;
    right = std::max(right, r.mX + r.mWidth);
    bottom = std::max(bottom, r.mY + r.mHeight);
  }
  makeWeightedRandomPoints(out, sections, count, frameRows(area, right, bottom));
}

void SamplePointDistributor::makeWeightedRandomPoints(Points& out, Sections& sections, int count,
                                                      const geometry::region::RegionRows& area) {
  // Reorders the caller's vector. Sections of equal weight keep their order, so a given seed
  // repeats the same points.
  std::stable_sort(sections.begin(), sections.end(), heavier);
  const auto attemptIn = [&](const image::SectionCell& section, int attempts) {
    const geometry::Rectangle<int>& r = section.mRectangle;
    makeRandomPoints(out, attempts, r.mX, r.mWidth, r.mY, r.mHeight, area);
  };
  // The size is cast to int because a negative count would otherwise turn into a huge unsigned
  // number; as it is, it ends here with no attempt.
  if (count < static_cast<int>(sections.size())) {
    for (int i = 0; i < count; ++i) attemptIn(sections[i], 1);
    return;
  }
  // Each share is rounded by itself, so the total can differ from count: 101 attempts over two
  // weights of 0.5 make 51 each, 102 in all.
  for (const image::SectionCell& section : sections) {
    // The weights are normalised, so no section asks for more than count; anything else (a
    // weight not a number, negative or above 1) is kept within 0 ... count.
    const double wanted = std::floor(count * section.mWeight + 0.5);
    // The limit is applied before the cast, so a weight of 1e300 never reaches int; NaN fails the
    // comparison and gives 0.
    const int attempts = wanted >= 0.0 ? static_cast<int>(std::min<double>(wanted, count)) : 0;
    attemptIn(section, attempts);
  }
}

void SamplePointDistributor::makeFrameRandomPoints(Points& out, int width, int height,
                                                   const SamplePointStrategy& strategy,
                                                   const SampleArea& area) {
  if (width <= 0 || height <= 0) return;
  checkDensity(width, height, strategy.mDensity);
  makeFrameRandomPoints(out, width, height, strategy, frameRows(area, width, height));
}

void SamplePointDistributor::makeFrameRandomPoints(Points& out, int width, int height,
                                                   const SamplePointStrategy& strategy,
                                                   const geometry::region::RegionRows& area) {
  if (width <= 0 || height <= 0) return;
  checkDensity(width, height, strategy.mDensity);
  const int m = strategy.mMargin;
  // The count is scaled to the inner rectangle, so the margins do not crowd the points: density
  // 500 on 100 by 100 with margin 10 makes 320 attempts over 80 by 80.
  makeRandomPoints(out, getSampleCount(width, height, m, strategy.mDensity), m, width - 2 * m, m,
                   height - 2 * m, area);
}

}  // namespace marquelle::core::analyser
