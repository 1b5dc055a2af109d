/*
 * Runs a clip through a conditioner in two stages, an analysis and a pass that writes the frames.
 * In the second stage a frame is read into a reused buffer, changed in place by conditionFrame,
 * stretched to square pixels if necessary and handed to the output movie. A stop flag under a
 * mutex is polled between steps, so stop may be called from a progress callback or another thread.
 * Progress records pass through one function that marks them as stopped once the flag is set.
 */
#include "core/clip/frame_conditioner.h"

#include <cmath>
#include <exception>

#include "core/clip/render_state.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "core/image/sampling_config.h"
#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"

namespace marquelle::core::clip {

namespace {

// Registered once so both names exist in the diagnostics tree; the first writes no records.
diagnostics::Logger* conditionerLogger() {
  // A function-local static is initialised once, even when several threads arrive together.
  static diagnostics::Logger* const logger = diagnostics::getLogger("core.clip.frameconditioner");
  return logger;
}

diagnostics::Logger* histogramLogger() {
  static diagnostics::Logger* const logger =
      diagnostics::getLogger("core.clip.frameconditioner.histogram");
  return logger;
}

// Pixels within 1% of square are written as read.
bool hasSquarePixels(double pixelAspectRatio) { return std::fabs(pixelAspectRatio - 1.0) <= 0.01; }

}  // namespace

int FrameConditioner::Progress::getPercent() const {
  // The two stages count half each: stage 1 at position 3 of 4 gives 100 × 1.75 / 2 = 87.5,
  // rounded to 88. A count of 0 yields the start of the stage, 0 or 50, instead of a division by
  // zero.
  const double within = mCount != 0 ? static_cast<double>(mPosition) / mCount : 0.0;
  return static_cast<int>(0.5 + 100.0 * (mStage + within) / 2.0);
}

std::ostream& operator<<(std::ostream& out, const FrameConditioner::Progress& progress) {
  return out << "Progress(state " << progress.mState << ", stage " << progress.mStage
             << ", position " << progress.mPosition << " of " << progress.mCount << ", \""
             << progress.mMessage << "\")";
}

FrameConditioner::FrameConditioner() { conditionerLogger(); }

FrameConditioner::FrameConditioner(const std::string& name) : mName(name) { conditionerLogger(); }

FrameConditioner::FrameConditioner(const std::string& name, const movie::Movie& movie,
                                   const sequence::Sequence& clipFrameIndexes)
    : mName(name), mMovie(movie.clone()), mClipFrameIndexes(clipFrameIndexes) {
  conditionerLogger();
}

// The copy gets its own clone of the movie. The frame buffer and the stop flag are not taken over,
// so it allocates a buffer at its first frame.
FrameConditioner::FrameConditioner(const FrameConditioner& other)
    : mFrameSpecs(other.mFrameSpecs),
      mName(other.mName),
      mMovie(other.mMovie ? other.mMovie->clone() : nullptr),
      mClipFrameIndexes(other.mClipFrameIndexes) {}

FrameConditioner::~FrameConditioner() = default;

// A conditioner without an analysis keeps this default and goes straight to the write pass.
void FrameConditioner::analyse(const ProgressCallback&) {}

void FrameConditioner::setSource(const movie::Movie& movie,
                                 const sequence::Sequence& clipFrameIndexes) {
  mMovie = movie.clone();
  mClipFrameIndexes = clipFrameIndexes;
}

// With duplicate frame numbers the first spec wins; −1 means that the frame has no spec.
int FrameConditioner::findFrameSpec(int frameNumber) const {
  for (std::size_t i = 0; i < mFrameSpecs.size(); ++i) {
    if (mFrameSpecs[i].mFrame == frameNumber) return static_cast<int>(i);
  }
  return -1;
}

double FrameConditioner::getPixelAspectRatio() const {
  exception::throwUnless(mMovie != nullptr, "frame conditioner has no movie");
  return mMovie->getVideoTrack().getPixelAspectRatio();
}

void FrameConditioner::openMovie(const std::string& fileName, const std::string& imageFileSpec,
                                 const std::vector<std::string>& imageFiles) {
  // Opened into a local first, so a failure leaves the current movie in place. An image file spec
  // takes precedence over a file list, and the plain file name is used when both are empty.
  std::unique_ptr<movie::Movie> opened;
  if (!imageFileSpec.empty()) {
    opened = movie::makeImageSequenceMovie(fileName, imageFileSpec, nullptr);
  } else if (imageFiles.empty()) {
    opened = movie::makeMovie(fileName);
  } else {
    opened = movie::makeMovieFromFiles(imageFiles, true, nullptr);
  }
  exception::throwUnless(opened != nullptr, "frame conditioner could not open " + fileName);
  mMovie = std::move(opened);
}

FrameConditioner::FrameView FrameConditioner::getFrame(int frameNumber) {
  exception::throwUnless(mMovie != nullptr, "frame conditioner has no movie");
  // A failed seek leaves the previous frame current: it must not be written as this one.
  exception::throwUnless(mMovie->seekToFrame(frameNumber, true),
                         "frame conditioner failed to seek to frame " +
                             std::to_string(frameNumber));
  movie::VideoTrack& track = mMovie->getVideoTrack();
  // Allocated once and then reused, so a view returned earlier shows the newest frame after the
  // next call. Whatever is needed from a frame must be taken before another one is fetched.
  if (!mFrameBuffer) {
    mFrameBuffer = std::make_unique<image::Image<float, 3>>(track.getWidth(), track.getHeight());
  }
  // Conditioners change this copy, not the track's own frame.
  image::copyPixels(track.getFrameView(), mFrameBuffer->view());
  return mFrameBuffer->view();
}

int FrameConditioner::squarePixelWidth(int width, double pixelAspectRatio) {
  // Rounds to the nearest multiple of 16, ties downwards: 120 has remainder 8 and becomes 112, 124
  // has remainder 12 and becomes 128.
  const int scaled = static_cast<int>(width * pixelAspectRatio);
  const int remainder = scaled % 16;
  if (remainder == 0) return scaled;
  return remainder <= 8 ? scaled - remainder : scaled + 16 - remainder;
}

int FrameConditioner::writtenWidth(int width, double pixelAspectRatio) {
  return hasSquarePixels(pixelAspectRatio) ? width : squarePixelWidth(width, pixelAspectRatio);
}

bool FrameConditioner::histogramDiagnosticsOn() {
  return diagnostics::isEnabled() && histogramLogger()->isActive(diagnostics::level::Info);
}

void FrameConditioner::writeFrame(int frameNumber, movie::OutputMovie& output) {
  const FrameView frame = getFrame(frameNumber);
  // Conditioning comes before the stretch because the spec areas are given in source pixels.
  conditionFrame(frameNumber, frame);
  const double aspect = getPixelAspectRatio();
  if (hasSquarePixels(aspect)) {
    output.writeImageView(frame, frameNumber);
    return;
  }
  const int width = writtenWidth(frame.width(), aspect);
  const int height = frame.height();
  image::Image<float, 3> square(width, height);
  const image::ImageView<float, 3> target = square.view();
  // Source pixels per written pixel: 64 columns written as 80 give a step of 0.8. The height is
  // unchanged, so the vertical step is 1.
  const double scaleX = static_cast<double>(frame.width()) / width;
  const double scaleY = static_cast<double>(frame.height()) / height;
  image::Pixel<float, 3> sample;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Samples outside the frame leave the pixel black.
      if (image::sampleBilinear(frame, geometry::Point2<double>(x * scaleX, y * scaleY), sample)) {
        for (int c = 0; c < 3; ++c) target.plane(c)[y * target.stride() + x] = sample[c];
      }
    }
  }
  output.writeImageView(target, frameNumber);
}

bool FrameConditioner::writeClip(movie::OutputMovie& output, const ProgressCallback& progress) {
  {
    // Clears a stop left from an earlier run. The lock ends with this block, since isStopped takes
    // the same non-recursive mutex during the analysis.
    std::lock_guard<std::mutex> lock(mMutex);
    mStopped = false;
  }
  analyse(progress);
  if (!isStopped()) writePass(output, progress);
  // A stop during the last frame still returns false, although that frame was written.
  return !isStopped();
}

void FrameConditioner::writePass(movie::OutputMovie& output, const ProgressCallback& progress) {
  const std::vector<int> indexes = mClipFrameIndexes.values();
  const int count = static_cast<int>(indexes.size());
  // An empty clip reports its end at position 0: no frame was handled.
  int lastHandled = 0;
  for (const int index : indexes) {
    try {
      // Clip indexes count from 0, frame numbers from 1.
      writeFrame(index + 1, output);
    } catch (const std::exception& error) {
      Progress failed(render_state::kFailed, 1, index, count);
      failed.mMessage = error.what();
      reportProgress(progress, failed);
      // Rethrows the original exception with its type intact, after the callback has been told; no
      // closing record follows.
      throw;
    }
    lastHandled = index + 1;
    // Reported before the stop check, so a stop made inside the callback takes effect before the
    // next frame is read.
    reportProgress(progress, Progress(render_state::kRunning, 1, index + 1, count));
    if (isStopped()) break;
  }
  // Also reached after a stop, in which case reportProgress replaces the complete state with the
  // stopped one.
  reportProgress(progress, Progress(render_state::kComplete, 1, lastHandled, count));
}

void FrameConditioner::stop() {
  std::lock_guard<std::mutex> lock(mMutex);
  mStopped = true;
}

bool FrameConditioner::isStopped() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mStopped;
}

bool FrameConditioner::reportProgress(const ProgressCallback& progress, Progress record) const {
  if (!progress) return false;
  // Overrides whatever state the caller gave. The mutex is free again when the callback runs, so
  // the callback can call stop without a deadlock.
  if (isStopped()) record.mState = render_state::kStopped;
  return progress(record);
}

}  // namespace marquelle::core::clip
