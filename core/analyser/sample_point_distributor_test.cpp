/*
 * Checks the point generators, the boolean edits of a sample area and the mapping between pixels
 * and frame coordinates on cases small enough to work out by hand. Random results are compared
 * with a std::mt19937 of the same seed, with a second distributor making the same calls, or with
 * counts and rectangles they must keep to. Each test makes its own distributors, so no random
 * state passes between tests. Within a test the order of the random calls matters, since every
 * attempt moves the engine on.
 */
#include "core/analyser/sample_point_distributor.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "core/analyser/sample_frame_transform.h"
#include "core/exception/exception.h"
#include "core/geometry/frame_rotation.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"

namespace marquelle::core::analyser {
namespace {

using geometry::Point2;
using geometry::Rectangle;
using Points = SamplePointDistributor::Points;

// The right and bottom edges are outside, as suits rounded-down points: a rectangle at 10 with
// width 80 holds the pixels 10 to 89.
bool inside(const Point2<int>& p, const Rectangle<int>& r) {
  return p.mX >= r.mX && p.mX < r.mX + r.mWidth && p.mY >= r.mY && p.mY < r.mY + r.mHeight;
}

// The weight is stored as given, so tests can also pass negative weights or ones that are not a
// number.
image::SectionCell section(int x, int y, int w, int h, double weight) {
  image::SectionCell cell;
  cell.mRectangle = Rectangle<int>(x, y, w, h);
  cell.mWeight = weight;
  return cell;
}

TEST(SampleArea, DefaultRectangleAndBooleanEdits) {
  EXPECT_FALSE(SampleArea().getRegion().contains(Point2<double>(0, 0)));
  SampleArea area(Rectangle<int>(0, 0, 100, 50));
  EXPECT_TRUE(area.getRegion().contains(Point2<double>(10.5, 10.5)));
  // The rectangle cuts off the left half and the area keeps its own right edge at 100. So x = 10.5
  // drops out, 60.5 stays, and 120.5 stays out although the rectangle covers it.
  area.clipToRectangle(Rectangle<int>(50, 0, 100, 100));
  EXPECT_FALSE(area.getRegion().contains(Point2<double>(10.5, 10.5)));
  EXPECT_TRUE(area.getRegion().contains(Point2<double>(60.5, 10.5)));
  EXPECT_FALSE(area.getRegion().contains(Point2<double>(120.5, 10.5)));

  // The part of the rectangle (0, 0, 200, 100) that the area (50 ... 100, 0 ... 50) leaves.
  area.complementInRectangle(Rectangle<int>(0, 0, 200, 100));
  // The first point lay in the old area and is now out. The next three lie left of it, below it
  // and right of it, and the last is beyond the rectangle, which bounds the complement.
  EXPECT_FALSE(area.getRegion().contains(Point2<double>(60.5, 10.5)));
  EXPECT_TRUE(area.getRegion().contains(Point2<double>(10.5, 10.5)));
  EXPECT_TRUE(area.getRegion().contains(Point2<double>(60.5, 70.5)));
  EXPECT_TRUE(area.getRegion().contains(Point2<double>(150.5, 10.5)));
  EXPECT_FALSE(area.getRegion().contains(Point2<double>(250.5, 10.5)));

  // The point at x = 150.5 is outside the 20 by 20 clip, so it would be lost from the original if
  // both shared one region.
  SampleArea copy(area);
  copy.clipToRectangle(Rectangle<int>(0, 0, 20, 20));
  EXPECT_TRUE(area.getRegion().contains(Point2<double>(150.5, 10.5)));
}

TEST(SamplePointDistributor, ConstructionDefaults) {
  SamplePointDistributor none;
  EXPECT_TRUE(none.getStrategies().empty());
  EXPECT_EQ(SamplePointTextureStrategy(32, 12, 16), none.getTextureStrategy());
  EXPECT_TRUE(none.getPerChannelEdges());
  EXPECT_EQ(0.3, none.getEdgeThreshold());
  EXPECT_TRUE(none.getDiagnostics().mPoints.empty());

  // The first strategy leaves every default in place, the second replaces the density alone and
  // the third replaces all three values.
  const SamplePointDistributor some({SamplePointStrategy(SamplePointStrategy::kRandom),
                                     SamplePointStrategy(SamplePointStrategy::kEdges, 300),
                                     SamplePointStrategy(SamplePointStrategy::kGrid, 100, 4, true)});
  ASSERT_EQ(3u, some.getStrategies().size());
  const SamplePointStrategy& random = some.getStrategies()[0];
  EXPECT_EQ(2, random.mType);
  EXPECT_EQ(500.0, random.mDensity);
  EXPECT_EQ(16, random.mMargin);
  EXPECT_FALSE(random.mKeepPoints);
  EXPECT_EQ(300.0, some.getStrategies()[1].mDensity);
  EXPECT_EQ(16, some.getStrategies()[1].mMargin);
  EXPECT_EQ(4, some.getStrategies()[2].mMargin);
  EXPECT_TRUE(some.getStrategies()[2].mKeepPoints);
}

TEST(SamplePointDistributor, CountsAndSpacing) {
  // The inner rectangle is 80 by 80, so 6400 × 500 / 10000 = 320. Without a margin, as in the 640
  // by 480 case, the count is the density itself.
  EXPECT_EQ(320, SamplePointDistributor::getSampleCount(100, 100, 10, 500));
  EXPECT_EQ(0, SamplePointDistributor::getSampleCount(100, 100, 10, 0));
  EXPECT_EQ(500, SamplePointDistributor::getSampleCount(640, 480, 0, 500));
  EXPECT_NEAR(0.0403436, SamplePointDistributor::getGridSpacing(640, 480, 500), 1e-7);
  EXPECT_EQ(0.03, SamplePointDistributor::getDefaultFrameSpecValue());
  // 1e300 is finite and this function does not apply the limit per pixel, so it is the int range
  // check that throws.
  EXPECT_THROW(SamplePointDistributor::getSampleCount(100, 100, 0, 1e300), exception::Exception);
}

TEST(SamplePointDistributor, GridOverAFrame) {
  SamplePointDistributor distributor;
  const SampleArea whole(Rectangle<int>(0, 0, 640, 480));
  // A point outside the frame cannot come from the generator, so finding it in front later shows
  // that the vector was not cleared.
  Points points{Point2<int>(-7, -7)};
  distributor.makeGridPoints(points, 640, 480, SamplePointStrategy(SamplePointStrategy::kGrid),
                             whole);
  // Appended after what was there.
  ASSERT_EQ(Point2<int>(-7, -7), points.front());
  points.erase(points.begin());

  // 24 by 18 steps of 608 / 24 and 448 / 18: at most 25 columns and 19 rows.
  std::set<int> columns, rows;
  // The bounds are the margin of 16 and the far edges, 640 - 16 = 624 and 480 - 16 = 464, both
  // included.
  for (const auto& p : points) {
    columns.insert(p.mX);
    rows.insert(p.mY);
    EXPECT_TRUE(p.mX >= 16 && p.mX <= 624 && p.mY >= 16 && p.mY <= 464) << p;
  }
  // Either count is right: the last column should fall on 624, but the summed steps may land a
  // rounding error beyond it.
  EXPECT_GE(columns.size(), 24u);
  EXPECT_LE(columns.size(), 25u);
  EXPECT_GE(rows.size(), 18u);
  EXPECT_LE(rows.size(), 19u);
  // Holds when every column meets every row once, with no gap and no duplicate.
  EXPECT_EQ(columns.size() * rows.size(), points.size());
  EXPECT_EQ(Point2<int>(16, 16), points.front());
  // The second column is at 16 + 25.33 = 41.33, which rounds down to 41.
  EXPECT_EQ(Point2<int>(16 + static_cast<int>(608.0 / 24), 16), points[1]);
  // Rows from the top, points within a row from the left.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i];
    EXPECT_TRUE(a.mY < b.mY || (a.mY == b.mY && a.mX < b.mX)) << a << " " << b;
  }

  // A smaller area keeps exactly the grid points that it contains.
  SampleArea part(Rectangle<int>(100, 50, 200, 150));
  Points clipped;
  distributor.makeGridPoints(clipped, 640, 480, SamplePointStrategy(SamplePointStrategy::kGrid),
                             part);
  // The expected list tests rounded points while the generator tests exact ones. The two agree
  // here because no grid line lies within a pixel of the area's edges: the nearest columns are at
  // 92, 117.3, 294.7 and 320. Moving the area could break this without any fault in the generator.
  Points expected;
  for (const auto& p : points) {
    if (part.getRegion().contains(Point2<double>(p.mX, p.mY))) expected.push_back(p);
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(expected, clipped);
}

TEST(SamplePointDistributor, DegenerateGrids) {
  SamplePointDistributor distributor;
  const SampleArea whole(Rectangle<int>(0, 0, 64, 48));
  // No grid line: only the first column of the first row.
  Points points;
  // Density 0 gives a spacing of 0 and so no steps; 56 / 0 is an infinite step, and the loops stop
  // after their first position, the margin corner.
  distributor.makeGridPoints(points, 64, 48, SamplePointStrategy(SamplePointStrategy::kGrid, 0.0, 4),
                             whole);
  EXPECT_EQ(Points{Point2<int>(4, 4)}, points);
  // Margins that leave nothing.
  points.clear();
  // The last x would be 64 - 40 = 24, left of the first at 40, so the loops do not start.
  distributor.makeGridPoints(points, 64, 48, SamplePointStrategy(SamplePointStrategy::kGrid, 500, 40),
                             whole);
  EXPECT_TRUE(points.empty());
  // A frame without width returns before its density is looked at, so this must not throw.
  distributor.makeGridPoints(points, 0, 48, SamplePointStrategy(SamplePointStrategy::kGrid), whole);
  EXPECT_TRUE(points.empty());
}

TEST(SamplePointDistributor, HostileDensitiesAreRefused) {
  SamplePointDistributor distributor;
  const SampleArea whole(Rectangle<int>(0, 0, 64, 48));
  // 17 points per pixel is an ordinary finite number just over the limit of 16, so it tests the
  // limit itself and not only the check for finite values.
  for (const double density : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 64.0 * 48 * 17, 1e300}) {
    // Names the density in a failure message, since all rounds share the same lines.
    SCOPED_TRACE(density);
    Points points;
    const SamplePointStrategy s(SamplePointStrategy::kGrid, density);
    testing::expectThrowsMessage([&] { distributor.makeGridPoints(points, 64, 48, s, whole); },
                                 "sample density out of range");
    testing::expectThrowsMessage(
        [&] { distributor.makeFrameRandomPoints(points, 64, 48, s, whole); },
        "sample density out of range");
    // The refusal comes before the first point is placed, so the caller's vector is left as it
    // was.
    EXPECT_TRUE(points.empty());
  }
}

TEST(SamplePointDistributor, UniformNumbersFollowTheSeed) {
  SamplePointDistributor distributor;
  std::mt19937 reference(42);
  // Scaling by 2^-32 is exact in a double, so the results can be compared for equality. It also
  // shows that a new distributor has drawn nothing yet.
  EXPECT_EQ(reference() * std::ldexp(1.0, -32), distributor.uniform());
  for (int i = 0; i < 1000; ++i) {
    const double u = distributor.uniform();
    EXPECT_TRUE(u >= 0.0 && u < 1.0);
  }
  // After 1001 draws the new seed must start its sequence from the beginning, with nothing left
  // over from the old one.
  distributor.setRandomSeed(7);
  std::mt19937 seven(7);
  EXPECT_EQ(seven() * std::ldexp(1.0, -32), distributor.uniform());
}

TEST(SamplePointDistributor, RandomPointsRepeatAndStayInside) {
  const SampleArea area(Rectangle<int>(20, 10, 100, 60));
  SamplePointDistributor first;
  SamplePointDistributor second;
  Points a, b;
  // Separate distributors start from the same seed, so the same call must give the same points in
  // the same order.
  first.makeRandomPoints(a, 500, 0, 200, 0, 100, area);
  second.makeRandomPoints(b, 500, 0, 200, 0, 100, area);
  EXPECT_EQ(a, b);
  // Misses are not made up for, so 500 is the upper limit. A share of 0.3 gives 150 on average
  // with a standard deviation of about 10, so the tolerance of 45 is wide.
  EXPECT_LE(a.size(), 500u);
  // About 100 × 60 of 200 × 100 of the attempts fall inside.
  EXPECT_NEAR(150.0, static_cast<double>(a.size()), 45.0);
  for (const auto& p : a) EXPECT_TRUE(inside(p, Rectangle<int>(20, 10, 100, 60))) << p;

  // The sequence carries on, and another seed gives other points.
  Points c;
  // Uses the first distributor again without a new seed, so these points come from draws 1001 to
  // 2000 of its engine.
  first.makeRandomPoints(c, 500, 0, 200, 0, 100, area);
  EXPECT_NE(a, c);
  SamplePointDistributor other;
  other.setRandomSeed(43);
  Points d;
  other.makeRandomPoints(d, 500, 0, 200, 0, 100, area);
  EXPECT_NE(a, d);

  // Points follow the first two draws of the engine.
  SamplePointDistributor single;
  Points one;
  // The sampled rectangle, 5 to 15 by 7 to 27, lies well inside the area, so the single attempt
  // cannot be lost. Its offsets and sizes differ in x and y, so swapped draws or arguments would
  // show.
  single.makeRandomPoints(one, 1, 5, 10, 7, 20, SampleArea(Rectangle<int>(0, 0, 100, 100)));
  std::mt19937 reference(42);
  const double u = reference() * std::ldexp(1.0, -32);
  const double v = reference() * std::ldexp(1.0, -32);
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ(Point2<int>(static_cast<int>(std::floor(5 + u * 10)),
                        static_cast<int>(std::floor(7 + v * 20))),
            one[0]);
}

TEST(SamplePointDistributor, FrameRandomPointsKeepTheMargin) {
  SamplePointDistributor distributor;
  const SampleArea whole(Rectangle<int>(0, 0, 100, 100));
  Points points;
  // The area covers the whole frame, so no attempt is lost and the number of points equals
  // getSampleCount for the same values.
  distributor.makeFrameRandomPoints(points, 100, 100,
                                    SamplePointStrategy(SamplePointStrategy::kRandom, 500, 10),
                                    whole);
  // 320 attempts, every one inside the area.
  EXPECT_EQ(320u, points.size());
  for (const auto& p : points) EXPECT_TRUE(inside(p, Rectangle<int>(10, 10, 80, 80))) << p;
}

TEST(SamplePointDistributor, WeightedSectionsGetAttemptsByWeight) {
  const SampleArea whole(Rectangle<int>(0, 0, 300, 100));
  SamplePointDistributor distributor;
  // Fewer attempts than sections: one each in the heaviest.
  SamplePointDistributor::Sections sections{section(0, 0, 100, 100, 0.2),
                                            section(100, 0, 100, 100, 0.5),
                                            section(200, 0, 100, 100, 0.3)};
  Points points;
  // Sorts the vector passed in, so the weights below are read in their new order, and the later
  // calls start from sections that are already sorted.
  distributor.makeWeightedRandomPoints(points, sections, 2, whole);
  EXPECT_EQ(0.5, sections[0].mWeight);
  EXPECT_EQ(0.3, sections[1].mWeight);
  EXPECT_EQ(0.2, sections[2].mWeight);
  ASSERT_EQ(2u, points.size());
  EXPECT_TRUE(inside(points[0], Rectangle<int>(100, 0, 100, 100))) << points[0];
  EXPECT_TRUE(inside(points[1], Rectangle<int>(200, 0, 100, 100))) << points[1];

  points.clear();
  // Both counts are below the three sections and take the branch for few attempts, whose loop then
  // does not run. An unsigned comparison would send -5 to the other branch.
  distributor.makeWeightedRandomPoints(points, sections, 0, whole);
  distributor.makeWeightedRandomPoints(points, sections, -5, whole);
  EXPECT_TRUE(points.empty());

  // Enough attempts: round(count × weight) in each, heaviest section first.
  distributor.makeWeightedRandomPoints(points, sections, 101, whole);
  // The shares are 50.5, 30.3 and 20.2, which round to 51, 30 and 20. They happen to add up to
  // 101; rounding each share does not promise that for other weights.
  ASSERT_EQ(51u + 30u + 20u, points.size());
  // The points come out section by section: 0 to 50 from the one at x = 100, 51 to 80 from the one
  // at 200, the rest from the one at 0.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Rectangle<int> r = i < 51 ? Rectangle<int>(100, 0, 100, 100)
                                    : (i < 81 ? Rectangle<int>(200, 0, 100, 100)
                                              : Rectangle<int>(0, 0, 100, 100));
    EXPECT_TRUE(inside(points[i], r)) << i << " " << points[i];
  }

  // Hostile weights neither crash nor ask for more than count.
  SamplePointDistributor::Sections hostile{
      section(0, 0, 10, 10, std::numeric_limits<double>::quiet_NaN()),
      section(10, 0, 10, 10, 1e300), section(20, 0, 10, 10, -3)};
  points.clear();
  // The sorted order is 1e300, -3, NaN. The first is cut down to all 10 attempts, and the other
  // two get none.
  distributor.makeWeightedRandomPoints(points, hostile, 10, whole);
  EXPECT_EQ(10u, points.size());
  EXPECT_EQ(1e300, hostile[0].mWeight);
}

TEST(SamplePointDistributor, NormaliseSectionWeights) {
  SamplePointDistributor::Sections sections{section(0, 0, 1, 1, 1), section(0, 0, 1, 1, 1),
                                            section(0, 0, 1, 1, 2)};
  // The sum is 4 and the factor 0.25, which a double holds exactly, so the results can be compared
  // for equality.
  EXPECT_TRUE(SamplePointDistributor::normaliseSectionWeights(sections));
  EXPECT_EQ(0.25, sections[0].mWeight);
  EXPECT_EQ(0.25, sections[1].mWeight);
  EXPECT_EQ(0.5, sections[2].mWeight);

  SamplePointDistributor::Sections zeros{section(0, 0, 1, 1, 0), section(0, 0, 1, 1, 0)};
  EXPECT_FALSE(SamplePointDistributor::normaliseSectionWeights(zeros));
  EXPECT_EQ(0.0, zeros[0].mWeight);
  // 1e-39 is above zero but below the smallest normal float, about 1.18e-38, so the weights must
  // come back unscaled.
  SamplePointDistributor::Sections tiny{section(0, 0, 1, 1, 1e-39)};
  EXPECT_FALSE(SamplePointDistributor::normaliseSectionWeights(tiny));
  EXPECT_EQ(1e-39, tiny[0].mWeight);
  SamplePointDistributor::Sections empty;
  EXPECT_FALSE(SamplePointDistributor::normaliseSectionWeights(empty));
}

TEST(SampleFrameTransform, PixelsAndFrameCoordinates) {
  const SampleFrameTransform transform(640, 480, 1.0);
  EXPECT_DOUBLE_EQ(4.0 / 3.0, transform.getFrameAspect());
  // Whole coordinates are pixel centres, so the middle of 640 columns numbered 0 to 639 is 639 / 2
  // = 319.5, and likewise 239.5 for the rows.
  testing::expectNear(Point2<double>(0, 0), transform.toFrame(Point2<double>(319.5, 239.5)), 0);
  // Half a pixel beyond the first column is the left edge, x = +1; y grows upwards and reaches
  // 1 / aspect at the top edge.
  testing::expectNear(Point2<double>(1, 0.75), transform.toFrame(Point2<double>(-0.5, -0.5)),
                      1e-15);
  // The opposite corner turns both signs: frame x falls from +1 to -1 as the pixel column grows,
  // and y falls as the row grows.
  testing::expectNear(Point2<double>(-1, -0.75), transform.toFrame(Point2<double>(639.5, 479.5)),
                      1e-15);
  // Includes the first and the last pixel, so the way there and back is checked at both ends of
  // the frame.
  for (const Point2<double> p : {Point2<double>(0, 0), Point2<double>(12.25, 400),
                                 Point2<double>(639, 479)}) {
    testing::expectNear(p, transform.toPixel(transform.toFrame(p)), 1e-12);
  }

  // The pixel aspect ratio stretches y.
  const SampleFrameTransform wide(720, 576, 16.0 / 15.0);
  // The frame is 720 × 16 / 15 = 768 units wide and its bottom edge is 288 below the centre, so y
  // is -288 / 768 × 2 = -0.75. With square pixels it would be -0.8.
  EXPECT_NEAR(-0.5 * 576 / (720 * 16.0 / 15.0) * 2,
              wide.toFrame(Point2<double>(359.5, 575.5)).mY, 1e-12);
}

TEST(SampleFrameTransform, MapPointThroughARotation) {
  const SampleFrameTransform transform(640, 480, 1.0);
  const Point2<double> frame = transform.toFrame(Point2<double>(100, 200));
  Point2<double> out(-1, -1);
  // The default rotation must lead back to the pixel the point came from. The start value of (-1,
  // -1) shows that the result was really written.
  ASSERT_TRUE(transform.mapPoint(frame, geometry::FrameRotation(), out));
  testing::expectNear(Point2<double>(100, 200), out, 1e-9);

  // With a focal length of 1 theta is the angle itself: a turn of 3 radians puts the frame
  // centre behind the camera, and out stays as it was.
  const geometry::FrameRotation away(geometry::Point3<double>(0, 1, 0), 3.0, 0.0, 1.0);
  Point2<double> behind(-1, -1);
  EXPECT_FALSE(transform.mapPoint(Point2<double>(0, 0), away, behind));
  EXPECT_EQ(Point2<double>(-1, -1), behind);
}

}  // namespace
}  // namespace marquelle::core::analyser
