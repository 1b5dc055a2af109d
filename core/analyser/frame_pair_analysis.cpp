#include "core/analyser/frame_pair_analysis.h"

#include <cmath>
#include <iterator>
#include <optional>

#include "core/analyser/flow_analyser.h"
#include "core/analyser/frame_shift.h"
#include "core/analyser/sample_point_distribution.h"

namespace marquelle::core::analyser {
namespace {

// The focal-length term of the 1° start records.
constexpr double kLogForty = 3.6888794541139363;
// Focal lengths (half frame widths: fields of 90°, 53°, 28° and 14°) at which the whole-frame
// shift also starts the search. The coarse selection holds the focal length of each start, and a
// turn large enough to need the shift matches the frames only near its own focal length.
constexpr double kShiftFocalLengths[] = {1.0, 2.0, 4.0, 8.0};
// A pan of a camera that looks up or down also rolls the picture (by the pan times the sine of the
// tilt), which the shift does not see; when the plain shift matches nothing, it is also tried with
// this roll either way.
constexpr double kShiftRoll = 4.0 * 0.017453292519943295;
// Points along each axis of the grid a poor pair is searched again from, and the grid's
// focal-length terms when the pair has no estimate to take its focal length from.
constexpr int kRetryGridSteps = 5;
constexpr double kRetryLogLambdas[] = {0.6931471805599453, 1.3862943611198906};  // ln 2, ln 4
// Coarse costs within this factor of each other may belong to the same basin of the fine cost.
constexpr double kNearCoarseFactor = 2.0;

// Coarse costs below this share of the cost of a pair with no sample compared come from a start
// that matches the frames.
constexpr double kMatchingShare = 0.1;
// Two turns that place the corners of the frame within this many pixels of each other lie in one
// basin of the cost.
constexpr double kSameTurnPixels = 1.0;

bool isSameTurn(const Parameters& a, const Parameters& b, const SampleFrameTransform& transform) {
  const geometry::FrameRotation ra(a);
  const geometry::FrameRotation rb(b);
  const double right = transform.getWidth() - 1.0;
  const double bottom = transform.getHeight() - 1.0;
  for (const geometry::Point2<double> corner :
       {geometry::Point2<double>(0, 0), geometry::Point2<double>(right, 0),
        geometry::Point2<double>(0, bottom), geometry::Point2<double>(right, bottom)}) {
    geometry::Point2<double> pa;
    geometry::Point2<double> pb;
    const geometry::Point2<double> point = transform.toFrame(corner);
    if (!transform.mapPoint(point, ra, pa) || !transform.mapPoint(point, rb, pb)) return false;
    if (std::hypot(pa.mX - pb.mX, pa.mY - pb.mY) > kSameTurnPixels) return false;
  }
  return true;
}

// The fine fit from a start, restarted once from its result: the restart leaves the simplex's
// early collapse behind.
InterFrameRotation refinePair(int p, int c, const image::ImageView<const float, 3>& current,
                              SamplingAnalyser& fine, const Parameters& start) {
  Parameters output;
  fine.analyse(current, start, output);
  const double fit = fine.analyse(current, output, output);
  return InterFrameRotation(p, c, output, fit);
}

// The cheapest coarse start among the shift's records at each focal-length term: the start
// records' two, then the given ones; also rolled either way when no plain record matches the
// frames. Its coarse cost goes to fit.
Parameters selectShiftStart(SamplingAnalyser& coarse,
                            const image::ImageView<const float, 3>& current,
                            const FrameShift& shift, const std::vector<double>& logLambdas,
                            const SamplingStrategy& sampling, double& fit) {
  const auto starts = [&](double roll) {
    std::vector<Parameters> records;
    for (const double logLambda :
         {kLogForty, geometry::FrameRotationCoeffs::getDefaultLogLambda()}) {
      records.push_back(makeShiftCandidate(shift, coarse.getTransform(), logLambda, roll));
    }
    for (const double logLambda : logLambdas)
      records.push_back(makeShiftCandidate(shift, coarse.getTransform(), logLambda, roll));
    return records;
  };
  Parameters best = selectBestCandidate(coarse, current, starts(0.0), fit);
  const double matching =
      kMatchingShare * static_cast<double>(coarse.getSamples().size()) * sampling.mOutOfFrameValue;
  if (fit < matching) return best;
  for (const double roll : {kShiftRoll, -kShiftRoll}) {
    double rolledFit = 0.0;
    const Parameters rolled = selectBestCandidate(coarse, current, starts(roll), rolledFit);
    if (rolledFit < fit) {
      best = rolled;
      fit = rolledFit;
    }
  }
  return best;
}

// The pair searched again from a grid of pans and tilts that covers every shift of up to half the
// frame about the given one, at each focal-length term.
InterFrameRotation retryFromGrid(int p, int c, const image::ImageView<const float, 3>& current,
                                 SamplingAnalyser& fine, SamplingAnalyser& coarse,
                                 const FrameShift& centre, const std::vector<double>& logLambdas) {
  std::vector<Parameters> grid;
  for (const double logLambda : logLambdas) {
    for (const Parameters& start :
         makeShiftGridCandidates(centre, coarse.getTransform(), logLambda, kRetryGridSteps))
      grid.push_back(start);
  }
  double gridFit = 0.0;
  return refinePair(p, c, current, fine, selectBestCandidate(coarse, current, grid, gridFit));
}

}  // namespace

bool isPoorFit(double fit, double referenceFit, double retryCostFactor) {
  return referenceFit > 0.0 && fit > referenceFit * (2.0 * retryCostFactor - 1.0);
}

SamplePointDistributor makeCoarseDistributor(const ToolSet& tools) {
  return makeSingleStrategyDistributor(
      SamplePointStrategy(SamplePointStrategy::kRandom, 400.0, tools.mSamplingMargin, false));
}

InterFrameRotation analysePair(int p, int c, double pixelAspectRatio,
                               const image::ImageView<const float, 3>& previous,
                               const image::ImageView<const float, 3>& current,
                               const ToolSet& tools, SamplingAnalyser& fine,
                               SamplingAnalyser& coarse,
                               const std::vector<InterFrameRotation>* estimates,
                               double referenceFit, const ProgressCallback& progress) {
  std::vector<Parameters> candidates = makeRotationCandidates();
  Parameters record;
  double fit = -1.0;
  bool estimated = false;
  if (tools.mPreliminaryFlowAnalysis) {
    const auto flow =
        makeFlowAnalyser(tools, previous, pixelAspectRatio, progress ? &progress : nullptr);
    Parameters estimate;
    flow->analyse(current,
                  makeFlowStartCandidates(geometry::FrameRotationCoeffs::getDefaultLogLambda()),
                  estimate);
    candidates.push_back(estimate);
  }
  if (estimates) {
    for (const InterFrameRotation& estimate : *estimates) {
      if (estimate.mFrameNumber1 != p || estimate.mFrameNumber2 != c) continue;
      record = Parameters(estimate.getCoeffs());
      candidates.push_back(record);
      fit = estimate.mFit;
      estimated = true;
      break;
    }
  }
  if (progress) progress(RotationProgress(1, 2, 1, 1, InterFrameRotation(p, c, record, fit)));
  double coarseFit = 0.0;
  const Parameters best = selectBestCandidate(coarse, current, candidates, coarseFit);

  // The whole-frame shift, at the start records' focal lengths, the estimate's and a ladder of
  // common ones, chosen among on its own. The pair is refined from the cheaper of the two
  // choices, and from both when they are near in cost, so that the shift only adds to what the
  // fixed starts and the estimate find.
  const std::optional<FrameShift> shift = estimateFrameShift(previous, current);
  std::vector<double> logLambdas;
  if (estimated) logLambdas.push_back(record.mLogLambda);
  for (const double lambda : kShiftFocalLengths) logLambdas.push_back(std::log(lambda));
  InterFrameRotation result;
  bool refined = false;
  if (shift) {
    double shiftFit = 0.0;
    const Parameters shiftBest = selectShiftStart(coarse, current, *shift, logLambdas,
                                                  tools.mSamplingStrategy, shiftFit);
    // A shift that finds the turn the fixed starts found leaves their path as it is.
    if (shiftFit < coarseFit && !isSameTurn(best, shiftBest, coarse.getTransform())) {
      result = refinePair(p, c, current, fine, shiftBest);
      refined = true;
      if (coarseFit <= kNearCoarseFactor * shiftFit) {
        const InterFrameRotation fromStarts = refinePair(p, c, current, fine, best);
        if (fromStarts.mFit <= result.mFit) result = fromStarts;
      }
    }
  }
  if (!refined) result = refinePair(p, c, current, fine, best);

  // A fit well above the clip's reference (by the rule the clip pipeline keeps its reference
  // with) is searched once more; the better result stands.
  if (isPoorFit(result.mFit, referenceFit, tools.mRetryCostFactor)) {
    const std::vector<double> gridLogLambdas =
        estimated ? std::vector<double>{record.mLogLambda}
                  : std::vector<double>(std::begin(kRetryLogLambdas), std::end(kRetryLogLambdas));
    const InterFrameRotation retried = retryFromGrid(
        p, c, current, fine, coarse, shift ? *shift : FrameShift{}, gridLogLambdas);
    if (retried.mFit < result.mFit) result = retried;
  }
  return result;
}

std::vector<InterFrameRotation> estimatesForPair(const std::vector<InterFrameRotation>* estimates,
                                                 int p, int c,
                                                 const InterFrameRotation* previousResult) {
  if (estimates) {
    for (const InterFrameRotation& estimate : *estimates)
      if (estimate.mFrameNumber1 == p && estimate.mFrameNumber2 == c) return {estimate};
  }
  if (!previousResult) return {};
  InterFrameRotation neighbour = *previousResult;
  neighbour.mFrameNumber1 = p;
  neighbour.mFrameNumber2 = c;
  return {neighbour};
}

InterFrameRotation analyseFrameViews(int p, int c, double pixelAspectRatio,
                                     const image::ImageView<const float, 3>& previous,
                                     const image::ImageView<const float, 3>& current,
                                     const ToolSet& tools, const SampleArea& area,
                                     const ProgressCallback& progress) {
  const SamplePointDistributor fineDistributor = makeSamplerDistributor(tools);
  const SamplePointDistributor coarseDistributor = makeCoarseDistributor(tools);
  const ProgressCallback* callback = progress ? &progress : nullptr;
  const auto fine =
      makeSamplingAnalyser(tools, previous, pixelAspectRatio, fineDistributor, area, callback);
  const auto coarse = makeSamplingAnalyser(tools, previous, pixelAspectRatio, coarseDistributor,
                                           area, nullptr);
  return analysePair(p, c, pixelAspectRatio, previous, current, tools, *fine, *coarse, nullptr,
                     0.0, progress);
}

}  // namespace marquelle::core::analyser
