/*
 * Checks how the measured rotations between frames of a clip become derived tables and stay
 * consistent when something changes. Measured rotations go in through update(), which splits them
 * into steps between neighbouring clip frames, lays stored adjustments over those steps and chains
 * them into rotations counted from the first frame. The tests read these tables back after
 * adjusting, replacing, renumbering or changing the focal length. A clip is normally set before
 * the update; an empty one is filled from the rotations. Clip sequences hold frame indexes from 0,
 * while rotations carry frame numbers from 1.
 */
#include "core/clip/analysis_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/diagnostics/logger.h"
#include "testing/exception_expectations.h"
#include "testing/stream_capture.h"
#include "testing/geometry_expectations.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using geometry::Point2;
using geometry::Point3;
using geometry::Quaternion;
using sequence::Sequence;
using Rotations = std::vector<InterFrameRotation>;

constexpr double kDegree = M_PI / 180.0;

// The axis need not have unit length: axes such as (0.3, 1, -0.2) are passed, and the tests still
// read back the angle given here.
Quaternion turn(double x, double y, double z, double degrees) {
  return Quaternion(Point3<double>(x, y, z), degrees * kDegree);
}

// A pan mostly about the vertical, so that the fixed focal-length fit takes the pairs' value.
InterFrameRotation pan(int f1, int f2, double degrees, double fit = 1.0, double focal = 2.0) {
  return InterFrameRotation(f1, f2, turn(0.2, 1, 0.1, degrees), focal, 1.0, fit);
}

// The values are frame indexes when the sequence serves as a clip, so {0, 1, 3} stands for the
// frame numbers 1, 2 and 4.
Sequence clipOf(const std::vector<int>& indexes) {
  Sequence s;
  s.insert(indexes);
  return s;
}

// Sets the clip before the update, so that frames without a measured rotation still belong to it.
// The two flags ask for a fixed focal length and for the model to be fitted anew.
AnalysisResults resultsOver(const std::vector<int>& indexes, const Rotations& measured) {
  AnalysisResults results;
  results.reassignFrameNumbers(clipOf(indexes));
  results.update(measured, true, true);
  return results;
}

// Takes the magnitude, because the same turn can be given as a negative angle about the opposite
// axis.
double angleOf(const Quaternion& q) {
  Point3<double> axis;
  double angle = 0;
  q.getAxisAngle(axis, angle, true);
  return std::fabs(angle);
}

// Keeps the order of the list, so comparing the result also checks the sorting, not just which
// pairs are present.
std::vector<std::pair<int, int>> pairsOf(const Rotations& list) {
  std::vector<std::pair<int, int>> pairs;
  for (const InterFrameRotation& r : list) pairs.emplace_back(r.mFrameNumber1, r.mFrameNumber2);
  return pairs;
}

using Pairs = std::vector<std::pair<int, int>>;

// --- Steps -----------------------------------------------------------------------------------

struct SplitCase {
  // One measured rotation and the steps it must split into. The end frames are given as positions
  // in the clip, which differ from frame numbers as soon as frames are dropped.
  const char* name;
  std::vector<int> clip;  // frame indexes
  int from;               // positions of the measured rotation's frames
  int to;
  Pairs steps;
};

// A turn of 9 degrees over three clip positions must give three steps of 3 degrees, however many
// frame numbers lie between its ends.
TEST(AnalysisResultsSteps, aRotationOverSeveralPositionsBecomesEqualStepsWhoseProductIsIt) {
  const SplitCase cases[] = {
      {"contiguous", {0, 1, 2, 3, 4, 5}, 2, 5, {{3, 4}, {4, 5}, {5, 6}}},
      {"frames dropped", {0, 1, 3, 4, 6, 7}, 2, 5, {{4, 5}, {5, 7}, {7, 8}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Sequence clip = clipOf(c.clip);
    // Position to frame index to frame number: in the second case positions 2 and 5 hold the
    // indexes 3 and 7, so the rotation runs from frame 4 to frame 8.
    const int f1 = clip.valueAt(c.from) + 1;
    const int f2 = clip.valueAt(c.to) + 1;
    const Quaternion measured = turn(0.3, 1, -0.2, 9.0);
    const AnalysisResults results =
        resultsOver(c.clip, {InterFrameRotation(f1, f2, measured, 2.0, 1.0, 0.37)});
    const Rotations& steps = results.getStepRotations();
    ASSERT_EQ(c.steps, pairsOf(steps));
    // Starts as the identity, so the product after the loop is that of the steps alone.
    Quaternion product;
    for (const InterFrameRotation& s : steps) {
      // Steps made by splitting get a fit of 1, not the 0.37 of the measured rotation they come
      // from.
      EXPECT_DOUBLE_EQ(1.0, s.mFit);
      EXPECT_NEAR(3.0 * kDegree, angleOf(s.mRotation), 1e-12);
      // The later step multiplies from the left, since it is applied after the turns before it.
      // The other order would only match here because the steps share one axis.
      product = s.mRotation * product;
    }
    testing::expectSameRotation(measured, product, 1e-12);
    // The frame rotations follow the steps: identity first, the measured turn last.
    ASSERT_EQ(4u, results.getFrameRotations().size());
    testing::expectSameRotation(Quaternion(), results.getFrameRotations().front().mRotation, 0);
    testing::expectSameRotation(measured, results.getFrameRotations().back().mRotation, 1e-12);
  }
}

TEST(AnalysisResultsSteps, updateFillsAnEmptyClipFromTheRotationsFrames) {
  AnalysisResults results;
  results.update({pan(1, 2, 2.0), pan(2, 3, 2.0)}, true, true);
  // Frame numbers 1 to 3 become the indexes 0 to 2.
  EXPECT_EQ((std::vector<int>{0, 1, 2}), results.getClipFrameIndexes().values());
  EXPECT_EQ((Pairs{{1, 2}, {2, 3}}), pairsOf(results.getStepRotations()));
  // Each frame rotation is counted from the first frame, which has an entry for itself. Two steps
  // therefore give three entries.
  EXPECT_EQ((Pairs{{1, 1}, {1, 2}, {1, 3}}), pairsOf(results.getFrameRotations()));
}

TEST(AnalysisResultsSteps, anAdjustmentReplacesItsStepAndOneWithoutAStepIsRefused) {
  AnalysisResults results = resultsOver({0, 1, 2, 3}, {pan(1, 2, 2.0), pan(2, 3, 2.0)});
  const InterFrameRotation adjusted(2, 3, turn(1, 0, 0, 1.5), 2.0, 1.0, 0.25);
  // This only stores the adjustment. The steps change in the update that follows, which is also
  // where an adjustment without a step is found out.
  results.setRotationAdjustment(adjusted);
  results.update(results.getInterFrameRotations(), true, true);
  // The tolerance is zero because the adjustment is already at the clip's focal length of 2 and
  // must arrive in the step unaltered.
  testing::expectSameRotation(adjusted.mRotation, results.getStepRotations()[1].mRotation, 0);
  EXPECT_DOUBLE_EQ(0.25, results.getStepRotations()[1].mFit);

  // Frames 3 and 4 are both in the clip, but the measured rotations end at frame 3. It is the
  // missing step that gets the adjustment refused, not a missing frame.
  results.setRotationAdjustment(InterFrameRotation(3, 4, turn(1, 0, 0, 1.0), 2.0, 1.0, 1.0));
  testing::expectThrowsMessage(
      [&] { results.update(results.getInterFrameRotations(), true, true); },
      "analysis results adjusted frame not found");
}

// The clip {0, 1, 3, 4} has the frame numbers 1, 2, 4 and 5. Frame 3 is thus a dropped frame,
// while 4->2 and 2->2 name existing frames and fail on their direction alone.
TEST(AnalysisResultsSteps, framesOutsideTheClipAreNamed) {
  struct Case {
    const char* name;
    Rotations measured;
    std::string message;
  };
  const Case cases[] = {
      {"second frame beyond", {pan(1, 2, 1.0), pan(2, 9, 1.0)},
       "analysis results frame 9 is not in the clip"},
      {"dropped frame", {pan(3, 4, 1.0)}, "analysis results frame 3 is not in the clip"},
      {"backwards", {pan(4, 2, 1.0)}, "analysis results rotation 4->2 does not go forward through the clip"},
      {"same frame", {pan(2, 2, 1.0)}, "analysis results rotation 2->2 does not go forward through the clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisResults results;
    results.reassignFrameNumbers(clipOf({0, 1, 3, 4}));
    testing::expectThrowsMessage([&] { results.update(c.measured, true, true); }, c.message);
  }
}

TEST(AnalysisResultsSteps, noRotationsLeaveNoFrameRotations) {
  AnalysisResults results = resultsOver({0, 1, 2}, {pan(1, 2, 2.0), pan(2, 3, 2.0)});
  ASSERT_EQ(3u, results.getFrameRotations().size());
  // An update without rotations must clear the tables of the one before. The clip still has three
  // frames, yet not even the first keeps a frame rotation.
  results.update({}, true, true);
  EXPECT_TRUE(results.getStepRotations().empty());
  EXPECT_TRUE(results.getFrameRotations().empty());
  std::vector<Quaternion> rotations;
  EXPECT_FALSE(results.collectFrameRotations(rotations));
  // Starts as a real turn, but only the return value says whether a relative rotation was found;
  // the content is not checked after a refusal.
  Quaternion r = turn(1, 0, 0, 5.0);
  EXPECT_FALSE(results.getRelativeRotation(1, 2, r));
}

TEST(AnalysisResultsSteps, mapPointUsesTheFocalLengthsOfBothFrames) {
  AnalysisResults results;
  results.reassignFrameNumbers(clipOf({0, 1, 2}));
  // A zoom of 2 without turning: the variable model gives frame 1 focal length 2, frame 2 4.
  results.update({InterFrameRotation(1, 2, Quaternion(), 4.0, 2.0, 1.0)}, false, true);
  ASSERT_NEAR(2.0, results.getFocalLengthModel().getFocalLength(1), 1e-5);
  ASSERT_NEAR(4.0, results.getFocalLengthModel().getFocalLength(2), 1e-5);
  const Point2<double> p(0.3, -0.2);
  // Without a turn a point only scales by the ratio of the focal lengths: from frame 1 to frame 2
  // by 4 / 2, so (0.3, -0.2) becomes (0.6, -0.4), and back by 2 / 4.
  testing::expectNear(Point2<double>(0.6, -0.4), results.mapPoint(1, 2, p), 1e-5);
  testing::expectNear(Point2<double>(0.15, -0.1), results.mapPoint(2, 1, p), 1e-5);
  // Frame 3 has no frame rotation.
  testing::expectNear(Point2<double>(0, 0), results.mapPoint(1, 3, p), 0);
  // The point (0, 0) is the answer whichever of the two frames lacks its rotation, and it cannot
  // be told apart from a point mapped to the centre.
  testing::expectNear(Point2<double>(0, 0), results.mapPoint(3, 1, p), 0);
}

// --- adjustRotations -------------------------------------------------------------------------

// Four frames, three steps with fits 1, 2 and 1.
AnalysisResults threeSteps() {
  // Each pair of neighbours is measured directly, so a step keeps the fit of its measured
  // rotation. The running shares by fit are then 1/4, 3/4 and 4/4.
  return resultsOver({0, 1, 2, 3},
                     {pan(1, 2, 2.0, 1.0), pan(2, 3, 3.0, 2.0), pan(3, 4, 2.5, 1.0)});
}

// Stretches the chain from frame 1 to frame 4 onto a new end rotation and checks how much of the
// correction each frame on the way takes. With 4 degrees that is 1, 3 and 4 degrees by fit, or
// 4/3, 8/3 and 4 degrees evenly.
TEST(AnalysisResultsAdjust, theCorrectionIsSharedByFitOrEvenly) {
  struct Case {
    const char* name;
    bool weightByFit;
    bool analysed;
    std::vector<double> fractions;
  };
  const Case cases[] = {
      {"by fit, steps", true, false, {0.25, 0.75, 1.0}},
      {"evenly, steps", false, false, {1.0 / 3, 2.0 / 3, 1.0}},
      {"by fit, measured", true, true, {0.25, 0.75, 1.0}},
      {"evenly, measured", false, true, {1.0 / 3, 2.0 / 3, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisResults results = threeSteps();
    // A copy, not a reference: the adjustment rebuilds this table.
    const Rotations before = results.getFrameRotations();
    const Rotations measuredBefore = results.getInterFrameRotations();
    const Quaternion extra = turn(0.5, 0.2, 1, 4.0);
    // The correction multiplies from the left, so it acts after the whole turn from frame 1 to
    // frame 4.
    const Quaternion target = extra * before.back().mRotation;
    ASSERT_TRUE(results.adjustRotations(InterFrameRotation(1, 4, target, 2.0, 1.0, 1.0),
                                        c.weightByFit, c.analysed));
    const Rotations& after = results.getFrameRotations();
    ASSERT_EQ(before.size(), after.size());
    // The run starts at the first frame, so that frame must stay where it was.
    testing::expectSameRotation(before[0].mRotation, after[0].mRotation, 1e-12);
    Point3<double> extraAxis;
    double extraAngle = 0;
    extra.getAxisAngle(extraAxis, extraAngle, true);
    for (std::size_t k = 1; k < after.size(); ++k) {
      SCOPED_TRACE(k);
      // The turn that leads from the old rotation of this frame to the new one. It must lie about
      // the axis of the correction, with only its angle scaled by the fraction.
      const Quaternion change = geometry::relativeRotation(before[k].mRotation, after[k].mRotation);
      testing::expectSameRotation(Quaternion(extraAxis, c.fractions[k - 1] * extraAngle), change,
                                  1e-9);
    }
    testing::expectSameRotation(target, after.back().mRotation, 1e-12);
    // The analysed flag decides where the correction is kept. With it the measured rotations take
    // it and no adjustment is left; without it each step gets an adjustment and the measured
    // rotations stay bit for bit the same.
    if (c.analysed) {
      EXPECT_TRUE(results.getRotationAdjustments().empty());
    } else {
      EXPECT_EQ((Pairs{{1, 2}, {2, 3}, {3, 4}}), pairsOf(results.getRotationAdjustments()));
      ASSERT_EQ(measuredBefore.size(), results.getInterFrameRotations().size());
      for (std::size_t k = 0; k < measuredBefore.size(); ++k) {
        EXPECT_EQ(measuredBefore[k].mRotation, results.getInterFrameRotations()[k].mRotation);
      }
    }
  }
}

// The fits add up to 0, 0 and -4, none of which can serve as a divisor for shares. The correction
// of 3 degrees must then reach the frames as 1, 2 and 3 degrees, although sharing by fit was asked
// for.
TEST(AnalysisResultsAdjust, fitsThatAddUpToNothingOrLessShareTheCorrectionEvenly) {
  const std::vector<double> cases[] = {{0, 0, 0}, {1, -1, 0}, {-1, -2, -1}};
  for (const std::vector<double>& fits : cases) {
    SCOPED_TRACE(::testing::PrintToString(fits));
    AnalysisResults results = resultsOver(
        {0, 1, 2, 3}, {pan(1, 2, 2.0, fits[0]), pan(2, 3, 3.0, fits[1]), pan(3, 4, 2.5, fits[2])});
    const Rotations before = results.getFrameRotations();
    const Quaternion extra = turn(0, 0, 1, 3.0);
    const Quaternion target = extra * before.back().mRotation;
    ASSERT_TRUE(results.adjustRotations(InterFrameRotation(1, 4, target, 2.0, 1.0, 1.0), true,
                                        false));
    const Rotations& after = results.getFrameRotations();
    for (std::size_t k = 1; k < after.size(); ++k) {
      SCOPED_TRACE(k);
      const Quaternion change = geometry::relativeRotation(before[k].mRotation, after[k].mRotation);
      // Dividing by a sum of zero would show up here as a value that is not a number.
      ASSERT_FALSE(std::isnan(change.getS()));
      EXPECT_NEAR(k * 1.0 * kDegree, angleOf(change), 1e-9);
    }
    testing::expectSameRotation(target, after.back().mRotation, 1e-12);
  }
}

TEST(AnalysisResultsAdjust, anAdjustmentOverMeasuredRotationsRemovesTheAdjustmentsOfItsPairs) {
  AnalysisResults results = threeSteps();
  // The pair 2-3 is measured and the analysed flag is off, so this replacement is stored as an
  // adjustment.
  results.replaceInterFrameRotation(InterFrameRotation(2, 3, turn(1, 0, 0, 1.0), 2.0, 1.0, 1.0),
                                    false, false);
  // The clip ends at frame 4, so no step can match this adjustment.
  results.setRotationAdjustment(InterFrameRotation(4, 5, turn(1, 0, 0, 1.0), 2.0, 1.0, 1.0));
  ASSERT_EQ((Pairs{{2, 3}, {4, 5}}), pairsOf(results.getRotationAdjustments()));
  // The adjustment of 4-5 has no step: it stays, and the update that follows refuses it.
  const Quaternion target = turn(0, 1, 0, 12.0);
  testing::expectThrowsMessage(
      [&] {
        results.adjustRotations(InterFrameRotation(1, 4, target, 2.0, 1.0, 1.0), false, true);
      },
      "analysis results adjusted frame not found");
  // The adjustment of 2-3 is gone although the call threw: adjustments inside the run are removed
  // before the update that fails.
  EXPECT_EQ((Pairs{{4, 5}}), pairsOf(results.getRotationAdjustments()));
  // Frame numbers are enough here, as an adjustment is found by its pair.
  results.removeRotationAdjustment(InterFrameRotation(4, 5));
  // Handing back the same list runs the derivation again, which the refused update had not
  // finished. The measured rotations already hold the correction, so the target is reached now.
  results.setInterFrameRotations(results.getInterFrameRotations());
  Quaternion whole;
  ASSERT_TRUE(results.getRelativeRotation(1, 4, whole));
  testing::expectSameRotation(target, whole, 1e-12);
}

TEST(AnalysisResultsAdjust, aRunOfMeasuredRotationsOverSeveralPositionsKeepsItsFrames) {
  // The rotation 1->3 covers two clip positions: the run has two measured entries but three steps.
  AnalysisResults results = resultsOver({0, 1, 2, 3}, {pan(1, 3, 4.0), pan(3, 4, 2.0)});
  const Quaternion target = turn(0, 1, 0.2, 9.0);
  ASSERT_TRUE(results.adjustRotations(InterFrameRotation(1, 4, target, 2.0, 1.0, 1.0), false,
                                      true));
  // The correction goes into the two measured entries as they are. They are not broken up into
  // steps, and the steps are derived from them again.
  EXPECT_EQ((Pairs{{1, 3}, {3, 4}}), pairsOf(results.getInterFrameRotations()));
  EXPECT_EQ((Pairs{{1, 2}, {2, 3}, {3, 4}}), pairsOf(results.getStepRotations()));
  Quaternion whole;
  ASSERT_TRUE(results.getRelativeRotation(1, 4, whole));
  testing::expectSameRotation(target, whole, 1e-12);
}

// A target must run forward, so both a backward and an empty range throw. A forward range that the
// steps cannot match is an ordinary refusal and returns false.
TEST(AnalysisResultsAdjust, badTargetsAreRefused) {
  AnalysisResults results = threeSteps();
  for (const auto& [f1, f2] : Pairs{{4, 3}, {3, 3}}) {
    testing::expectThrowsMessage(
        [&] { results.adjustRotations(InterFrameRotation(f1, f2, Quaternion(), 2, 1, 1), false, false); },
        "invalid frame indices");
  }
  // A run starts at 2 but none ends at 9: nothing changes.
  const Rotations before = results.getFrameRotations();
  EXPECT_FALSE(
      results.adjustRotations(InterFrameRotation(2, 9, turn(1, 0, 0, 5), 2, 1, 1), false, false));
  EXPECT_EQ(pairsOf(before), pairsOf(results.getFrameRotations()));
  EXPECT_TRUE(results.getRotationAdjustments().empty());
}

// The measured rotations end at frame 3, where the target begins, so there is nothing to correct.
// New measured entries are added instead, one for each clip position the target covers, even
// though the analysed flag is off.
TEST(AnalysisResultsAdjust, aTargetThatStartsNoEntryIsDistributedOverTheClipPositions) {
  struct Case {
    const char* name;
    std::vector<int> clip;
    int f1;
    int f2;
    Pairs added;
  };
  const Case cases[] = {
      {"contiguous", {0, 1, 2, 3, 4, 5}, 3, 6, {{3, 4}, {4, 5}, {5, 6}}},
      // Frame number 4 was dropped: the target shares out over positions, not frame numbers.
      {"frame dropped", {0, 1, 2, 4, 5, 6}, 3, 7, {{3, 5}, {5, 6}, {6, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisResults results = resultsOver(c.clip, {pan(1, 2, 2.0), pan(2, 3, 2.0)});
    const Quaternion target = turn(0.1, 1, 0.3, 7.5);
    // This is 1.1 to the power of three, so each of the three entries must zoom by 1.1. Zoom is
    // shared out as a factor, while the turn of 7.5 degrees is shared as 2.5 degrees each.
    const double zoom = 1.331;
    ASSERT_TRUE(results.adjustRotations(InterFrameRotation(c.f1, c.f2, target, 3.0, zoom, 0.4),
                                        false, false));
    Pairs expected{{1, 2}, {2, 3}};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    const Rotations& measured = results.getInterFrameRotations();
    ASSERT_EQ(expected, pairsOf(measured));
    for (int j = 0; j < 3; ++j) {
      // The first two entries are the rotations that were there before; the added ones follow.
      const InterFrameRotation& r = measured[2 + j];
      EXPECT_NEAR(2.5 * kDegree, angleOf(r.mRotation), 1e-12);
      // The fit is copied to each entry, not divided among them.
      EXPECT_DOUBLE_EQ(0.4, r.mFit);
      EXPECT_NEAR(1.1, r.mLens.mZoom, 1e-12);
      EXPECT_NEAR(3.0 / zoom * std::pow(1.1, j), r.mLens.mFocalLength, 1e-12);
    }
    Quaternion whole;
    ASSERT_TRUE(results.getRelativeRotation(c.f1, c.f2, whole));
    // The steps are re-expressed at the clip's focal length; the measured ones hold the target.
    Quaternion product;
    for (int j = 0; j < 3; ++j) product = measured[2 + j].mRotation * product;
    testing::expectSameRotation(target, product, 1e-12);
    // The added entries close the gap up to the last frame, so each pair of neighbours is
    // measured.
    EXPECT_TRUE(results.isComplete());
  }
}

// --- replaceInterFrameRotation ---------------------------------------------------------------

struct ReplaceCase {
  // One call of replaceInterFrameRotation and the lists it must leave. The outcome depends on
  // three things: whether the frames are neighbours, whether the pair is already measured, and the
  // analysed flag.
  const char* name;
  InterFrameRotation rotation;
  bool analysed;
  Pairs measured;     // after
  Pairs adjustments;  // after
  // The measured entry of the rotation's pair holds the rotation itself.
  bool measuredHoldsIt;
};

// A neighbouring pair that is not yet measured is added to the measured list whatever the flag
// says. A measured one is overwritten with the flag, which also drops its adjustment, and gets an
// adjustment without it. A spanning rotation is spread over its pairs, and the unmeasured pair 3-4
// is filled in when 3->5 needs it.
TEST(AnalysisResultsReplace, neighbouringAndSpanningRotationsPresentOrAbsent) {
  const Quaternion q = turn(0.1, 1, 0, 4.0);
  const ReplaceCase cases[] = {
      {"neighbouring present analysed", InterFrameRotation(2, 3, q, 2.5, 1.0, 0.1), true,
       {{1, 2}, {2, 3}, {4, 5}}, {}, true},
      {"neighbouring absent analysed", InterFrameRotation(3, 4, q, 2.5, 1.0, 0.1), true,
       {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {{2, 3}}, true},
      {"neighbouring present", InterFrameRotation(2, 3, q, 2.5, 1.0, 0.1), false,
       {{1, 2}, {2, 3}, {4, 5}}, {{2, 3}}, false},
      {"neighbouring absent", InterFrameRotation(3, 4, q, 2.5, 1.0, 0.1), false,
       {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {{2, 3}}, true},
      {"spanning present analysed", InterFrameRotation(1, 3, q, 2.0, 1.0, 1.0), true,
       {{1, 2}, {2, 3}, {4, 5}}, {}, false},
      {"spanning present", InterFrameRotation(1, 3, q, 2.0, 1.0, 1.0), false,
       {{1, 2}, {2, 3}, {4, 5}}, {{1, 2}, {2, 3}}, false},
      {"spanning absent analysed", InterFrameRotation(3, 5, q, 2.0, 1.0, 1.0), true,
       {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {{2, 3}}, false},
      {"spanning absent", InterFrameRotation(3, 5, q, 2.0, 1.0, 1.0), false,
       {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {{2, 3}}, false},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Five frames, the pair 3-4 not measured, an adjustment on 2-3.
    AnalysisResults results =
        resultsOver({0, 1, 2, 3, 4}, {pan(1, 2, 2.0, 0.5), pan(2, 3, 2.0, 0.5), pan(4, 5, 2.0, 0.5)});
    // Puts the adjustment on 2-3 that the cases below expect to be kept, replaced or removed.
    results.replaceInterFrameRotation(InterFrameRotation(2, 3, turn(0, 1, 0, 2.2), 2.0, 1.0, 0.5),
                                      false, false);
    // Taken after the set-up, so it is the value the model has just before the call under test.
    const double meanBefore = results.getMeanFocalLength();
    ASSERT_TRUE(results.replaceInterFrameRotation(c.rotation, c.analysed, false));
    EXPECT_EQ(c.measured, pairsOf(results.getInterFrameRotations()));
    EXPECT_EQ(c.adjustments, pairsOf(results.getRotationAdjustments()));
    if (c.measuredHoldsIt) {
      for (const InterFrameRotation& r : results.getInterFrameRotations()) {
        // The first frame alone identifies the entry, because no two measured rotations in these
        // cases start at the same frame.
        if (r.mFrameNumber1 != c.rotation.mFrameNumber1) continue;
        EXPECT_EQ(c.rotation.mRotation, r.mRotation);
        EXPECT_DOUBLE_EQ(c.rotation.mLens.mFocalLength, r.mLens.mFocalLength);
        EXPECT_DOUBLE_EQ(c.rotation.mFit, r.mFit);
      }
    }
    // Whatever path it took, the clip now turns by the rotation between its frames.
    Quaternion between;
    if (c.rotation.mFrameNumber2 == c.rotation.mFrameNumber1 + 1 && !c.analysed &&
        !c.measuredHoldsIt) {
      // Replaced step: the model's focal length and the step's former fit.
      InterFrameRotation step(c.rotation.mFrameNumber1, c.rotation.mFrameNumber2);
      ASSERT_TRUE(results.findInterFrameRotation(step));
      // The rotation was given at a focal length of 2.5, but a step has to share the focal length
      // of the model.
      EXPECT_DOUBLE_EQ(meanBefore, step.mLens.mFocalLength);
      EXPECT_DOUBLE_EQ(0.5, step.mFit);
      InterFrameRotation expected = c.rotation;
      // The expected rotation is brought to the model's focal length first, as its turn at 2.5 is
      // not the turn the step holds.
      expected.setFocalLength(meanBefore);
      testing::expectSameRotation(expected.mRotation, step.mRotation, 1e-12);
      EXPECT_EQ(meanBefore, results.getMeanFocalLength());
    } else if (c.measuredHoldsIt && !c.analysed) {
      // A new measured pair without estimation: the model is kept.
      EXPECT_EQ(meanBefore, results.getMeanFocalLength());
    } else if (!c.measuredHoldsIt) {
      // Only the four spanning cases get here. The two neighbouring ones with the analysed flag
      // match no branch, as the loop over the measured entries has already checked them.
      ASSERT_TRUE(results.getRelativeRotation(c.rotation.mFrameNumber1, c.rotation.mFrameNumber2,
                                              between));
      testing::expectSameRotation(c.rotation.mRotation, between, 1e-12);
    }
  }
}

// The replaced turn is not in the measured list, so a fresh derivation from that list alone would
// lose it. It survives because the stored adjustment is applied again.
TEST(AnalysisResultsReplace, aReplacedStepSurvivesTheNextUpdate) {
  AnalysisResults results = threeSteps();
  results.replaceInterFrameRotation(InterFrameRotation(2, 3, turn(0, 1, 0, 4.0), 3.0, 1.0, 0.2),
                                    false, false);
  const Rotations frames = results.getFrameRotations();
  // Passes the measured rotations back unchanged to force the derivation.
  results.setInterFrameRotations(results.getInterFrameRotations());
  ASSERT_EQ(frames.size(), results.getFrameRotations().size());
  for (std::size_t k = 0; k < frames.size(); ++k) {
    testing::expectSameRotation(frames[k].mRotation, results.getFrameRotations()[k].mRotation,
                                1e-12);
  }
}

// Only pairs that are already measured are overwritten. The pair 7-8 lies outside the clip of four
// frames and is passed over without an exception.
TEST(AnalysisResultsReplace, replaceAnalysedRotationsOnlyTouchesMeasuredPairs) {
  AnalysisResults results = threeSteps();
  results.replaceAnalysedRotations({InterFrameRotation(2, 3, turn(0, 1, 0, 6.0), 2.0, 1.0, 0.9),
                                    InterFrameRotation(7, 8, turn(0, 1, 0, 6.0), 2.0, 1.0, 0.9)});
  EXPECT_EQ((Pairs{{1, 2}, {2, 3}, {3, 4}}), pairsOf(results.getInterFrameRotations()));
  const InterFrameRotation& replaced = results.getInterFrameRotations()[1];
  EXPECT_NEAR(6.0 * kDegree, angleOf(replaced.mRotation), 1e-12);
  // The entry keeps its former fit of 2; the 0.9 that came with the new rotation is not taken
  // over.
  EXPECT_DOUBLE_EQ(2.0, replaced.mFit);
}

TEST(AnalysisResultsReplace, severalRotationsInOrderAndTheModelKeepsItsKind) {
  AnalysisResults results;
  results.reassignFrameNumbers(clipOf({0, 1, 2, 3}));
  results.update({pan(1, 2, 2.0)}, false, true);
  ASSERT_FALSE(results.getFocalLengthModel().isFixedFocalLength());
  // The pairs are given in the wrong order on purpose: 3-4 arrives while 2-3 is still missing, and
  // the list must come out sorted by frame.
  results.replaceInterFrameRotations({pan(3, 4, 1.0), pan(2, 3, 1.5)}, true);
  EXPECT_EQ((Pairs{{1, 2}, {2, 3}, {3, 4}}), pairsOf(results.getInterFrameRotations()));
  EXPECT_TRUE(results.isComplete());
  EXPECT_FALSE(results.getFocalLengthModel().isFixedFocalLength());
  // This call takes no flag for the kind of model, so a variable one has to stay variable. The
  // shorter list also takes the step 3-4 away again.
  results.setInterFrameRotations({pan(1, 2, 2.0), pan(2, 3, 2.0)});
  EXPECT_FALSE(results.getFocalLengthModel().isFixedFocalLength());
  EXPECT_EQ((Pairs{{1, 2}, {2, 3}}), pairsOf(results.getStepRotations()));
}

// The lists are compared entry by entry, and the message names the old and the new pair of the
// entry that differs.
TEST(AnalysisResultsReplace, framesThatChangeUnderAReplacementAreNamed) {
  const Rotations before = {InterFrameRotation(1, 1), InterFrameRotation(1, 2),
                            InterFrameRotation(1, 3)};
  EXPECT_NO_THROW(checkSameFrames(before, before));
  Rotations after = before;
  after[2].mFrameNumber2 = 4;
  testing::expectThrowsMessage([&] { checkSameFrames(before, after); },
                               "analysis results frame rotation 1->3 became 1->4");
}

TEST(AnalysisResultsReplace, theDumpLoggerShowsHowEachFrameRotationChanged) {
  AnalysisResults results = threeSteps();
  const InterFrameRotation rotation(2, 3, turn(0, 1, 0, 4.0), 2.0, 1.0, 1.0);
  {
    // The capture lives in its own block, so that standard output is restored before the next
    // capture begins.
    testing::StreamCapture out(std::cout);
    results.replaceInterFrameRotation(rotation, false, false);
    EXPECT_EQ("", out.text());
  }
  diagnostics::Logger* logger = diagnostics::getLogger("core.clip.analysisresults.dump");
  // Sets both the global switch and the level of this logger, and the end of the test resets both.
  // They outlive the test, so output left on would reach later tests in the same process.
  diagnostics::setEnabled(true);
  logger->setLevel(diagnostics::level::Info);
  std::string text;
  {
    testing::StreamCapture out(std::cout);
    results.replaceInterFrameRotation(InterFrameRotation(2, 3, turn(0, 1, 0, 1.0), 2, 1, 1),
                                      false, false);
    text = out.text();
  }
  logger->setLevel(diagnostics::level::Null);
  diagnostics::setEnabled(false);
  std::istringstream lines(text);
  std::vector<std::string> starts;
  // Eight characters cover the frame pair and the start of the quaternion, as in "1->2 : Q". The
  // numbers after them are left unchecked.
  for (std::string line; std::getline(lines, line);) starts.push_back(line.substr(0, 8));
  // One line is expected for each frame rotation, including that of the first frame, although only
  // the step 2-3 was replaced.
  EXPECT_EQ((std::vector<std::string>{"1->1 : Q", "1->2 : Q", "1->3 : Q", "1->4 : Q"}), starts)
      << text;
}

// --- Queries ---------------------------------------------------------------------------------

TEST(AnalysisResultsQueries, analysedFrameCounts) {
  // The count is the number of measured neighbouring pairs plus one: three pairs make 4 of 5
  // frames. With no pairs it is still 1, so clips of one frame or none count as fully analysed,
  // yet they are not complete.
  struct Case {
    const char* name;
    std::vector<int> clip;
    Rotations measured;
    int count;
    int total;
    bool all;
    bool complete;
  };
  const Case cases[] = {
      {"three of four pairs", {0, 1, 2, 3, 4}, {pan(1, 2, 1), pan(2, 3, 1), pan(4, 5, 1)}, 4, 5,
       false, false},
      {"all pairs", {0, 1, 2}, {pan(1, 2, 1), pan(2, 3, 1)}, 3, 3, true, true},
      // A spanning rotation is measured, but not between neighbours.
      {"spanning only", {0, 1, 2}, {pan(1, 3, 1)}, 1, 3, false, false},
      {"one frame", {0}, {}, 1, 1, true, false},
      {"no frames", {}, {}, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisResults results;
    // Without frames the clip is left unset, which gives the total of 0.
    if (!c.clip.empty()) results.reassignFrameNumbers(clipOf(c.clip));
    results.update(c.measured, true, true);
    // Starts at a value that no case expects, so a count that is not written shows up.
    int count = -1;
    int total = -1;
    EXPECT_EQ(c.all, results.countAnalysedFrames(count, total));
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(c.total, total);
    EXPECT_EQ(c.complete, results.isComplete());
  }
}

TEST(AnalysisResultsQueries, stepLookups) {
  const AnalysisResults results =
      resultsOver({0, 1, 2, 3, 4}, {pan(1, 2, 1), pan(2, 3, 2), pan(4, 5, 3)});
  Rotations collected;
  // Here the sequence holds frame numbers, each the first frame of a wanted step. Frame 3 starts
  // no step, and collecting ends there: 4-5 exists but is not in the result.
  EXPECT_FALSE(results.collectStepRotations(clipOf({1, 2, 3, 4}), collected));
  EXPECT_EQ((Pairs{{1, 2}, {2, 3}}), pairsOf(collected));
  collected.clear();
  EXPECT_TRUE(results.collectStepRotations(clipOf({1, 4}), collected));
  EXPECT_EQ((Pairs{{1, 2}, {4, 5}}), pairsOf(collected));

  // An empty request is answered with false, not taken as trivially fulfilled.
  EXPECT_FALSE(results.hasStepRotations({}));
  EXPECT_TRUE(results.hasStepRotations({InterFrameRotation(2, 3), InterFrameRotation(4, 5)}));
  EXPECT_FALSE(results.hasStepRotations({InterFrameRotation(2, 3), InterFrameRotation(3, 4)}));

  // The frame numbers are the question and the same object receives the answer.
  InterFrameRotation found(2, 3);
  ASSERT_TRUE(results.findInterFrameRotation(found));
  EXPECT_NEAR(2.0 * kDegree, angleOf(found.mRotation), 1e-12);
  InterFrameRotation missing(3, 4);
  EXPECT_FALSE(results.findInterFrameRotation(missing));
  // A fit of -1 marks a rotation that was not found.
  EXPECT_EQ(-1.0, missing.mFit);
}

TEST(AnalysisResultsQueries, textForms) {
  AnalysisResults results = resultsOver({0, 1, 2}, {pan(1, 2, 1), pan(2, 3, 1)});
  EXPECT_EQ("", results.getFailuresText());
  results.addFailure(1, 2, "a");
  // Failures are not checked against the clip: frames 5 and 6 are accepted though it has only
  // three.
  results.addFailure(5, 6, "b");
  EXPECT_EQ("[1-2] a\n[5-6] b\n", results.getFailuresText());
  std::ostringstream ifrs;
  results.printInterFrameRotations(ifrs);
  // Only the second frame number of each rotation is printed, so 1->2 and 2->3 appear as 2 and 3.
  EXPECT_EQ("IFRs[2 3 ]", ifrs.str());
  std::ostringstream frames;
  results.printFrameRotations(frames);
  const std::string text = frames.str();
  // Four line breaks are expected in total for the three frame rotations.
  EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n') - 1) << text;
  EXPECT_EQ(0u, text.find("IR[ ")) << text;
  EXPECT_NE(std::string::npos, text.find("\nmean FL: 2\n")) << text;
}

// --- Renumbering, focal length, rolling shutter ----------------------------------------------

TEST(AnalysisResultsRenumber, ontoAnotherSequence) {
  // The rotation 2->4 skips a position, so renumbering is tested on a measured list that differs
  // from the list of steps.
  AnalysisResults results = resultsOver({0, 1, 2, 3, 4}, {pan(1, 2, 1), pan(2, 4, 2), pan(4, 5, 1)});
  results.setRotationAdjustment(InterFrameRotation(4, 5, turn(0, 1, 0, 2), 2, 1, 1));
  results.update(results.getInterFrameRotations(), true, true);
  ASSERT_TRUE(results.createRollingShutterRotations(1.5, 0.5, false, 4));
  results.addFailure(2, 3, "dark");

  // Frames are matched by position, which needs sequences of equal length; here 4 positions meet
  // 5.
  testing::expectThrowsMessage([&] { results.reassignFrameNumbers(clipOf({0, 1, 2, 3})); },
                               "Cannot reassign frame numbers to a sequence of different length");

  const AnalysisResults copy = results;
  // Renumbering onto the same sequence must leave the pairs as they were.
  results.reassignFrameNumbers(clipOf({0, 1, 2, 3, 4}));
  EXPECT_EQ(pairsOf(copy.getFrameRotations()), pairsOf(results.getFrameRotations()));

  results.reassignFrameNumbers(clipOf({10, 11, 12, 13, 14}));
  EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14}), results.getClipFrameIndexes().values());
  // Each frame keeps its position and takes the number found there in the new clip: frame 4 is at
  // position 3, which now holds index 13, and so becomes frame 14.
  EXPECT_EQ((Pairs{{11, 12}, {12, 14}, {14, 15}}), pairsOf(results.getInterFrameRotations()));
  EXPECT_EQ((Pairs{{11, 12}, {12, 13}, {13, 14}, {14, 15}}), pairsOf(results.getStepRotations()));
  EXPECT_EQ((Pairs{{11, 11}, {11, 12}, {11, 13}, {11, 14}, {11, 15}}),
            pairsOf(results.getFrameRotations()));
  EXPECT_EQ((Pairs{{14, 15}}), pairsOf(results.getRotationAdjustments()));
  std::vector<int> keys;
  for (const auto& entry : results.getRollingShutterRotations()) keys.push_back(entry.first);
  // The frame numbers are the keys of this table, so its entries have to move to new keys.
  EXPECT_EQ((std::vector<int>{11, 12, 13, 14, 15}), keys);
  ASSERT_EQ(1u, results.getFailures().size());
  // Failure reports are the exception: they keep the frame numbers they were added with.
  EXPECT_EQ(2, results.getFailures()[0].mFrameNumber1);
  EXPECT_EQ(3, results.getFailures()[0].mFrameNumber2);
  // The renumbered results still derive the same lists.
  const Rotations frames = results.getFrameRotations();
  results.setInterFrameRotations(results.getInterFrameRotations());
  EXPECT_EQ(pairsOf(frames), pairsOf(results.getFrameRotations()));
}

TEST(AnalysisResultsRenumber, aFrameOutsideTheClipIsNamedAndNothingChanges) {
  AnalysisResults results = resultsOver({0, 1, 2}, {pan(1, 2, 1), pan(2, 3, 1)});
  // A refused update keeps the rotations it was given (it throws part-way).
  testing::expectThrowsMessage([&] { results.update({pan(1, 2, 1), pan(2, 9, 1)}, true, true); },
                               "analysis results frame 9 is not in the clip");
  // The tables may be only partly built after the refused update, so they are compared with this
  // snapshot and not with a fixed list.
  const Pairs steps = pairsOf(results.getStepRotations());
  testing::expectThrowsMessage([&] { results.reassignFrameNumbers(clipOf({5, 6, 7})); },
                               "analysis results frame 9 is not in the clip");
  // The clip, the measured rotations and the steps are all as before, so the frames must be looked
  // up before anything is overwritten.
  EXPECT_EQ((std::vector<int>{0, 1, 2}), results.getClipFrameIndexes().values());
  EXPECT_EQ((Pairs{{1, 2}, {2, 9}}), pairsOf(results.getInterFrameRotations()));
  EXPECT_EQ(steps, pairsOf(results.getStepRotations()));
}

// Measured rotations record what was seen and keep their own focal length. The tables derived from
// the model, and the adjustments laid over the steps, follow the new value.
TEST(AnalysisResultsRenumber, setMeanFocalLengthChangesStepsAndAdjustmentsOnly) {
  AnalysisResults results = threeSteps();
  results.replaceInterFrameRotation(InterFrameRotation(2, 3, turn(0, 1, 0, 3.0), 2.0, 1.0, 1.0),
                                    false, false);
  const Rotations measured = results.getInterFrameRotations();
  const double stepAngle = angleOf(results.getStepRotations()[0].mRotation);
  results.setMeanFocalLength(4.0);
  EXPECT_DOUBLE_EQ(4.0, results.getMeanFocalLength());
  for (std::size_t k = 0; k < measured.size(); ++k) {
    EXPECT_EQ(measured[k].mRotation, results.getInterFrameRotations()[k].mRotation);
    EXPECT_EQ(measured[k].mLens, results.getInterFrameRotations()[k].mLens);
  }
  for (const InterFrameRotation& s : results.getStepRotations()) {
    EXPECT_DOUBLE_EQ(4.0, s.mLens.mFocalLength);
  }
  EXPECT_DOUBLE_EQ(4.0, results.getRotationAdjustments()[0].mLens.mFocalLength);
  // Starts at 1, leaving out the entry of the first frame.
  for (std::size_t k = 1; k < results.getFrameRotations().size(); ++k) {
    EXPECT_DOUBLE_EQ(4.0, results.getFrameRotations()[k].mLens.mFocalLength);
  }
  // A pan seen at twice the focal length is a smaller turn.
  EXPECT_LT(angleOf(results.getStepRotations()[0].mRotation), 0.75 * stepAngle);
}

TEST(AnalysisResultsRollingShutter, modelsOnEveryStepsFrames) {
  AnalysisResults results = resultsOver({0, 1, 2, 3}, {pan(1, 2, 2), pan(2, 4, 4)});
  // A slice count of 0 asks for the default, which the loop below finds to be 8.
  ASSERT_TRUE(results.createRollingShutterRotations(1.5, 0.5, false, 0));
  std::vector<int> keys;
  for (const auto& entry : results.getRollingShutterRotations()) {
    keys.push_back(entry.first);
    EXPECT_EQ(8, entry.second.getSliceCount());
  }
  // Frame 3 lies inside the measured rotation 2->4 and still gets a model, because the models are
  // built from the steps.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), keys);
  EXPECT_TRUE(results.hasRollingShutterRotation(3));
  EXPECT_FALSE(results.hasRollingShutterRotation(5));
  // The getter throws for a frame without a model, so callers that are unsure have to ask
  // hasRollingShutterRotation first.
  testing::expectThrowsMessage([&] { results.getRollingShutterRotation(5); },
                               "no rolling shutter rotation for frame");

  // Entries exist: without replace nothing changes, with replace the count is the new one.
  EXPECT_FALSE(results.createRollingShutterRotations(1.5, 0.5, false, 3));
  EXPECT_EQ(8, results.getRollingShutterRotation(1).getSliceCount());
  EXPECT_TRUE(results.createRollingShutterRotations(1.5, 0.5, true, 3));
  EXPECT_EQ(3, results.getRollingShutterRotation(4).getSliceCount());

  AnalysisResults empty;
  // Without steps there is nothing to build from, and the replace flag does not change that.
  EXPECT_FALSE(empty.createRollingShutterRotations(1.5, 0.5, true, 4));
  EXPECT_TRUE(empty.getRollingShutterRotations().empty());
}

TEST(AnalysisResultsRollingShutter, correctPointMovesOnlyFramesWithAModel) {
  AnalysisResults results = resultsOver({0, 1, 2}, {pan(1, 2, 6), pan(2, 3, 6)});
  ASSERT_TRUE(results.createRollingShutterRotations(1.5, 1.0, false, 4));
  const Point2<double> p(0.4, -0.5);
  const double f = results.getFocalLengthModel().getFocalLength(2);
  // Repeats the correction by hand: the point becomes a ray at the frame's focal length, is turned
  // by the rotation of its own row and is projected back by dividing by the depth.
  const Point3<double> seen = results.getRollingShutterRotation(2).getRowRotation(p.mY).rotate(
      Point3<double>(0.4, -0.5, f));
  const Point2<double> moved(f * seen.mX / seen.mZ, f * seen.mY / seen.mZ);
  testing::expectNear(moved, results.correctPoint(2, p), 1e-15);
  // Makes sure the model really moves the point. With a rotation close to none, the comparison
  // above would hold even if no correction took place.
  EXPECT_GT(std::fabs(moved.mX - p.mX), 1e-3);
  // Frame 7 has no model, so the point comes back exactly as it went in, without an exception.
  testing::expectNear(p, results.correctPoint(7, p), 0);
  results.clearRollingShutterRotations();
  // Frame 2 was corrected a moment ago; once the models are cleared it is treated like a frame
  // that never had one.
  testing::expectNear(p, results.correctPoint(2, p), 0);
}

}  // namespace
}  // namespace marquelle::core::clip
