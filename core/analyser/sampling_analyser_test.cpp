/*
 * Tests the sampling cost, the rotation analyser's parameter handling, the choice among start
 * records and the interleaved frame copy. The cost tests work on small rendered frames: a steady
 * view, the same view after a slight turn, and altered or cropped copies of them. Expected costs
 * are either worked out from the number of samples or summed again sample by sample. Where two
 * ways of computing must agree to the last bit the comparison is exact, which holds only while
 * both do the same float operations in the same order.
 */
#include "core/analyser/sampling_analyser.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/analyser/sample_point_distribution.h"
#include "core/geometry/quaternion.h"
#include "testing/exception_expectations.h"
#include "testing/nodal_frames.h"

namespace marquelle::core::analyser {
namespace {

using geometry::FrameRotationCoeffs;
using geometry::Point3;
using geometry::Quaternion;
using image::Image;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

Image<float, 3> nodalFrame() {
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      kWidth, kHeight, 1, testing::NodalPose{0.3, 0.1, 0.0, 2.0}, 0.0, 0.0, 0.0);
  spec.supersampling = 1;
  return testing::renderPlanarFrame(spec, 0);
}

// The frame after nodalFrame's when the camera turns a little about every axis.
Image<float, 3> turnedFrame() {
  // The starting pose is the one in nodalFrame, so the two frames differ only by the turn of one
  // frame step.
  testing::NodalClipSpec spec = testing::makeSteadyClip(
      kWidth, kHeight, 2, testing::NodalPose{0.3, 0.1, 0.0, 2.0}, 0.02, 0.01, 0.005);
  spec.supersampling = 1;
  return testing::renderPlanarFrame(spec, 1);
}

SampleArea wholeFrame() { return SampleArea(geometry::Rectangle<int>(0, 0, kWidth, kHeight)); }

// A single grid strategy in place of the tool set's own mix. The half-matched test depends on this
// grid leaving an even number of valid samples in its cropped frame.
SamplePointDistributor gridDistributor() {
  return makeSingleStrategyDistributor(SamplePointStrategy(SamplePointStrategy::kGrid, 300.0, 8));
}

TEST(RotationAnalyser, PointStepsAndLimitsFollowTheStrategy) {
  const Image<float, 3> frame(kWidth, kHeight);
  const ToolSet tools;
  RotationAnalyser analyser(frame.view(), tools.mRotationAnalyserStrategy, 1.0);
  EXPECT_EQ(4, analyser.getParameterCount());
  // The strategy itself holds 10000 iterations and a tolerance of 1e-9, as the selection test
  // below shows; the analyser is expected to give 4/3 of the first, cut to a whole number, and 3/4
  // of the second.
  EXPECT_EQ(13333, analyser.getIterationLimit());
  // The detour through float is needed for an exact comparison: 0.75e-9 as a double differs from
  // its float rounding.
  EXPECT_EQ(static_cast<double>(static_cast<float>(0.75e-9)), analyser.getTolerance());
  const std::vector<double> steps = analyser.getSteps();
  ASSERT_EQ(4u, steps.size());
  EXPECT_NEAR(24.0 * M_PI / 180, steps[0], 1e-7);
  EXPECT_NEAR(24.0 * M_PI / 180, steps[1], 1e-7);
  EXPECT_NEAR(48.0 * M_PI / 180, steps[2], 1e-7);
  EXPECT_NEAR(0.048, steps[3], 1e-8);

  // getStrategy returns a reference, so the change takes effect at once. Trading focal length for
  // zoom keeps the count at four, but the last step goes from 0.048 to 120.
  analyser.getStrategy().mIncludeZoom = true;
  analyser.getStrategy().mIncludeFocalLength = false;
  EXPECT_EQ(4, analyser.getParameterCount());
  EXPECT_NEAR(120.0, analyser.getSteps()[3], 1e-9);

  // A point and back gives the record, the terms left out coming from the start record.
  Parameters start(FrameRotationCoeffs(geometry::SphericalAngles(0.4, -0.2), 0.05, 1.5, 1.02));
  Image<float, 3> other(kWidth, kHeight);
  analyser.setObjective([](const Parameters& p) { return static_cast<float>(p.mTheta); });
  Parameters result;
  analyser.analyse(other.view(), start, result);
  // Exact, because the focal-length term is no longer searched and is carried over from start
  // unchanged.
  EXPECT_EQ(1.5, result.mLogLambda);
  const Parameters back = analyser.toParameters(analyser.toPoint(start));
  EXPECT_NEAR(start.mAxis.mX, back.mAxis.mX, 1e-6);
  EXPECT_NEAR(start.mAxis.mY, back.mAxis.mY, 1e-6);
  EXPECT_NEAR(start.mTheta, back.mTheta, 1e-7);
  EXPECT_NEAR(1.02, back.mZoomFactor, 1e-6);

  // A fresh analyser on which setObjective was never called, so analyse has nothing to minimise
  // and must throw.
  RotationAnalyser unbound(frame.view(), tools.mRotationAnalyserStrategy, 1.0);
  testing::expectThrowsMessage([&] { unbound.analyse(frame.view(), start, result); },
                               "no cost function in analyser");
}

TEST(SamplingAnalyser, OutOfFrameCostAndFocalLengthPenalties) {
  const Image<float, 3> frame = nodalFrame();
  const ToolSet tools;
  SamplingAnalyser analyser(frame.view(), 1.0, gridDistributor(), wholeFrame(),
                            tools.mSamplingStrategy, tools.mRotationAnalyserStrategy, nullptr);
  const double n = static_cast<double>(analyser.getSamples().size());
  ASSERT_GT(n, 100);
  const double e = FrameRotationCoeffs::getDefaultLogLambda();
  // Half a turn about the vertical axis puts every sample behind the camera.
  const Quaternion halfTurn(Point3<double>(0, 1, 0), M_PI);
  struct Case {
    double logLambda;
    double expected;
  };
  // The default term adds nothing, which leaves n. At -1 the penalty adds another n. At ln 200 the
  // limit is ln 100, since the axis is vertical, and the factor is ln 200 - ln 100 + 1 = ln 2 + 1,
  // about 1.69.
  for (const Case c : {Case{e, n}, Case{-1.0, 2 * n}, Case{std::log(200.0), n * (std::log(2.0) + 1)}}) {
    const Parameters p(FrameRotationCoeffs(halfTurn, c.logLambda, 1.0));
    EXPECT_NEAR(c.expected, analyser.cost(frame.view(), p), 1e-3 * n) << c.logLambda;
  }
  // About the optical axis the limit is 3.
  const Parameters roll(FrameRotationCoeffs(Point3<double>(0, 0, 1), 0.0, 3.5, 1.0));
  const Parameters same(FrameRotationCoeffs(Point3<double>(0, 0, 1), 0.0, e, 1.0));
  const float base = analyser.cost(frame.view(), same);
  EXPECT_NEAR(base * 1.5, analyser.cost(frame.view(), roll), 1e-4 + 1e-5 * base);
  // Unturned, every sample matches itself exactly.
  EXPECT_EQ(0.0f, base);
}

TEST(SamplingAnalyser, HalfMatchedUsesTheMeanFormJustBelowThePenaltyForm) {
  const Image<float, 3> previous = nodalFrame();
  const ToolSet tools;
  SamplingAnalyser analyser(previous.view(), 1.0, gridDistributor(), wholeFrame(),
                            tools.mSamplingStrategy, tools.mRotationAnalyserStrategy, nullptr);
  // The current frame is the left part of a copy: samples to its right are missing.
  const int currentWidth = 100;
  std::vector<geometry::Point2<int>> inside;
  for (const Sample& s : analyser.getSamples()) {
    const auto pixel = analyser.getTransform().toPixel(s.mPosition);
    // Only samples left of the last column of the cropped frame, x below 99, are counted as valid.
    // Samples come from whole pixels, so lround recovers the index from the small error of the
    // trip through frame coordinates.
    if (pixel.mX < currentWidth - 1) inside.emplace_back(std::lround(pixel.mX), std::lround(pixel.mY));
  }
  const int total = static_cast<int>(analyser.getSamples().size());
  const int valid = static_cast<int>(inside.size());
  const int missing = total - valid;
  ASSERT_GT(missing, 0);
  // Enough valid samples for the 30 percent test to pass, so that the share of matches alone
  // decides which form is used.
  ASSERT_GE(valid, total * 3 / 10);
  const int half = valid / 2;
  // An odd count could not be split into exactly half matched, which is the boundary under test.
  ASSERT_EQ(0, valid % 2) << "the grid should give an even count";
  // With 40 valid samples, changing 20 leaves 20 / 40 = 0.5 matched and the mean form applies;
  // changing 21 leaves 19 / 40 = 0.475 and the penalty form applies.
  for (const int changed : {half, half + 1}) {
    // A new copy in each round, so the changes of the first do not carry over into the second.
    Image<float, 3> copy(previous.view());
    // A change of 0.25 in one channel is a colour distance of 0.25, too far to count as a match;
    // untouched samples keep a distance of 0.
    for (int i = 0; i < changed; ++i) copy.view().at(inside[i].mX, inside[i].mY)[0] += 0.25f;
    const auto current = copy.view().subView(0, 0, currentWidth, kHeight);
    const float sum = 0.25f * changed;
    // The penalty form is written as missing + sum because the out-of-frame value is 1 in this
    // strategy.
    const double expected = changed == half ? sum + sum * missing / double(valid) : missing + sum;
    EXPECT_NEAR(expected, analyser.cost(current, Parameters()), 1e-3) << changed;
  }
}

TEST(SamplingAnalyser, ReportsEveryHundredthEvaluationAndCoarseSelectionRestores) {
  const Image<float, 3> frame = nodalFrame();
  ToolSet tools;
  std::vector<RotationProgress> reports;
  // Declared before the analyser, which keeps only a pointer to it and may call it at each
  // evaluation.
  const ProgressCallback progress = [&reports](RotationProgress r) { reports.push_back(r); };
  SamplingAnalyser analyser(frame.view(), 1.0, gridDistributor(), wholeFrame(),
                            tools.mSamplingStrategy, tools.mRotationAnalyserStrategy, &progress);
  for (int i = 0; i < 250; ++i) analyser.cost(frame.view(), Parameters());
  // Evaluations 0, 100 and 200 report.
  ASSERT_EQ(3u, reports.size());
  for (const auto& r : reports) EXPECT_EQ(-1, r.mTotalSteps);

  double best = 0.0;
  const std::vector<Parameters> candidates = makeRotationCandidates();
  const Parameters chosen = selectBestCandidate(analyser, frame.view(), candidates, best);
  // The frame is compared with itself, so the best record should be close to no turn at all, with
  // a cost near zero.
  EXPECT_LT(best, 1.0);
  EXPECT_NEAR(0.0, geometry::FrameRotation(chosen).getAngle(), 1e-3);
  EXPECT_TRUE(analyser.getRotationAnalyser().getStrategy().mIncludeFocalLength);
  // The coarse selection works with 1000 iterations and a tolerance of 1e-4; seeing 10000 and 1e-9
  // again shows that the saved strategy was put back.
  EXPECT_EQ(10000, analyser.getRotationAnalyser().getStrategy().mMinimisationIterationLimit);
  EXPECT_EQ(1e-9, analyser.getRotationAnalyser().getStrategy().mMinimisationConvergenceTolerance);
  // The start records are minimised with the rotation terms alone.
  EXPECT_EQ(candidates[0].mLogLambda == chosen.mLogLambda ||
                FrameRotationCoeffs::getDefaultLogLambda() == chosen.mLogLambda,
            true);

  double none = 0.0;
  // With no candidates the loop never runs: the default record comes back and the initial 0.0 is
  // overwritten with FLT_MAX.
  EXPECT_EQ(Parameters().mAxis, selectBestCandidate(analyser, frame.view(), {}, none).mAxis);
  EXPECT_EQ(static_cast<double>(FLT_MAX), none);
}

// The cost read from a lent interleaved copy of the current frame is the cost read from its
// planes, to the last bit, for turns that keep the samples inside, send them over the edge cells
// and out of the frame; a copy of another view, or any method but bilinear, leaves the planes
// read.
// The cost maps every sample first and reads the pixels afterwards; written out the plain way,
// one sample after the other, the sum is the same to the last bit, with and without the
// interleaved copy, for turns that keep every sample in the frame and for turns that carry some
// out of it.
TEST(SamplingAnalyser, CostIsThePlainSumOverTheSamples) {
  const Image<float, 3> previous = nodalFrame();
  const Image<float, 3> current = turnedFrame();
  const ToolSet tools;
  // Uses the tool set's own distributor and not the grid, so the points are those its settings ask
  // for.
  SamplingAnalyser analyser(previous.view(), 1.0, makeSamplerDistributor(tools), wholeFrame(),
                            tools.mSamplingStrategy, tools.mRotationAnalyserStrategy, nullptr);
  const InterleavedFrame copy(current.view());
  // The turns grow from none to one that is large enough to push samples out of the frame, which
  // the last check of the loop confirms for -0.2.
  for (const double pan : {0.0, 0.01, 0.03, -0.2}) {
    SCOPED_TRACE(pan);
    // A focal-length term of 1.0 lies between zero and both limits, so no focal-length penalty
    // applies and the plain sum can leave it out.
    const Parameters parameters(
        FrameRotationCoeffs(geometry::SphericalAngles(M_PI / 2, 0.0), pan, 1.0, 1.0));
    const geometry::FrameRotation rotation(parameters);
    int valid = 0;
    int matched = 0;
    float sum = 0.0f;
    // Float addition depends on order, so this loop has to visit the samples in the same order as
    // the cost does.
    for (const Sample& sample : analyser.getSamples()) {
      geometry::Point2<double> position;
      image::Pixel<float, 3> colour;
      if (!analyser.getTransform().mapPoint(sample.mPosition, rotation, position) ||
          !tools.mSamplingStrategy.sample(current.view(), position, colour))
        continue;
      const float dr = colour[0] - sample.mColour[0];
      const float dg = colour[1] - sample.mColour[1];
      const float db = colour[2] - sample.mColour[2];
      // std::sqrt and the SSE instruction both round correctly, so the roots are identical and the
      // exact comparison below can hold.
      const float d = std::sqrt(dr * dr + dg * dg + db * db);
      sum += d;
      ++valid;
      if (d < static_cast<float>(tools.mSamplingStrategy.mMatchThreshold)) ++matched;
    }
    const int total = static_cast<int>(analyser.getSamples().size());
    const int missing = total - valid;
    ASSERT_GT(valid, 0);
    // The mean form, or the penalty form where the frames cannot be compared.
    const bool comparable = valid >= static_cast<int>(std::floor(0.3 * total)) &&
                            static_cast<double>(matched) / valid >= 0.5;
    // The operations are grouped as in the cost function; a different grouping could change the
    // last bit.
    const float plain =
        comparable ? sum + sum * static_cast<float>(missing) / static_cast<float>(valid)
                   : static_cast<float>(tools.mSamplingStrategy.mOutOfFrameValue) *
                             static_cast<float>(missing) +
                         sum;
    analyser.lendCurrentCopy(nullptr);
    EXPECT_EQ(plain, analyser.cost(current.view(), parameters));
    analyser.lendCurrentCopy(&copy);
    EXPECT_EQ(plain, analyser.cost(current.view(), parameters));
    analyser.lendCurrentCopy(nullptr);
    if (pan == -0.2) {
      EXPECT_GT(missing, 0);
    }
  }
}

TEST(SamplingAnalyser, LentCurrentCopyGivesTheSameCostBitForBit) {
  const Image<float, 3> previous = nodalFrame();
  const Image<float, 3> current = turnedFrame();
  const ToolSet tools;
  SamplingAnalyser analyser(previous.view(), 1.0, gridDistributor(), wholeFrame(),
                            tools.mSamplingStrategy, tools.mRotationAnalyserStrategy, nullptr);
  const InterleavedFrame copy(current.view());
  // A copy of the wrong view. When it is lent, the cost must ignore it and read the planes of the
  // current frame.
  const InterleavedFrame otherCopy(previous.view());
  const auto record = [](double alpha, double beta, double theta, double logLambda) {
    return Parameters(FrameRotationCoeffs(geometry::SphericalAngles(alpha, beta), theta,
                                          logLambda, 1.0));
  };
  // The last two records also reach the focal-length penalties: -0.5 is below zero, and 4.8 is
  // above both limits whatever the axis.
  const Parameters records[] = {
      record(0.0, 0.0, 0.0, 1.0),       record(M_PI / 2, 0.0, 0.02, 2.0),
      record(M_PI / 4, 0.3, -0.01, 2.0), record(0.0, M_PI / 2, 0.005, 1.5),
      record(M_PI / 2, 0.0, 0.2, 2.0),  record(0.2, 0.1, 0.6, 0.7),
      record(0.0, 0.0, 3.0, -0.5),      record(-M_PI / 3, 0.2, 0.08, 4.8)};
  for (const Parameters& parameters : records) {
    SCOPED_TRACE(parameters.mTheta);
    analyser.lendCurrentCopy(nullptr);
    const float planes = analyser.cost(current.view(), parameters);
    analyser.lendCurrentCopy(&copy);
    EXPECT_EQ(planes, analyser.cost(current.view(), parameters));
    analyser.lendCurrentCopy(&otherCopy);
    EXPECT_EQ(planes, analyser.cost(current.view(), parameters));
  }
  // A turn that samples the copy where it differs from the planes shows which one was read.
  Image<float, 3> altered(current.view());
  // Taken before the planes are overwritten on the next line, so it still counts as the copy of
  // this view while holding the earlier colours. That difference reveals which of the two the cost
  // has read.
  const InterleavedFrame alteredCopy(altered.view());
  for (int p = 0; p < 3; ++p) std::fill_n(altered.view().plane(p), kWidth * kHeight, 0.5f);
  const Parameters still = record(0.0, 0.0, 0.0, 1.0);
  analyser.lendCurrentCopy(nullptr);
  const float fromPlanes = analyser.cost(altered.view(), still);
  analyser.lendCurrentCopy(&alteredCopy);
  EXPECT_NE(fromPlanes, analyser.cost(altered.view(), still));
  // The same stale copy is lent here, but with nearest sampling the cost must not look at it, so
  // it stays equal to the one read from the planes.
  SamplingStrategy nearest = tools.mSamplingStrategy;
  nearest.mMethod = image::SamplingConfig::kNearest;
  SamplingAnalyser nearestAnalyser(previous.view(), 1.0, gridDistributor(), wholeFrame(), nearest,
                                   tools.mRotationAnalyserStrategy, nullptr);
  const float nearestPlanes = nearestAnalyser.cost(altered.view(), still);
  nearestAnalyser.lendCurrentCopy(&alteredCopy);
  EXPECT_EQ(nearestPlanes, nearestAnalyser.cost(altered.view(), still));
}

// The interleaved copy samples as the planes do, to the last bit, in heap memory (a small frame)
// and in large pages (a frame of several megabytes), also where its storage held an earlier,
// larger frame; the storage keeps its memory from copy to copy.
TEST(InterleavedFrame, SamplesAsThePlanesInAnyStorage) {
  // A fixed seed keeps the pixels and positions the same from run to run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  InterleavedFrame::Storage storage;
  const float* memory = nullptr;
  // Large, small, then large again: the second frame goes into storage that held more, and the
  // third has to fit into what the first one needed.
  for (const auto& [width, height] : {std::pair{1000, 800}, std::pair{160, 120}, std::pair{1000, 800}}) {
    SCOPED_TRACE(width);
    Image<float, 3> frame(width, height);
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < width * height; ++i) frame.view().plane(p)[i] = value(random);
    const InterleavedFrame::View view = frame.view();
    // The storage is moved into the copy and handed back by release at the end of the round, so a
    // single buffer travels through the three frames. In the first round it is still empty.
    InterleavedFrame copy(view, std::move(storage));
    // The range reaches past both edges, so some positions fall outside the frame and the two
    // samplers must also agree on refusing them.
    std::uniform_real_distribution<double> x(-1.0, width + 0.5);
    std::uniform_real_distribution<double> y(-1.0, height + 0.5);
    for (int i = 0; i < 2000; ++i) {
      const geometry::Point2<double> position(x(random), y(random));
      image::Pixel<float, 3> fromPlanes;
      image::Pixel<float, 3> fromCopy;
      const bool inside = image::sampleBilinear(view, position, fromPlanes);
      ASSERT_EQ(inside, copy.sampleBilinear(position, fromCopy)) << position;
      // Colours are compared only where sampling succeeded; a refused position has no colour to
      // check.
      if (inside) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(fromPlanes[c], fromCopy[c]) << position;
      }
    }
    storage = std::move(copy).release();
    // There is no earlier address in the first round. After that, an unchanged pointer shows that
    // the buffer was reused and not allocated anew.
    if (memory) {
      EXPECT_EQ(memory, storage.data());
    }
    memory = storage.data();
  }
}

TEST(RotationCandidates, TheStartRecordsOfEveryPair) {
  const auto candidates = makeRotationCandidates();
  // Three long-focal-length records followed by the seven five-degree ones. The order is checked
  // by index because selectBestCandidate keeps the earlier record on a tie.
  ASSERT_EQ(10u, candidates.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(3.6888794541139363, candidates[i].mLogLambda);
    EXPECT_NEAR(M_PI / 180, candidates[i].mTheta, 1e-15);
  }
  // The angles (π/2, 0) name the horizontal axis and (0, 0) the optical one; the small tolerances
  // allow for rounding in the sines and cosines.
  EXPECT_NEAR(1.0, candidates[0].mAxis.mX, 1e-12);
  EXPECT_NEAR(std::sqrt(0.5), candidates[1].mAxis.mX, 1e-12);
  EXPECT_NEAR(-std::sqrt(0.5), candidates[2].mAxis.mX, 1e-12);
  EXPECT_NEAR(1.0, candidates[3].mAxis.mZ, 1e-12);
  // Records 3 and 4 are the pair that rolls 5° either way about the optical axis.
  EXPECT_NEAR(-5 * M_PI / 180, candidates[4].mTheta, 1e-15);
  // The focal-length term and zoom are copied in without arithmetic, so they can be compared
  // exactly.
  for (std::size_t i = 3; i < candidates.size(); ++i) {
    EXPECT_EQ(FrameRotationCoeffs::getDefaultLogLambda(), candidates[i].mLogLambda);
    EXPECT_EQ(1.0, candidates[i].mZoomFactor);
    EXPECT_EQ(0, candidates[i].mNumAuxParams);
  }
}

}  // namespace
}  // namespace marquelle::core::analyser
