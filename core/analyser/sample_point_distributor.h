#pragma once

// Where the rotation analysis takes its sample points: an ordered list of strategies (grid,
// random, texture, edges), each with its density (points on a whole frame) and margin, and the
// generators that place the points inside a sample area.
//
// Every distributor draws from a random engine of its own, seeded with 42 when it is made, so
// that the points of one analysis do not depend on what other threads draw at the same time and
// repeat from run to run. A copy carries on the same sequence from where the original stood.
//
// Threads: a distributor belongs to one thread at a time; generators advance its engine.
// Distributors on different threads share nothing.

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "core/analyser/sample_area.h"
#include "core/analyser/tool_set.h"
#include "core/geometry/point2.h"
#include "core/geometry/region/region_rows.h"
#include "core/image/image_section.h"
#include "core/image/image_view.h"

namespace marquelle::core::analyser {

// One way of placing points.
struct SamplePointStrategy {
  enum Type : int {
    kGrid = 1,
    kRandom = 2,
    kTexture = 3,
    kEdges = 4,
  };

  // Density 500 and margin 16, points not kept, unless given.
  explicit SamplePointStrategy(int type, double density = 500.0, int margin = 16,
                               bool keepPoints = false)
      : mType(type), mDensity(density), mMargin(margin), mKeepPoints(keepPoints) {}

  // One of Type; distribution refuses any other value.
  int mType;
  // Points the strategy would place on a whole frame.
  double mDensity;
  // Pixels at every frame edge in which no point is placed.
  int mMargin;
  // The distributor keeps the points and the area for the progress reports.
  bool mKeepPoints;
};

std::ostream& operator<<(std::ostream& out, const SamplePointStrategy& strategy);

class SamplePointDistributor {
 public:
  using Points = std::vector<geometry::Point2<int>>;
  using Sections = std::vector<image::SectionCell>;

  static constexpr std::uint32_t kRandomSeed = 42;

  SamplePointDistributor();
  explicit SamplePointDistributor(const std::vector<SamplePointStrategy>& strategies);

  const std::vector<SamplePointStrategy>& getStrategies() const { return mStrategies; }
  SamplePointTextureStrategy& getTextureStrategy() { return mTextureStrategy; }
  bool& getPerChannelEdges() { return mPerChannelEdges; }
  double getEdgeThreshold() const { return mEdgeThreshold; }
  SampleDiagnostics& getDiagnostics() { return mDiagnostics; }
  const SampleDiagnostics& getDiagnostics() const { return mDiagnostics; }

  // Restarts the random sequence.
  void setRandomSeed(std::uint32_t seed);
  // A uniform number in [0, 1): the engine's 32-bit output times 2^-32.
  double uniform();

  // ceil((width - 2 margin) (height - 2 margin) density / (width height)): the points that a
  // density gives inside the margins. Throws "sample density out of range" when that is no int.
  static int getSampleCount(int width, int height, int margin, double density);
  // sqrt(density / (width height)): grid lines per pixel.
  static double getGridSpacing(int width, int height, double density);
  // False, leaving the weights, when their sum is not above the smallest normal float; otherwise
  // scales them to sum 1.
  static bool normaliseSectionWeights(Sections& sections);
  // 0.03: the clip pipeline's frame specifications are this fraction of the frame's smaller side.
  static double getDefaultFrameSpecValue();

  // Every generator appends the points the area contains (touching its boundary is not enough),
  // as (floor(x), floor(y)), and never clears out. Densities that are not finite, negative, or of
  // more than 16 points per pixel are refused with "sample density out of range".

  // A regular grid over the frame inside the strategy's margin, rows from the top, points from
  // the left.
  void makeGridPoints(Points& out, int width, int height, const SamplePointStrategy& strategy,
                      const SampleArea& area) const;
  // count attempts at a uniform point of the rectangle (x0, y0, width, height).
  void makeRandomPoints(Points& out, int count, int x0, int width, int y0, int height,
                        const SampleArea& area);
  // Sorts the sections by weight, heaviest first, and spreads count attempts over them by
  // weight; fewer attempts than sections go one each to the heaviest.
  void makeWeightedRandomPoints(Points& out, Sections& sections, int count,
                                const SampleArea& area);
  // Random points over the frame inside the strategy's margin, as many attempts as its density
  // gives there.
  void makeFrameRandomPoints(Points& out, int width, int height,
                             const SamplePointStrategy& strategy, const SampleArea& area);

  // The same generators testing the points against the area's rows, made once for a frame
  // (the rows answer as the area's region does).
  void makeGridPoints(Points& out, int width, int height, const SamplePointStrategy& strategy,
                      const geometry::region::RegionRows& area) const;
  void makeRandomPoints(Points& out, int count, int x0, int width, int y0, int height,
                        const geometry::region::RegionRows& area);
  void makeWeightedRandomPoints(Points& out, Sections& sections, int count,
                                const geometry::region::RegionRows& area);
  void makeFrameRandomPoints(Points& out, int width, int height,
                             const SamplePointStrategy& strategy,
                             const geometry::region::RegionRows& area);

  // The points of every strategy in order, over the frame inside the area (points of different
  // strategies may coincide). A strategy type outside 1 … 4 throws "unknown SamplePointStrategy";
  // a texture strategy on a frame too small for its sections throws "SamplePointDistributor
  // failed to create image sections". When any strategy keeps its points, the diagnostics
  // afterwards hold all of them and the area.
  Points distribute(const image::ImageView<const float, 3>& frame, const SampleArea& area);

 private:
  std::vector<SamplePointStrategy> mStrategies;
  SamplePointTextureStrategy mTextureStrategy;
  bool mPerChannelEdges;
  double mEdgeThreshold;
  SampleDiagnostics mDiagnostics;
  std::mt19937 mRandom;
};

}  // namespace marquelle::core::analyser
