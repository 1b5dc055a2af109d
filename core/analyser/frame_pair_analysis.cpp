#include "core/analyser/frame_pair_analysis.h"

#include <cmath>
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
// Coarse costs within this factor of each other may belong to the same basin of the fine cost.
constexpr double kNearCoarseFactor = 2.0;

// The fine fit from a start, restarted once from its result: the restart leaves the simplex's
// early collapse behind.
InterFrameRotation refinePair(int p, int c, const image::ImageView<const float, 3>& current,
                              SamplingAnalyser& fine, const Parameters& start) {
  Parameters output;
  fine.analyse(current, start, output);
  const double fit = fine.analyse(current, output, output);
  return InterFrameRotation(p, c, output, fit);
}

}  // namespace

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
                               const ProgressCallback& progress) {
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
  if (!shift) return refinePair(p, c, current, fine, best);
  std::vector<double> logLambdas{kLogForty, geometry::FrameRotationCoeffs::getDefaultLogLambda()};
  if (estimated) logLambdas.push_back(record.mLogLambda);
  for (const double lambda : kShiftFocalLengths) logLambdas.push_back(std::log(lambda));
  std::vector<Parameters> shiftCandidates;
  for (const double logLambda : logLambdas)
    shiftCandidates.push_back(makeShiftCandidate(*shift, coarse.getTransform(), logLambda));
  double shiftFit = 0.0;
  const Parameters shiftBest = selectBestCandidate(coarse, current, shiftCandidates, shiftFit);
  if (!(shiftFit < coarseFit)) return refinePair(p, c, current, fine, best);
  const InterFrameRotation fromShift = refinePair(p, c, current, fine, shiftBest);
  if (coarseFit > kNearCoarseFactor * shiftFit) return fromShift;
  const InterFrameRotation fromStarts = refinePair(p, c, current, fine, best);
  return fromStarts.mFit <= fromShift.mFit ? fromStarts : fromShift;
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
                     progress);
}

}  // namespace marquelle::core::analyser
