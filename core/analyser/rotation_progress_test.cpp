/*
 * Tests the counters of a progress report, its exact text, and the ownership of its sample
 * diagnostics. Ownership is checked by comparing raw addresses as well as contents: a copy must
 * hold equal points at a different address. Assignment has to behave the same way, including
 * dropping old points when the source has none.
 */
#include "core/analyser/rotation_progress.h"

#include <string>

#include <gtest/gtest.h>

namespace marquelle::core::analyser {
namespace {

using geometry::Point2;
using geometry::Point3;
using geometry::Quaternion;
using geometry::Rectangle;

// Builds diagnostics that differ in their number of points alone, so the size is enough to tell
// which set a record holds.
SampleDiagnostics diagnostics(int count) {
  SampleDiagnostics d;
  for (int i = 0; i < count; ++i) d.mPoints.emplace_back(i, 2 * i);
  d.mArea = SampleArea(Rectangle<int>(0, 0, 64, 48));
  return d;
}

TEST(Progress, CompletenessAndFraction) {
  const struct {
    int total, subTotal, done, subDone;
    bool complete;
    double fraction;
    int percent;
  } cases[] = {
      {1, 2, 1, 2, true, 1.0, 100},   {1, 2, 1, 1, false, 1.0, 100},
      {5, 0, 5, 0, true, 1.0, 100},   {5, -1, 5, 3, true, 1.0, 100},
      {0, 0, 0, 0, false, 0.0, 0},    {-1, 0, 0, 0, false, 0.0, 0},
      {3, 2, 1, 0, false, 1.0 / 3, 33}, {3, 2, 2, 0, false, 2.0 / 3, 67},
      {8, 2, 7, 2, false, 0.875, 88}, {200, 2, 1, 0, false, 0.005, 1},
  };
  // The second row has all steps done but one stage missing, so it shows 100 percent and still is
  // not complete. The rows 7 of 8 (87.5) and 1 of 200 (0.5) pin halves to rounding up, to 88 and
  // 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(Progress(c.total, c.subTotal, c.done, c.subDone).toString());
    const Progress progress(c.total, c.subTotal, c.done, c.subDone);
    EXPECT_EQ(c.complete, progress.isComplete());
    EXPECT_DOUBLE_EQ(c.fraction, progress.getFraction());
    // The same counters go through the derived class, which inherits the completeness rule and
    // adds the percentage.
    const RotationProgress rotation(c.total, c.subTotal, c.done, c.subDone);
    EXPECT_EQ(c.complete, rotation.isComplete());
    EXPECT_EQ(c.percent, rotation.getPercentComplete());
  }
}

TEST(Progress, ConstructorsAndText) {
  const Progress none;
  EXPECT_EQ("progress: state 0 0/0 0/0", none.toString());
  Progress two(4, 2);
  EXPECT_EQ(0, two.mStepsDone);
  EXPECT_EQ(0, two.mSubStepsDone);
  two.mState = 5;
  two.mStepsDone = 3;
  two.mSubStepsDone = 1;
  EXPECT_EQ("progress: state 5 3/4 1/2", two.toString());

  const RotationProgress empty;
  // A report built without a rotation has frame number -1, which cannot be mistaken for frame 0.
  EXPECT_EQ(-1, empty.mRotation.mFrameNumber1);
  EXPECT_EQ(nullptr, empty.getSampleDiagnostics());
  EXPECT_EQ(0, empty.mState);
  const RotationProgress pair(9, 2, InterFrameRotation(3, 4));
  EXPECT_EQ(0, pair.mStepsDone);
  EXPECT_EQ(3, pair.mRotation.mFrameNumber1);
  const RotationProgress full(9, 2, 3, 1, InterFrameRotation(5, 6, 0.5));
  EXPECT_EQ(3, full.mStepsDone);
  EXPECT_EQ(1, full.mSubStepsDone);
  // The third argument of this InterFrameRotation constructor lands in the fit.
  EXPECT_EQ(0.5, full.mRotation.mFit);
}

TEST(RotationProgress, TextForm) {
  const Quaternion q(Point3<double>(0, 1, 0), 0.1);
  RotationProgress progress(3, 2, 2, 1, InterFrameRotation(7, 8, q, 3.0, 1.0, 0.1));
  EXPECT_EQ("progress: state 0 2/3 1/2 rotation frames 7 to 8 67% complete " +
                geometry::toString(q),
            progress.toString());
  progress.setSampleDiagnostics(diagnostics(12));
  // The two spaces before 67% are part of the format: one closes the diagnostics part and one
  // opens the percentage. 2 of 3 steps is 66.67, rounded to 67.
  EXPECT_EQ("progress: state 0 2/3 1/2 rotation frames 7 to 8 sample diags: 12 points  67% "
            "complete " +
                geometry::toString(q),
            progress.toString());
}

TEST(RotationProgress, CopiesOwnTheirDiagnostics) {
  RotationProgress source(1, 2, 1, 1, InterFrameRotation(1, 2));
  source.setSampleDiagnostics(diagnostics(5));
  // Kept as an address to compare against; it stays valid while source keeps its diagnostics.
  const SampleDiagnostics* held = source.getSampleDiagnostics();
  {
    RotationProgress copy(source);
    ASSERT_NE(nullptr, copy.getSampleDiagnostics());
    EXPECT_NE(held, copy.getSampleDiagnostics());
    EXPECT_EQ(held->mPoints, copy.getSampleDiagnostics()->mPoints);
    EXPECT_EQ(1, copy.mSubStepsDone);
    // Gives the copy a set of one point just before it is destroyed. If the two records shared
    // storage, the checks after the block would find the source changed or its memory freed.
    copy.setSampleDiagnostics(diagnostics(1));
  }
  // Destroying the copy left the source's diagnostics alone.
  ASSERT_EQ(held, source.getSampleDiagnostics());
  EXPECT_EQ(5u, source.getSampleDiagnostics()->mPoints.size());

  RotationProgress assigned;
  assigned = source;
  ASSERT_NE(nullptr, assigned.getSampleDiagnostics());
  EXPECT_NE(held, assigned.getSampleDiagnostics());
  EXPECT_EQ(5u, assigned.getSampleDiagnostics()->mPoints.size());
  EXPECT_EQ(1, assigned.mTotalSteps);
  EXPECT_EQ(2, assigned.mRotation.mFrameNumber2);

  // Self-assignment changes nothing.
  RotationProgress& alias = assigned;
  const SampleDiagnostics* before = assigned.getSampleDiagnostics();
  assigned = alias;
  // An unchanged address shows that self-assignment returned early and did not replace the
  // diagnostics with an equal copy.
  EXPECT_EQ(before, assigned.getSampleDiagnostics());
  EXPECT_EQ(5u, assigned.getSampleDiagnostics()->mPoints.size());
}

TEST(RotationProgress, AssigningARecordWithoutDiagnosticsDropsTheOldOnes) {
  RotationProgress target(1, 2, 1, 1, InterFrameRotation(1, 2));
  target.setSampleDiagnostics(diagnostics(5));
  const RotationProgress next(1, 2, 1, 1, InterFrameRotation(2, 3));
  target = next;
  // As a copy of the source would be: a later pair shows none of an earlier pair's points.
  EXPECT_EQ(nullptr, target.getSampleDiagnostics());
  // Two records with diagnostics would have different addresses, so this equality holds because
  // both pointers are null.
  EXPECT_EQ(RotationProgress(next).getSampleDiagnostics(), target.getSampleDiagnostics());
  EXPECT_EQ(2, target.mRotation.mFrameNumber1);
}

}  // namespace
}  // namespace marquelle::core::analyser
