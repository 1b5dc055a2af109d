/*
 * Scores a candidate rotation by mapping the samples of the previous frame into the current one
 * and summing the colour distances, with penalties for missing samples and implausible focal
 * lengths. analyse hands this score to the rotation analyser as its objective, so the minimisation
 * comes back through cost and costOf for each record it tries. The position buffers are members
 * reused from one evaluation to the next, so an analyser can run only one evaluation at a time.
 * The free functions build the start records and pick the best by minimising from each.
 */
#include "core/analyser/sampling_analyser.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/exception/exception.h"
#include "core/geometry/spherical_angles.h"

namespace marquelle::core::analyser {
namespace {

constexpr double kSamplingPi = 3.141592653589793;
constexpr double kSamplingDegree = 0.017453292519943295;
// Focal-length terms beyond these are implausible: e³ half widths for a mostly rolling axis,
// 100 half widths otherwise.
constexpr double kRollLogLambdaLimit = 3.0;
constexpr double kLogLambdaLimit = 4.605170185988092;

// The correctly rounded root, as std::sqrt gives it: std::sqrt is compiled here as a call into
// the library per value (where errno might be set), the instruction gives the same root inline.
inline float squareRoot(float value) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(value)));
#else
  return std::sqrt(value);
#endif
}

// Angles are in radians; the fixed 1.0 is the zoom factor, so a start record assumes no zoom
// between the frames.
Parameters candidate(double alpha, double beta, double theta, double logLambda) {
  return Parameters(
      geometry::FrameRotationCoeffs(geometry::SphericalAngles(alpha, beta), theta, logLambda, 1.0));
}

}  // namespace

SamplingAnalyser::SamplingAnalyser(const View& previous, double pixelAspectRatio,
                                   const SamplePointDistributor& distributor,
                                   const SampleArea& area, const SamplingStrategy& samplingStrategy,
                                   const RotationAnalyserStrategy& rotationStrategy,
                                   const ProgressCallback* progress)
    : Sampler(previous, pixelAspectRatio, distributor, area, samplingStrategy, progress),
      mAnalyser(previous, rotationStrategy, pixelAspectRatio) {}

float SamplingAnalyser::analyse(const View& current, const Parameters& start,
                                Parameters& result) {
  mProgress.mStepsDone = 0;
  // The lambda keeps this, which stays valid because the analyser cannot be copied and owns the
  // object that stores the lambda.
  mAnalyser.setObjective([this](const Parameters& p) { return cost(p); });
  return mAnalyser.analyse(current, start, result);
}

void SamplingAnalyser::reportEvaluation() {
  // Tested before the count is raised, so the very first evaluation reports: 250 evaluations
  // report at counts 0, 100 and 200. The count runs on from one analyse call to the next.
  if (mEvaluations % kReportInterval == 0 && mProgressCallback && *mProgressCallback) {
    mProgress.mTotalSteps = -1;
    (*mProgressCallback)(mProgress);
  }
  ++mEvaluations;
}

float SamplingAnalyser::cost(const Parameters& parameters) {
  return cost(mAnalyser.getCurrent(), parameters);
}

float SamplingAnalyser::cost(const View& current, const Parameters& parameters) {
  reportEvaluation();
  // Another sampling method, or a copy of a different view, falls through to the view itself. The
  // match is by view and not by pixels, so the frame must not be changed while its copy is lent,
  // or the old colours are read.
  if (mCurrentCopy && mStrategy.mMethod == image::SamplingConfig::kBilinear &&
      mCurrentCopy->isCopyOf(current)) {
    const InterleavedFrame& copy = *mCurrentCopy;
    return costOf(
        parameters,
        [&copy](const geometry::Point2<double>& position, image::Pixel<float, 3>& colour) {
          return copy.sampleBilinear(position, colour);
        },
        [&copy](const geometry::Point2<double>& position) { copy.prefetch(position); });
  }
  return costOf(
      parameters,
      [this, &current](const geometry::Point2<double>& position, image::Pixel<float, 3>& colour) {
        return mStrategy.sample(current, position, colour);
      },
      [](const geometry::Point2<double>&) {});
}

template <typename SampleAt, typename Prefetch>
float SamplingAnalyser::costOf(const Parameters& parameters, const SampleAt& sampleAt,
                               const Prefetch& prefetch) {
  const geometry::FrameRotation rotation(parameters);
  prepareEvaluation();
  // Narrowed once, so that the comparison with the float distance is made in float.
  const float threshold = static_cast<float>(mStrategy.mMatchThreshold);
  // All positions first, then the pixels: the reads, scattered over a frame far larger than the
  // caches, then follow one another with nothing between, so that the processor has several
  // under way at once (a tenth less time per evaluation of a 1920 × 1080 frame than mapping and
  // reading sample by sample). The comparison and the sums run in the samples' order as before.
  const std::size_t count = mSamples.size();
  // The count can change when the points are distributed again; while it stays the same, these
  // calls allocate nothing.
  mPositions.resize(count);
  mMapped.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // mapPoint leaves the position alone when it fails, so that entry may still hold a value from
    // an earlier evaluation. mMapped has to be checked before the position is used.
    mMapped[i] = mapPoint(mSamples[i].mPosition, parameters, rotation, mPositions[i]) ? 1 : 0;
    if (mMapped[i]) prefetch(mPositions[i]);
  }
  int valid = 0;
  int matched = 0;
  float sum = 0.0f;
  image::Pixel<float, 3> colour;
  for (std::size_t i = 0; i < count; ++i) {
    const Sample& sample = mSamples[i];
    // A sample behind the camera and one outside the frame are treated alike: neither is counted
    // in valid, so both end up in missing.
    if (!mMapped[i] || !sampleAt(mPositions[i], colour)) continue;
    const float dr = colour[0] - sample.mColour[0];
    const float dg = colour[1] - sample.mColour[1];
    const float db = colour[2] - sample.mColour[2];
    const float d = squareRoot(dr * dr + dg * dg + db * db);
    ++valid;
    sum += d;
    if (d < threshold) ++matched;
  }
  const int total = static_cast<int>(mSamples.size());
  const int missing = total - valid;
  float result;
  // With 100 samples, 29 valid ones take the penalty form, while 30 go on to the match test, where
  // exactly half matched is still enough. The check for zero is needed because the floor is 0 for
  // three samples or fewer, and it has to come before the division.
  if (valid < static_cast<int>(std::floor(0.3 * total)) || valid == 0 ||
      static_cast<double>(matched) / valid < 0.5) {
    result = static_cast<float>(mStrategy.mOutOfFrameValue) * static_cast<float>(missing) + sum;
  } else {
    // Each missing sample is charged the mean distance of the valid ones: a sum of 8 over 80 valid
    // samples with 20 missing becomes 8 + 8 * 20 / 80 = 10.
    result = sum + sum * static_cast<float>(missing) / static_cast<float>(valid);
  }
  const double logLambda = parameters.mLogLambda;
  if (logLambda < 0) {
    // The penalty grows from zero as the term falls below zero, so the cost has no jump there: 100
    // samples at -0.5 add 50.
    result += static_cast<float>(-total * logLambda);
  } else {
    const auto& a = parameters.mAxis;
    const double limit =
        a.mX * a.mX + a.mY * a.mY < a.mZ * a.mZ ? kRollLogLambdaLimit : kLogLambdaLimit;
    // The factor is 1 at the limit itself, so the cost stays continuous: with the limit 3, a term
    // of 3.5 multiplies it by 1.5.
    if (logLambda > limit) result *= static_cast<float>(logLambda - limit + 1);
  }
  return result;
}

std::shared_ptr<SamplingAnalyser> makeSamplingAnalyser(
    const ToolSet& tools, const image::ImageView<const float, 3>& previous,
    double pixelAspectRatio, const SamplePointDistributor& distributor, const SampleArea& area,
    const ProgressCallback* progress) {
  return std::make_shared<SamplingAnalyser>(previous, pixelAspectRatio, distributor, area,
                                            tools.mSamplingStrategy,
                                            tools.mRotationAnalyserStrategy, progress);
}

std::vector<Parameters> makeFiveDegreeCandidates() {
  const double e = geometry::FrameRotationCoeffs::getDefaultLogLambda();
  const double five = 5 * kSamplingDegree;
  return {candidate(0, 0, five, e),           candidate(0, 0, -five, e),
          candidate(0, kSamplingPi / 4, five, e),     candidate(kSamplingPi / 4, 0, five, e),
          candidate(-kSamplingPi / 4, 0, five, e),    candidate(kSamplingPi / 4, kSamplingPi / 4, five, e),
          candidate(-kSamplingPi / 4, kSamplingPi / 4, five, e)};
}

std::vector<Parameters> makeRotationCandidates() {
  const double logForty = 3.6888794541139363;
  std::vector<Parameters> candidates{candidate(kSamplingPi / 2, 0, kSamplingDegree, logForty),
                                     candidate(kSamplingPi / 4, 0, kSamplingDegree, logForty),
                                     candidate(-kSamplingPi / 4, 0, kSamplingDegree, logForty)};
  for (const Parameters& p : makeFiveDegreeCandidates()) candidates.push_back(p);
  return candidates;
}

Parameters selectBestCandidate(SamplingAnalyser& coarse,
                               const image::ImageView<const float, 3>& current,
                               const std::vector<Parameters>& candidates, double& bestCost) {
  RotationAnalyserStrategy& strategy = coarse.getRotationAnalyser().getStrategy();
  const RotationAnalyserStrategy saved = strategy;
  // strategy refers to the analyser's own settings, so the changes below act on it directly. saved
  // is declared before the guard and therefore still exists when the destructor copies it back.
  struct Restore {
    RotationAnalyserStrategy& mTarget;
    const RotationAnalyserStrategy& mSaved;
    ~Restore() { mTarget = mSaved; }
  } restore{strategy, saved};
  strategy.mMinimisationConvergenceTolerance = 1e-4;
  strategy.mMinimisationIterationLimit = 1000;
  // Without the focal-length and zoom terms, each result keeps those of its start record, so the
  // long and the default focal length compete as they were given.
  strategy.mIncludeFocalLength = false;
  strategy.mIncludeZoom = false;

  bestCost = FLT_MAX;
  Parameters best;
  for (const Parameters& start : candidates) {
    Parameters result;
    const float cost = coarse.analyse(current, start, result);
    // A NaN cost compares false and is never chosen.
    if (cost < bestCost) {
      best = result;
      bestCost = cost;
    }
  }
  return best;
}

}  // namespace marquelle::core::analyser
