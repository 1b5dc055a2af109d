#include "core/clip/render_worker.h"

#include <exception>
#include <mutex>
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

// What the worker thread uses, shared between the worker and its thread.
struct RenderWorker::State {
  void run();
  bool handleRenderProgress(const render::Renderer::ProgressReport& report);
  void reportProgress(const Renderer::Progress& progress) const;
  bool isStopRequested() const;
  void requestStop(bool abandoned);

  std::unique_ptr<render::Renderer> mPanorama;
  Renderer::ProgressCallback mCallback;
  mutable std::mutex mMutex;
  std::shared_ptr<movie::OutputMovie> mOutputMovie;
  int mOutputFrameCount = 0;
  bool mStopRequested = false;  // guarded by mMutex
  // The owner let go of the worker from its callback and hears nothing more; guarded by mMutex.
  bool mAbandoned = false;
  bool mFailed = false;
  int mCompletedFrames = 0;
  std::string mErrorText;
};

RenderWorker::RenderWorker(const std::string& outputFileName,
                           movie::OutputMovie::Configuration configuration, int width, int height,
                           int outputFrameCount, const PanoramaFactory& factory)
    : mState(std::make_shared<State>()) {
  // The output always has the render camera's frame size.
  configuration.mFrameWidth = width;
  configuration.mFrameHeight = height;
  mState->mOutputFrameCount = outputFrameCount;
  mState->mOutputMovie = std::make_shared<movie::OutputMovie>(outputFileName, configuration);
  mOutputFileName = mState->mOutputMovie->getFileName();
  mOutputFileSpec = mState->mOutputMovie->getFileSpec();
  State* const state = mState.get();
  mState->mPanorama = factory([state](render::Renderer::ProgressReport report) {
    return state->handleRenderProgress(report);
  });
}

RenderWorker::~RenderWorker() {
  if (mThread.joinable() && mThread.get_id() == std::this_thread::get_id()) {
    // Let go of from the owner's callback: the thread holds the state and ends by itself.
    mState->requestStop(true);
    mThread.detach();
    return;
  }
  stop();
  wait();
}

std::unique_ptr<movie::Movie> RenderWorker::makeOutputMovie() const {
  return movie::makeImageSequenceMovie(mOutputFileName, mOutputFileSpec, nullptr);
}

void RenderWorker::start(const Renderer::ProgressCallback& callback) {
  exception::throwUnless(!mStarted, "clip renderer already started");
  mStarted = true;
  mState->mCallback = callback;
  // The thread passes the state's mutex only once mThread is assigned: an owner may destroy the
  // worker from its first callback, and the destructor then reads mThread on the thread itself.
  std::lock_guard<std::mutex> lock(mState->mMutex);
  mThread = std::thread([state = mState] {
    { const std::lock_guard<std::mutex> started(state->mMutex); }
    state->run();
  });
}

void RenderWorker::stop() { mState->requestStop(false); }

void RenderWorker::wait() {
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

void RenderWorker::State::requestStop(bool abandoned) {
  std::lock_guard<std::mutex> lock(mMutex);
  mStopRequested = true;
  if (abandoned) mAbandoned = true;
}

bool RenderWorker::State::isStopRequested() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mStopRequested;
}

void RenderWorker::State::run() {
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

bool RenderWorker::State::handleRenderProgress(const render::Renderer::ProgressReport& report) {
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

void RenderWorker::State::reportProgress(const Renderer::Progress& progress) const {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAbandoned) return;
  }
  if (mCallback) mCallback(Renderer::Progress(progress));
}

}  // namespace marquelle::core::clip
