#include "core/analyser/frame_pair_analysis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/analyser/flow_analyser.h"
#include "core/analyser/frame_shift.h"
#include "core/analyser/interleaved_frame.h"
#include "core/analyser/sample_point_distribution.h"
#include "core/exception/exception.h"
#include "core/image/gaussian_blur.h"

namespace marquelle::core::analyser {
namespace {

// The focal-length term of the 1° start records.
constexpr double kLogForty = 3.6888794541139363;
// Focal lengths (half frame widths: fields of 90° to 14°, a factor √2 apart) at which the
// whole-frame shift also starts the search. The coarse selection holds the focal length of each
// start, and a turn large enough to need the shift matches the frames only near its own focal
// length: a 20° pan at a 40° field (focal length 2.75) that also rolls the picture was found from
// neither 2 nor 4.
constexpr double kShiftFocalLengths[] = {1.0, 1.4142135623730951, 2.0, 2.8284271247461903,
                                         4.0, 5.656854249492381,  8.0};
// A pan of a camera that looks up or down also rolls the picture (by the pan times the sine of the
// tilt), which the shift does not see; when the plain shift does not match the frames exactly, it
// is also tried with this roll either way (kExactShare, kMatchingShare).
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
// Coarse costs below this share come from a start whose picture lies right on the frames'.
// Matched pairs of clean synthetic clips cost well under 1%; a 20° pan looking 6° up, whose
// picture the plain shift leaves rolled by 2°, costs 6–10% and is found only from a rolled
// start.
// Noisy or zooming frames also cost more than this when matched, so between the two shares the
// shift is tried rolled only at the focal lengths where it came closest.
constexpr double kExactShare = 0.02;
// The number of focal lengths, the plain records' cheapest, at which a shift that is not exact is
// tried rolled.
constexpr std::size_t kRolledFocalLengths = 2;
// The last refinement on smoothed frames (refineOnSmoothedFrames). The deviation in pixels of the
// smoothing: enough that interpolating between pixels barely changes a colour with the sub-pixel
// position, little enough to keep the edges that fix the turn (measured on the synthetic clips:
// 0.7 leaves half the gain, 1.5 and more blur the detail of 640 × 480 frames away).
constexpr double kSmoothingSigma = 1.0;
// Pixels between the points at which the shared part of the previous frame is traced.
constexpr int kSharedTraceStep = 4;
// Pixels inside the current frame's edges that a refinement sample must map to: a sample on the
// edge crosses it as the fit moves, and every crossing is a step in the cost.
constexpr int kEdgeClearance = 4;
// The refinement runs when fewer than this share of the fine samples lie in the shared part: the
// focal length then rests on a narrow part of the frame, and a small error of the turn there is a
// large one across the frame. Above it the fine fit stands as it is.
constexpr double kRefinedShare = 0.8;
// The refinement's sample points in the shared part, against those the tool set's density gives
// on a whole frame. Its precision is that of the scatter of the cost's minimum, which more points
// lower: twice the count halved the largest error of a 20° pan looking 6° up (0.16 to 0.09 px)
// for about a tenth more time per pair.
constexpr double kRefinedSampleFactor = 2.0;
// Below this share the cost cannot compare the frames (its penalty form): nothing to refine.
constexpr double kComparableShare = 0.3;
// The refinement replaces the pair's result unless it raises the fit by more than this factor: a
// larger rise would mean it left the basin the fine fit found.
constexpr double kSmoothedFitTolerance = 1.2;

// Two turns that place the corners of the frame within this many pixels of each other lie in one
// basin of the cost.
constexpr double kSameTurnPixels = 1.0;
// A start from the pair's estimate whose turn carries the middle of the shared picture within
// this many pixels of where the whole-frame shift places it (per 640 pixels of frame width, the
// shift being measured on frames reduced to about 256 pixels) is the turn the shift's own starts
// would find: the shift's starts are not tried. On the synthetic clips such starts lie within 1 px
// for slow moves and 3 px for pans of 8° at a 40° field.
constexpr double kAgreeingPixels = 4.0;
constexpr double kAgreeingWidth = 640.0;

// Whether the start's turn carries the middle of the picture the two frames share where the
// shift places it: from half the shift before the frame's centre to half the shift beyond it.
bool agreesWithShift(const Parameters& start, const FrameShift& shift,
                     const SampleFrameTransform& transform) {
  const double centreX = (transform.getWidth() - 1) / 2.0;
  const double centreY = (transform.getHeight() - 1) / 2.0;
  geometry::Point2<double> mapped;
  if (!transform.mapPoint(transform.toFrame(geometry::Point2<double>(centreX - 0.5 * shift.mX,
                                                                     centreY - 0.5 * shift.mY)),
                          geometry::FrameRotation(start), mapped)) {
    return false;
  }
  const double tolerance =
      kAgreeingPixels * std::max(1.0, transform.getWidth() / kAgreeingWidth);
  return std::hypot(mapped.mX - (centreX + 0.5 * shift.mX),
                    mapped.mY - (centreY + 0.5 * shift.mY)) <= tolerance;
}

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

// The bounding rectangle of the pixels of the previous frame that the record maps into the
// current frame, at least clearance pixels inside its edges, traced on a grid; empty when none
// does.
geometry::Rectangle<int> sharedRectangle(const Parameters& record,
                                         const SampleFrameTransform& transform, int clearance) {
  const geometry::FrameRotation rotation(record);
  const int width = transform.getWidth();
  const int height = transform.getHeight();
  int left = width;
  int top = height;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < height; y += kSharedTraceStep) {
    for (int x = 0; x < width; x += kSharedTraceStep) {
      geometry::Point2<double> mapped;
      if (!transform.mapPoint(transform.toFrame(geometry::Point2<double>(x, y)), rotation,
                              mapped) ||
          !(mapped.mX >= clearance && mapped.mX <= width - 1.0 - clearance &&
            mapped.mY >= clearance && mapped.mY <= height - 1.0 - clearance)) {
        continue;
      }
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right < left || bottom < top) return geometry::Rectangle<int>();
  // The trace's last row and column stand for the pixels up to the next grid line.
  right = std::min(width - 1, right + kSharedTraceStep - 1);
  bottom = std::min(height - 1, bottom + kSharedTraceStep - 1);
  return geometry::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

// The pair's result refined once more on both frames smoothed alike, when the frames share little
// picture. Bilinear interpolation smooths a sharp picture by an amount that depends on the
// sub-pixel position, so on sharp frames the cost's minimum is pulled about by where the samples
// fall between pixels; with half the frame shared, that small pull on the turn becomes an error of
// the focal length that grows across the unshared half. Smoothed, the frames interpolate alike at
// any position. The tool set's sample points are drawn afresh inside the shared part, twice as many
// as its density gives on a whole frame, with the tool set's sampling and minimisation. The fit stays
// the fine cost (the frames as they are, the fine samples) at the refined record.
InterFrameRotation refineOnSmoothedFrames(const InterFrameRotation& result,
                                          const image::ImageView<const float, 3>& previous,
                                          const image::ImageView<const float, 3>& current,
                                          const ToolSet& tools, SamplingAnalyser& fine) {
  const Parameters record(result.getCoeffs());
  const SampleFrameTransform& transform = fine.getTransform();
  const geometry::Rectangle<int> shared = sharedRectangle(record, transform, kEdgeClearance);
  int inside = 0;
  for (const Sample& sample : fine.getSamples()) {
    const geometry::Point2<double> pixel = transform.toPixel(sample.mPosition);
    if (pixel.mX >= shared.mX && pixel.mX < shared.mX + shared.mWidth && pixel.mY >= shared.mY &&
        pixel.mY < shared.mY + shared.mHeight) {
      ++inside;
    }
  }
  const double share = static_cast<double>(inside) / static_cast<double>(fine.getSamples().size());
  if (share < kComparableShare || share >= kRefinedShare) return result;

  const image::Image<float, 3> smoothPrevious = image::gaussianBlur(previous, kSmoothingSigma);
  const image::Image<float, 3> smoothCurrent = image::gaussianBlur(current, kSmoothingSigma);
  ToolSet dense = tools;
  dense.mSampleDensity = std::min(ToolSet::kHighestSampleDensity,
                                  kRefinedSampleFactor * tools.mSampleDensity / share);
  SampleArea area = fine.getArea();
  area.clipToRectangle(shared);
  std::shared_ptr<SamplingAnalyser> smooth;
  try {
    smooth = makeSamplingAnalyser(dense, smoothPrevious.view(), transform.getPixelAspectRatio(),
                                  makeSamplerDistributor(dense), area, nullptr);
  } catch (const exception::Exception&) {
    // The tool set's strategies place no point in the shared part: the result stands.
    return result;
  }
  const InterleavedFrame smoothCopy(smoothCurrent.view());
  smooth->lendCurrentCopy(&smoothCopy);
  Parameters refined;
  smooth->analyse(smoothCurrent.view(), record, refined);
  smooth->lendCurrentCopy(nullptr);
  const double fit = fine.cost(current, refined);
  if (!(fit <= kSmoothedFitTolerance * result.mFit)) return result;
  return InterFrameRotation(result.mFrameNumber1, result.mFrameNumber2, refined, fit);
}

// The cheapest coarse start among the shift's records at each focal-length term: the start
// records' two, then the given ones. When none lies right on the frames, also rolled either way at
// the two focal lengths where the plain shift came closest, and at all of them when none matches
// the frames. Its coarse cost goes to fit.
Parameters selectShiftStart(SamplingAnalyser& coarse,
                            const image::ImageView<const float, 3>& current,
                            const FrameShift& shift, const std::vector<double>& logLambdas,
                            const SamplingStrategy& sampling, double& fit) {
  std::vector<double> allLogLambdas{kLogForty,
                                    geometry::FrameRotationCoeffs::getDefaultLogLambda()};
  allLogLambdas.insert(allLogLambdas.end(), logLambdas.begin(), logLambdas.end());
  // The plain shift at each focal length, each minimised on its own so that their costs rank them.
  struct Plain {
    double mFit;
    double mLogLambda;
  };
  std::vector<Plain> plain;
  Parameters best;
  fit = FLT_MAX;
  for (const double logLambda : allLogLambdas) {
    double plainFit = 0.0;
    const Parameters minimised = selectBestCandidate(
        coarse, current, {makeShiftCandidate(shift, coarse.getTransform(), logLambda)}, plainFit);
    plain.push_back(Plain{plainFit, logLambda});
    if (plainFit < fit) {
      best = minimised;
      fit = plainFit;
    }
  }
  const auto tryRolled = [&](const std::vector<double>& rolledLogLambdas) {
    for (const double roll : {kShiftRoll, -kShiftRoll}) {
      std::vector<Parameters> records;
      for (const double logLambda : rolledLogLambdas)
        records.push_back(makeShiftCandidate(shift, coarse.getTransform(), logLambda, roll));
      double rolledFit = 0.0;
      const Parameters rolled = selectBestCandidate(coarse, current, records, rolledFit);
      if (rolledFit < fit) {
        best = rolled;
        fit = rolledFit;
      }
    }
  };
  const double nothingCompared =
      static_cast<double>(coarse.getSamples().size()) * sampling.mOutOfFrameValue;
  if (fit < kExactShare * nothingCompared) return best;
  std::stable_sort(plain.begin(), plain.end(),
                   [](const Plain& a, const Plain& b) { return a.mFit < b.mFit; });
  std::vector<double> closest;
  for (std::size_t i = 0; i < plain.size() && i < kRolledFocalLengths; ++i)
    closest.push_back(plain[i].mLogLambda);
  tryRolled(closest);
  if (fit < kMatchingShare * nothingCompared) return best;
  tryRolled(allLogLambdas);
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

// Lends a copy of the pair's current frame to its analysers while the pair is analysed.
class LentCurrentCopy {
 public:
  LentCurrentCopy(const InterleavedFrame& copy, std::vector<SamplingAnalyser*> analysers)
      : mAnalysers(std::move(analysers)) {
    for (SamplingAnalyser* analyser : mAnalysers) analyser->lendCurrentCopy(&copy);
  }
  ~LentCurrentCopy() {
    for (SamplingAnalyser* analyser : mAnalysers) analyser->lendCurrentCopy(nullptr);
  }
  LentCurrentCopy(const LentCurrentCopy&) = delete;
  LentCurrentCopy& operator=(const LentCurrentCopy&) = delete;

 private:
  std::vector<SamplingAnalyser*> mAnalysers;
};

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
                               double referenceFit, const ProgressCallback& progress,
                               InterleavedFrame::Storage* copyStorage) {
  InterleavedFrame currentCopy(current,
                               copyStorage ? std::move(*copyStorage) : InterleavedFrame::Storage());
  // The storage goes back however the pair ends.
  struct GiveBack {
    InterleavedFrame& mCopy;
    InterleavedFrame::Storage* mStorage;
    ~GiveBack() {
      if (mStorage) *mStorage = std::move(mCopy).release();
    }
  } giveBack{currentCopy, copyStorage};
  const LentCurrentCopy lent(currentCopy, {&fine, &coarse});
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
      fit = estimate.mFit;
      estimated = true;
      break;
    }
  }
  if (progress) progress(RotationProgress(1, 2, 1, 1, InterFrameRotation(p, c, record, fit)));
  double coarseFit = 0.0;
  Parameters best = selectBestCandidate(coarse, current, candidates, coarseFit);
  // The estimate comes last among the starts and is chosen only when it is cheaper, as in one
  // selection over them all; its own minimised record says whether it agrees with the shift.
  Parameters fromEstimate;
  if (estimated) {
    double estimateFit = 0.0;
    fromEstimate = selectBestCandidate(coarse, current, {record}, estimateFit);
    if (estimateFit < coarseFit) {
      best = fromEstimate;
      coarseFit = estimateFit;
    }
  }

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
  // The fixed starts hold no focal length of the clip's, so only a start from the estimate (whose
  // focal length the coarse search keeps) that agrees with the shift makes the shift's starts
  // needless: they would find the same turn, which costs no less than the best start, and the
  // pair is refined from that start alone. A fixed start may still be the best (a roll, which says
  // nothing of the focal length, matches from the 5° rolls as well as from the estimate).
  const bool startAgrees =
      estimated && shift && agreesWithShift(fromEstimate, *shift, coarse.getTransform());
  if (shift && !startAgrees) {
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
  return refineOnSmoothedFrames(result, previous, current, tools, fine);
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
