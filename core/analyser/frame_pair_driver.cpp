#include "core/analyser/frame_pair_driver.h"

#include <memory>
#include <string>

#include "core/analyser/pair_frames.h"
#include "core/analyser/sample_point_distribution.h"
#include "core/exception/exception.h"
#include "core/image/gaussian_blur.h"
#include "core/image/image.h"
#include "core/image/image_section.h"
#include "core/movie/video_track.h"

namespace marquelle::core::analyser {
namespace {

constexpr int kStagesPerPair = 2;
// The pairs compare the frames' colour smoothed by a Gaussian of this deviation in pixels, and
// their brightness by kBrightnessSigma. A movie keeps its colour at half the resolution or less (4:2:0,
// 4:2:2), and what that loses, folded back and then compressed, lies on the subsampling grid
// rather than on the scene: compared as it is, it pulls a pair's turn towards whole steps of the
// grid, and the synthetic clip as H.264 or MPEG-2 came out up to 0.7% long in focal length, its
// colour interpolated as well as a decoder can. Smoothed, every source compares alike: those
// movies within 0.27%, and the same frames as PNG files 0.05% and 0.008 px RMS (0.16% and 0.013 px
// compared sharp).
constexpr double kChromaSigma = 1.0;
// The brightness smoothed a little: bilinear sampling between pixels smooths a picture by an
// amount that depends on the sub-pixel position, and where the shift between two frames barely
// changes (the middle of a pan) the samples fall at nearly one position, whose pull does not
// average out. On fine texture (the detailed synthetic clip, 1280 × 720, 50° field) pans whose
// shift in the middle of the frame had a sub-pixel part of 0, 0.25, 0.5 and 0.75 gave the pairs'
// focal lengths 0.14% and 0.07% short, 0.09% and 0.05% long; smoothed by 0.7 px, 0.07% short to
// 0.03% long, by 1 px within 0.03%. At 0.7 px every figure of the synthetic clip and its movies
// comes closer (its footage as PNG files 0.046% to 0.014% short, as H.264 4:2:0 0.19% to 0.05%
// short, 4:2:2 0.27% to 0.02% short, 4:4:4 0.13% long to 0.05% short, MPEG-2 0.133% to 0.132%
// long; 0.0097 to 0.0074 px RMS); at 1 px the PNG files and the 4:4:4 movie come out further off.
constexpr double kBrightnessSigma = 0.7;

// Stamps the pair's place in the run into the records of the fine analysis; evaluation reports
// keep their total of −1.
void relayPairProgress(RotationProgress record, int p, int c, const RotationProgress& pair,
                       const ProgressCallback& progress) {
  if (!progress) return;
  if (record.mTotalSteps >= 0) record.mTotalSteps = pair.mTotalSteps;
  record.mStepsDone = pair.mStepsDone;
  record.mRotation.mFrameNumber1 = p;
  record.mRotation.mFrameNumber2 = c;
  progress(record);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const FrameRegion& region) {
  return out << "FrameRegion(" << region.mFrame << ", " << region.mArea << ")";
}

std::vector<FrameRegion> makeFrameRegions(movie::Movie& movie, const std::vector<int>& frames) {
  const movie::VideoTrack& track = movie.getVideoTrack();
  const SampleArea whole(image::normalisedRectangle(0, 0, track.getWidth(), track.getHeight()));
  std::vector<FrameRegion> regions;
  regions.reserve(frames.size());
  for (const int frame : frames) regions.push_back(FrameRegion{frame, whole});
  return regions;
}

bool analyseFramePairs(movie::Movie& movie, const ToolSet& tools, int first, int last, int step,
                       std::vector<InterFrameRotation>& results, double referenceFit,
                       const ProgressCallback& progress) {
  exception::throwUnless(first < last, "invalid frame numbers given to analyseFramePairs");
  if (step <= 0) step = 1;
  const int count = (last - first + step) / step;
  std::vector<int> frames;
  for (int i = 0; i < count; ++i) frames.push_back(first + i * step);
  return analyseFrameList(movie, tools, frames, results, referenceFit, progress);
}

bool analyseFrameList(movie::Movie& movie, const ToolSet& tools, const std::vector<int>& frames,
                      std::vector<InterFrameRotation>& results, double referenceFit,
                      const ProgressCallback& progress) {
  return analyseFrames(movie, tools, makeFrameRegions(movie, frames), nullptr, results,
                       referenceFit, 0.0, progress);
}

namespace {

bool analyseOnePair(movie::Movie& movie, const ToolSet& tools, const FrameRegion& first,
                    int secondFrame, const std::vector<InterFrameRotation>* estimates,
                    InterFrameRotation& result, double referenceFit, double reserved,
                    const ProgressCallback& progress) {
  std::vector<InterFrameRotation> results;
  const std::vector<FrameRegion> frames{first, FrameRegion{secondFrame, first.mArea}};
  analyseFrames(movie, tools, frames, estimates, results, referenceFit, reserved, progress);
  // Only when the track reports another frame than the seek confirmed is there no pair.
  if (results.empty()) return false;
  result = results.front();
  return true;
}

}  // namespace

bool analyseFramePair(movie::Movie& movie, const ToolSet& tools, const FrameRegion& first,
                      int secondFrame, const InterFrameRotation& estimate,
                      InterFrameRotation& result, double referenceFit, double reserved,
                      const ProgressCallback& progress) {
  const std::vector<InterFrameRotation> estimates{estimate};
  return analyseOnePair(movie, tools, first, secondFrame, &estimates, result, referenceFit,
                        reserved, progress);
}

bool analyseFramePair(movie::Movie& movie, const ToolSet& tools, const FrameRegion& first,
                      int secondFrame, InterFrameRotation& result, double referenceFit,
                      double reserved, const ProgressCallback& progress) {
  return analyseOnePair(movie, tools, first, secondFrame, nullptr, result, referenceFit, reserved,
                        progress);
}

bool analyseFrames(movie::Movie& movie, const ToolSet& tools,
                   const std::vector<FrameRegion>& frames,
                   const std::vector<InterFrameRotation>* estimates,
                   std::vector<InterFrameRotation>& results, double referenceFit,
                   double /*reserved*/, const ProgressCallback& progress) {
  const SamplePointDistributor fineDistributor = makeSamplerDistributor(tools);
  const SamplePointDistributor coarseDistributor = makeCoarseDistributor(tools);
  movie::VideoTrack& track = movie.getVideoTrack();
  using Picture = PairFrames::Picture;

  // A movie that shares its frames' pictures with the other pairs of a run makes each once;
  // otherwise the frames are smoothed here, the two pictures taking turns.
  PairFrames* const shared = dynamic_cast<PairFrames*>(&movie);
  const PairFrames::Prepare prepare = [](const image::ImageView<const float, 3>& frame,
                                         Picture& out) {
    if (out.width() != frame.width() || out.height() != frame.height())
      out = Picture(frame.width(), frame.height());
    image::gaussianBlurChroma(frame, kChromaSigma, out.view(), kBrightnessSigma);
  };
  std::shared_ptr<Picture> spare;
  const auto positionOn = [&](int frame) {
    if (shared) return shared->seekToPreparedFrame(frame, prepare);
    PairFrames::Frame found;
    found.mPositioned = movie.seekToFrame(frame, true);
    found.mFrameNumber = track.getFrameNumber();
    if (found.mPositioned) {
      std::shared_ptr<Picture> picture = spare ? std::move(spare) : std::make_shared<Picture>();
      spare.reset();
      prepare(track.getFrameView(), *picture);
      found.mPicture = std::move(picture);
    }
    return found;
  };

  std::size_t start = 0;
  PairFrames::Frame previous;
  for (;; ++start) {
    exception::throwUnless(start < frames.size(), "analyser failed to seek to start frame");
    previous = positionOn(frames[start].mFrame);
    exception::throwUnless(previous.mPositioned, "analyser failed to seek to start frame");
    if (previous.mFrameNumber == frames[start].mFrame) break;
  }
  const int total = static_cast<int>(frames.size() - start) - 1;
  if (progress) progress(RotationProgress(total, kStagesPerPair));

  InterleavedFrame::Storage copyStorage = shared ? shared->takeCopyStorage() : InterleavedFrame::Storage();
  for (std::size_t i = start + 1; i < frames.size(); ++i) {
    const int p = frames[i - 1].mFrame;
    const int c = frames[i].mFrame;
    const RotationProgress pair(total, kStagesPerPair, static_cast<int>(i - start - 1), 0,
                                InterFrameRotation(p, c));
    if (progress) progress(pair);
    PairFrames::Frame current = positionOn(c);
    exception::throwUnless(current.mPositioned,
                           "analyser failed to seek to frame " + std::to_string(c));
    const image::ImageView<const float, 3> previousView = previous.mPicture->view();
    const image::ImageView<const float, 3> currentView = current.mPicture->view();
    exception::throwUnless(currentView.width() == previousView.width() &&
                               currentView.height() == previousView.height(),
                           "unequal image view dimensions");

    const ProgressCallback relay = [p, c, &pair, &progress](RotationProgress record) {
      relayPairProgress(std::move(record), p, c, pair, progress);
    };
    const double aspect = track.getPixelAspectRatio();
    const auto fine =
        makeSamplingAnalyser(tools, previousView, aspect, fineDistributor, frames[i].mArea, &relay);
    const auto coarse = makeSamplingAnalyser(tools, previousView, aspect, coarseDistributor,
                                             frames[i].mArea, nullptr);
    const std::vector<InterFrameRotation> pairEstimates =
        estimatesForPair(estimates, p, c, i > start + 1 ? &results.back() : nullptr);
    const InterFrameRotation result = analysePair(
        p, c, aspect, previousView, currentView, tools, *fine, *coarse,
        pairEstimates.empty() ? nullptr : &pairEstimates, referenceFit, progress, &copyStorage);
    results.push_back(result);
    if (progress) progress(RotationProgress(1, kStagesPerPair, 1, kStagesPerPair, result));
    // A picture of this call's own that nothing else holds is smoothed into again.
    if (!shared && previous.mPicture.use_count() == 1)
      spare = std::const_pointer_cast<Picture>(previous.mPicture);
    previous = std::move(current);
  }
  if (shared) shared->returnCopyStorage(std::move(copyStorage));
  return true;
}

}  // namespace marquelle::core::analyser
