#include "core/analyser/frame_pair_analysis.h"


#include "core/analyser/flow_analyser.h"
#include "core/analyser/sample_point_distribution.h"

namespace marquelle::core::analyser {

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
      break;
    }
  }
  if (progress) progress(RotationProgress(1, 2, 1, 1, InterFrameRotation(p, c, record, fit)));
  const Parameters best = selectBestCandidate(coarse, current, candidates, fit);
  Parameters output;
  fine.analyse(current, best, output);
  // A restart from the result leaves the simplex's early collapse behind.
  fit = fine.analyse(current, output, output);
  return InterFrameRotation(p, c, output, fit);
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
