/*
 * Checks the flow estimate on two rendered frames of a clip that turns by 2 degrees. The first
 * test drives the analyser directly, from raw flow to fitted rotation and progress count. The
 * second runs the pair analysis with and without the preliminary flow and compares the results.
 */
#include "core/analyser/flow_analyser.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/analyser/frame_pair_analysis.h"
#include "testing/nodal_frames.h"

namespace marquelle::core::analyser {
namespace {

constexpr double kDegree = M_PI / 180.0;

testing::NodalClipSpec panClip() {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      160, 120, 2, testing::NodalPose{0.2, 0.05, 0.0, testing::focalLengthForFieldOfView(53)},
      2.0 * kDegree, 0.0, 0.0);
  spec.supersampling = 1;
  return spec;
}

TEST(FlowAnalyser, FlowFollowsThePanAndItsFitBeatsTheStart) {
  const testing::NodalClipSpec spec = panClip();
  const auto previous = testing::renderPlanarFrame(spec, 0);
  const auto current = testing::renderPlanarFrame(spec, 1);
  ToolSet tools;
  tools.mFlowAnalyserSectionSize = 32;
  int reports = 0;
  int lastCount = 0;
  const ProgressCallback progress = [&](RotationProgress r) {
    ++reports;
    lastCount = r.mStepsDone;
  };
  const auto flow = makeFlowAnalyser(tools, previous.view(), 1.0, &progress);

  // A frame against itself has to give no displacement, which shows up any offset in the
  // correlation before real motion is measured.
  flow->computeFlow(previous.view());
  ASSERT_FALSE(flow->getFlowVectors().empty());
  for (const FlowVector& v : flow->getFlowVectors()) {
    EXPECT_NEAR(0.0, v.mDX, 1e-6) << v;
    EXPECT_NEAR(0.0, v.mDY, 1e-6) << v;
  }

  // The truth moves the centre pixel by qx − px; the measured flow has the same sign in frame
  // units (x grows to the left).
  double px = 79.5;
  // Pixels count from 0, so the middle of 120 rows is 59.5.
  double py = 59.5;
  double qx;
  double qy;
  ASSERT_TRUE(testing::mapPixel(spec, 0, 1, px, py, qx, qy));
  flow->computeFlow(current.view());
  ASSERT_GE(flow->getFlowVectors().size(), 4u);
  for (const FlowVector& v : flow->getFlowVectors()) {
    // A shift of 5 pixels would give an mDX of about 1.45 * -2 / 160 * 5 = -0.09, and -5 * -0.09
    // is above 0.
    EXPECT_GT(-(qx - px) * v.mDX, 0.0) << v;
  }

  const std::vector<Parameters> starts = makeFlowStartCandidates(std::log(spec.poses[0].focalLength));
  ASSERT_EQ(7u, starts.size());
  const float startCost = flow->cost(starts[0]);
  Parameters result;
  const float best = flow->analyse(current.view(), starts, result);
  EXPECT_LT(best, startCost);
  EXPECT_GT(geometry::FrameRotation(result).getAngle(), 0.5 * kDegree);
  // Every evaluation reports, counting them.
  EXPECT_GT(reports, 7);
  // The direct cost call above counts as well; the numbers agree only while nothing resets the
  // counter between calls.
  EXPECT_EQ(reports, lastCount);

  Parameters untouched;
  // 0.125 is exact in binary, so the equality test below is exact too.
  untouched.mTheta = 0.125;
  EXPECT_EQ(FLT_MAX, flow->analyse(current.view(), {}, untouched));
  EXPECT_EQ(0.125, untouched.mTheta);
}

TEST(FlowAnalyser, PreliminaryFlowKeepsThePairAccurate) {
  const testing::NodalClipSpec spec = panClip();
  const auto previous = testing::renderPlanarFrame(spec, 0);
  const auto current = testing::renderPlanarFrame(spec, 1);
  const SampleArea area(geometry::Rectangle<int>(0, 0, spec.width, spec.height));
  ToolSet tools;
  tools.mFlowAnalyserSectionSize = 32;
  const InterFrameRotation plain =
      analyseFrameViews(1, 2, 1.0, previous.view(), current.view(), tools, area);
  tools.mPreliminaryFlowAnalysis = true;
  const InterFrameRotation withFlow =
      analyseFrameViews(1, 2, 1.0, previous.view(), current.view(), tools, area);
  geometry::Point3<double> axis;
  double plainAngle = 0.0;
  double flowAngle = 0.0;
  // An axis and angle with both signs flipped describe the same turn, so the checks below compare
  // absolute angles.
  plain.mRotation.getAxisAngle(axis, plainAngle, true);
  withFlow.mRotation.getAxisAngle(axis, flowAngle, true);
  EXPECT_NEAR(2.0, std::fabs(flowAngle) / kDegree, 0.3);
  EXPECT_NEAR(std::fabs(plainAngle), std::fabs(flowAngle), 0.05 * kDegree);
  // A plain fit of 0.020 allows 0.021 with the flow.
  EXPECT_LE(withFlow.mFit, plain.mFit * 1.05);
}

}  // namespace
}  // namespace marquelle::core::analyser
