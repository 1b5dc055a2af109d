#include "core/clip/render_worker.h"

#include <exception>
#include <sstream>

#include "core/exception/exception.h"
#include "core/movie/movie_factory.h"

namespace marquelle::core::clip {

std::string Renderer::Progress::toString() const {
  std::ostringstream out;
  out << *this;
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const Renderer::Progress& progress) {
  return out << progress.mReport << " state " << progress.mState << " error \""
             << progress.mErrorText << "\"";
}

RenderWorker::RenderWorker(const std::string& outputFileName,
                           movie::OutputMovie::Configuration configuration, int width, int height,
                           int outputFrameCount, const PanoramaFactory& factory)
    : mOutputFrameCount(outputFrameCount) {
  // The output always has the render camera's frame size.
  configuration.mFrameWidth = width;
  configuration.mFrameHeight = height;
  mOutputMovie = std::make_shared<movie::OutputMovie>(outputFileName, configuration);
  mOutputFileName = mOutputMovie->getFileName();
  mOutputFileSpec = mOutputMovie->getFileSpec();
  mPanorama = factory(
      [this](render::Renderer::ProgressReport report) { return handleRenderProgress(report); });
}

RenderWorker::~RenderWorker() {
  stop();
  wait();
}

std::unique_ptr<movie::Movie> RenderWorker::makeOutputMovie() const {
  return movie::makeImageSequenceMovie(mOutputFileName, mOutputFileSpec, nullptr);
}

void RenderWorker::start(const Renderer::ProgressCallback& callback) {
  exception::throwUnless(!mThread.joinable() && mPanorama != nullptr,
                         "clip renderer already started");
  mCallback = callback;
  mThread = std::thread([this] { run(); });
}

void RenderWorker::stop() {
  std::lock_guard<std::mutex> lock(mMutex);
  mStopRequested = true;
}

void RenderWorker::wait() {
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

bool RenderWorker::isStopRequested() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mStopRequested;
}

void RenderWorker::run() {
  try {
    mPanorama->render();
  } catch (const std::exception& error) {
    mFailed = true;
    mErrorText = error.what();
  } catch (...) {
    mFailed = true;
    mErrorText = "unknown failure";
  }
  if (mFailed) {
    const render::Renderer::ProgressReport report(mCompletedFrames, mPanorama->getImageView(),
                                                  false, 0, true);
    Renderer::Progress progress(report);
    progress.mState = render_state::kFailed;
    progress.mErrorText = mErrorText;
    try {
      reportProgress(progress);
    } catch (...) {
      // The owner's callback failing on the last report leaves nothing more to tell it.
    }
  }
  mOutputMovie.reset();
  mPanorama.reset();
}

bool RenderWorker::handleRenderProgress(const render::Renderer::ProgressReport& report) {
  Renderer::Progress progress(report);
  const bool stopRequested = isStopRequested();
  progress.mState = render_state::kRunning;
  if (report.mFrameIsComplete) {
    bool written = true;
    if (!report.mIsFinal) {
      try {
        mOutputMovie->writeImageView(report.mImageView, report.mFrameIndex);
      } catch (const std::exception& error) {
        written = false;
        mFailed = true;
        mErrorText = error.what();
      } catch (...) {
        written = false;
        mFailed = true;
        mErrorText = "unknown failure";
      }
    }
    if (written) {
      ++mCompletedFrames;
      // Output frames are numbered from 1: the last one's number is the frame count.
      if (report.mFrameIndex == mOutputFrameCount) progress.mState = render_state::kComplete;
    }
    reportProgress(progress);
  }
  if (stopRequested) {
    progress.mState = render_state::kStopped;
    reportProgress(progress);
  }
  if (mFailed) {
    progress.mState = render_state::kFailed;
    progress.mErrorText = mErrorText;
    reportProgress(progress);
    return false;
  }
  return !stopRequested;
}

void RenderWorker::reportProgress(const Renderer::Progress& progress) const {
  if (mCallback) mCallback(Renderer::Progress(progress));
}

}  // namespace marquelle::core::clip
