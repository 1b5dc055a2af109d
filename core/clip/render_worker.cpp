#include "core/clip/render_worker.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sstream>

#include <boost/thread/thread.hpp>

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

// In a named namespace of its own, as the worker state that holds it has linkage.
namespace frame_writing {

// A frame written into its image file on a thread of its own while the render goes on with the
// next frame: the complete frame is copied and written by the writer, and handed back once its
// file is written. The worker thread adds and takes, one frame at a time; the writer only writes.
class FrameWriter {
 public:
  struct Frame {
    int mFrameIndex = 0;
    int mScanline = 0;
    image::Image<float, 3> mImage;     // kept from frame to frame, so that its pages stay
    image::ImageView<float, 3> mView;  // of mImage, for the report
    bool mFailed = false;
    std::string mErrorText;
  };

  explicit FrameWriter(movie::OutputMovie& output)
      : mOutput(output), mThread([this] { write(); }) {}
  // Writes the frame added and not yet written, then ends the writer.
  ~FrameWriter() {
    boost::this_thread::disable_interruption noInterruption;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mEnding = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Copies the complete frame and has its file written; the frame before must have been taken.
  void add(const render::Renderer::ProgressReport& report) {
    mFrame.mFrameIndex = report.mFrameIndex;
    mFrame.mScanline = report.mScanline;
    mFrame.mImage.assign(report.mImageView);
    mFrame.mView = mFrame.mImage.view();
    mFrame.mFailed = false;
    mFrame.mErrorText.clear();
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mPending = true;
      mWritten = false;
    }
    mChanged.notify_all();
  }

  // The frame added, once its file is written (or has failed); null when none is waiting. It
  // stays valid until the next add.
  const Frame* take() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mPending) return nullptr;
    mChanged.wait(lock, [this] { return mWritten; });
    mPending = false;
    return &mFrame;
  }

 private:
  void write() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      mChanged.wait(lock, [this] { return (mPending && !mWritten) || mEnding; });
      if (!mPending || mWritten) return;
      lock.unlock();
      try {
        mOutput.writeImageViewFile(mFrame.mView, mFrame.mFrameIndex);
      } catch (const std::exception& error) {
        mFrame.mFailed = true;
        mFrame.mErrorText = error.what();
      } catch (...) {
        mFrame.mFailed = true;
        mFrame.mErrorText = "unknown failure";
      }
      lock.lock();
      mWritten = true;
      mChanged.notify_all();
    }
  }

  movie::OutputMovie& mOutput;
  // Written by the worker thread while no write is pending, by the writer while one is.
  Frame mFrame;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mPending = false;  // a frame was added and not taken; guarded by mMutex
  bool mWritten = false;  // its file is written (or failed); guarded by mMutex
  bool mEnding = false;   // guarded by mMutex
  boost::thread mThread;
};

}  // namespace frame_writing

// What the worker thread uses, shared between the worker and its thread.
struct RenderWorker::State {
  void run();
  bool handleRenderProgress(const render::Renderer::ProgressReport& report);
  // Reports the frame whose file the writer has written (waiting for it), if one was added.
  void reportWritten();
  void reportProgress(const Renderer::Progress& progress) const;
  bool isStopRequested() const;
  void requestStop(bool abandoned);

  std::unique_ptr<render::Renderer> mPanorama;
  Renderer::ProgressCallback mCallback;
  mutable std::mutex mMutex;
  std::shared_ptr<movie::OutputMovie> mOutputMovie;
  // Writes each image file while the render goes on with the next frame; none for a movie file,
  // which takes its frames in order on this thread.
  std::unique_ptr<frame_writing::FrameWriter> mWriter;
  int mOutputFrameCount = 0;
  bool mStopRequested = false;  // guarded by mMutex
  // The owner let go of the worker from its callback and hears nothing more; guarded by mMutex.
  bool mAbandoned = false;
  bool mFailed = false;
  int mCompletedFrames = 0;
  std::string mErrorText;
};

movie::OutputMovie::Configuration withEncodingThreads(
    movie::OutputMovie::Configuration configuration, int threads) {
  configuration.mEncodingThreads = threads;
  return configuration;
}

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
  if (mState->mOutputMovie->writesImageFiles())
    mState->mWriter = std::make_unique<frame_writing::FrameWriter>(*mState->mOutputMovie);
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
    // The last frame of a render that ended without another report.
    reportWritten();
  } catch (const std::exception& error) {
    mFailed = true;
    mErrorText = error.what();
  } catch (...) {
    mFailed = true;
    mErrorText = "unknown failure";
  }
  if (mFailed) {
    try {
      // A frame written before the failure is told first.
      reportWritten();
      const render::Renderer::ProgressReport report(mCompletedFrames, mPanorama->getImageView(),
                                                    false, 0, true);
      Renderer::Progress progress(report);
      progress.mState = render_state::kFailed;
      progress.mErrorText = mErrorText;
      reportProgress(progress);
    } catch (...) {
      // The owner's callback failing on the last report leaves nothing more to tell it.
    }
  }
  mWriter.reset();
  mOutputMovie.reset();
  mPanorama.reset();
}

void RenderWorker::State::reportWritten() {
  if (!mWriter) return;
  const frame_writing::FrameWriter::Frame* frame = mWriter->take();
  if (frame == nullptr) return;
  // The writer's copy stands for the frame: the render's image holds the next one by now.
  image::ImageView<float, 3> view = frame->mView;
  Renderer::Progress progress(
      render::Renderer::ProgressReport(frame->mFrameIndex, view, true, frame->mScanline, false));
  progress.mState = render_state::kRunning;
  if (frame->mFailed) {
    mFailed = true;
    mErrorText = frame->mErrorText;
  } else {
    ++mCompletedFrames;
    // Output frames are numbered from 1: the last one's number is the frame count.
    if (frame->mFrameIndex == mOutputFrameCount) progress.mState = render_state::kComplete;
  }
  reportProgress(progress);
}

bool RenderWorker::State::handleRenderProgress(const render::Renderer::ProgressReport& report) {
  // The frame before, whose file was written meanwhile, is told before anything of this one;
  // the owner may stop the render there.
  reportWritten();
  Renderer::Progress progress(report);
  const bool stopRequested = isStopRequested();
  progress.mState = render_state::kRunning;
  if (report.mFrameIsComplete && !mFailed) {
    // The last frame is written straight from the render's image, which stays as it is until
    // this report returns: a copy for the writer would only be waited for here.
    const bool last = report.mFrameIndex == mOutputFrameCount;
    if (mWriter && !report.mIsFinal && !last) {
      // Written while the render goes on, and told at the next report, or now when the render
      // ends here.
      mWriter->add(report);
      if (stopRequested) reportWritten();
    } else {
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
        if (last) progress.mState = render_state::kComplete;
      }
      reportProgress(progress);
    }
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
