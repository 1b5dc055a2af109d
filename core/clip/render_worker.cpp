#include "core/clip/render_worker.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sstream>
#include <vector>

#include <boost/thread/thread.hpp>

#include "core/exception/exception.h"
#include "core/threads/work_priority.h"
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

// Frames written into their image files on writer threads of their own while the render goes on
// with the next frames: each complete frame is copied into a slot and written by whichever writer
// is free, as many frames at once as there are writers, and handed back, oldest first, once its
// file is written. A render makes a frame in a few milliseconds where encoding its file takes
// tens, so the writers write several at once. The worker thread adds and takes; the writers only
// write.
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

  // `writers` threads (at least one), as many frames in flight.
  FrameWriter(movie::OutputMovie& output, int writers)
      : mOutput(output), mSlots(static_cast<std::size_t>(std::max(1, writers))) {
    for (std::size_t k = 0; k < mSlots.size(); ++k) mThreads.emplace_back([this] { write(); });
  }
  // Writes the frames added and not yet written, then ends the writers.
  ~FrameWriter() {
    boost::this_thread::disable_interruption noInterruption;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mEnding = true;
    }
    mChanged.notify_all();
    for (boost::thread& thread : mThreads) thread.join();
  }
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Whether every slot holds a frame not taken: the next add must wait for a take.
  bool full() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAdded - mTaken == mSlots.size();
  }
  // Whether a frame was added and not taken.
  bool holdsFrames() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAdded != mTaken;
  }

  // Copies the complete frame and has its file written; a slot must be free (not full).
  void add(const render::Renderer::ProgressReport& report) {
    Slot* slot = nullptr;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      slot = &mSlots[mAdded % mSlots.size()];
    }
    // The slot is free: no writer touches it until it is marked added.
    Frame& frame = slot->mFrame;
    frame.mFrameIndex = report.mFrameIndex;
    frame.mScanline = report.mScanline;
    frame.mImage.assign(report.mImageView);
    frame.mView = frame.mImage.view();
    frame.mFailed = false;
    frame.mErrorText.clear();
    {
      std::lock_guard<std::mutex> lock(mMutex);
      slot->mStage = Stage::kAdded;
      ++mAdded;
    }
    mChanged.notify_all();
  }

  // The oldest frame added and not taken once its file is written (or has failed), waiting for
  // it when `wait`; null when none is waiting, or, without `wait`, when it is not written yet.
  // It stays valid until the next add.
  const Frame* take(bool wait) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mTaken == mAdded) return nullptr;
    Slot& slot = mSlots[mTaken % mSlots.size()];
    if (!wait && slot.mStage != Stage::kWritten) return nullptr;
    mChanged.wait(lock, [&slot] { return slot.mStage == Stage::kWritten; });
    slot.mStage = Stage::kFree;
    ++mTaken;
    return &slot.mFrame;
  }

 private:
  enum class Stage { kFree, kAdded, kWriting, kWritten };
  struct Slot {
    Frame mFrame;
    Stage mStage = Stage::kFree;  // guarded by mMutex
  };

  // The oldest slot added and not yet claimed by a writer, or null; mMutex held.
  Slot* nextToWrite() {
    for (std::size_t k = mTaken; k < mAdded; ++k) {
      Slot& slot = mSlots[k % mSlots.size()];
      if (slot.mStage == Stage::kAdded) return &slot;
    }
    return nullptr;
  }

  void write() {
    threads::runAtWorkPriority();
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      Slot* slot = nullptr;
      mChanged.wait(lock, [&] { return (slot = nextToWrite()) != nullptr || mEnding; });
      if (slot == nullptr) return;
      slot->mStage = Stage::kWriting;
      lock.unlock();
      Frame& frame = slot->mFrame;
      try {
        mOutput.writeImageViewFile(frame.mView, frame.mFrameIndex);
      } catch (const std::exception& error) {
        frame.mFailed = true;
        frame.mErrorText = error.what();
      } catch (...) {
        frame.mFailed = true;
        frame.mErrorText = "unknown failure";
      }
      lock.lock();
      slot->mStage = Stage::kWritten;
      mChanged.notify_all();
    }
  }

  movie::OutputMovie& mOutput;
  // A ring: frame k added lies in slot k % size. A slot's frame is written by the worker thread
  // while the slot is free, by its writer while it is being written, and read by the worker
  // thread once it is written.
  std::vector<Slot> mSlots;
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::size_t mAdded = 0;  // frames added so far; guarded by mMutex
  std::size_t mTaken = 0;  // frames taken so far; guarded by mMutex
  bool mEnding = false;    // guarded by mMutex
  std::vector<boost::thread> mThreads;
};

}  // namespace frame_writing

// The most writers of image files a worker runs: each holds a copy of its frame.
constexpr int kMaxWriters = 8;

// What the worker thread uses, shared between the worker and its thread.
struct RenderWorker::State {
  void run();
  bool handleRenderProgress(const render::Renderer::ProgressReport& report);
  // Reports the frames added to the writer, oldest first, waiting for each one's file: all of
  // them, or the oldest while every writer holds a frame, so that the next one has room. Which
  // frames are told at a report depends on the reports alone, not on how fast files are
  // written: with one writer, each frame at the report after its own.
  enum class Written { kAll, kRoom };
  void reportWritten(Written which);
  void reportWrittenFrame(const frame_writing::FrameWriter::Frame& frame);
  void reportProgress(const Renderer::Progress& progress) const;
  bool isStopRequested() const;
  void requestStop(bool abandoned);

  std::unique_ptr<render::Renderer> mPanorama;
  Renderer::ProgressCallback mCallback;
  mutable std::mutex mMutex;
  std::shared_ptr<movie::OutputMovie> mOutputMovie;
  // Writes the image files while the render goes on with the next frames; none for a movie
  // file, which takes its frames in order on this thread.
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
  if (mState->mOutputMovie->writesImageFiles()) {
    // A writer per render thread, as each of them makes frames faster than one writer writes.
    mState->mWriter = std::make_unique<frame_writing::FrameWriter>(
        *mState->mOutputMovie, std::clamp(configuration.mEncodingThreads, 1, kMaxWriters));
  }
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
    threads::runAtWorkPriority();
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
    // The last frames of a render that ended without another report.
    reportWritten(Written::kAll);
  } catch (const std::exception& error) {
    mFailed = true;
    mErrorText = error.what();
  } catch (...) {
    mFailed = true;
    mErrorText = "unknown failure";
  }
  if (mFailed) {
    try {
      // The frames written before the failure are told first.
      reportWritten(Written::kAll);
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

void RenderWorker::State::reportWritten(Written which) {
  if (!mWriter) return;
  while (which == Written::kAll ? mWriter->holdsFrames() : mWriter->full()) {
    const frame_writing::FrameWriter::Frame* frame = mWriter->take(true);
    if (frame == nullptr) return;
    reportWrittenFrame(*frame);
  }
}

void RenderWorker::State::reportWrittenFrame(const frame_writing::FrameWriter::Frame& frame) {
  // The writer's copy stands for the frame: the render's image holds a later one by now.
  image::ImageView<float, 3> view = frame.mView;
  Renderer::Progress progress(
      render::Renderer::ProgressReport(frame.mFrameIndex, view, true, frame.mScanline, false));
  progress.mState = render_state::kRunning;
  if (frame.mFailed) {
    mFailed = true;
    mErrorText = frame.mErrorText;
  } else {
    ++mCompletedFrames;
    // Output frames are numbered from 1: the last one's number is the frame count.
    if (frame.mFrameIndex == mOutputFrameCount) progress.mState = render_state::kComplete;
  }
  reportProgress(progress);
}

bool RenderWorker::State::handleRenderProgress(const render::Renderer::ProgressReport& report) {
  // The oldest frames before, while every writer holds one, are told before anything of this
  // one (the owner may stop the render there); before the last frame, all of them.
  const bool last = report.mFrameIndex == mOutputFrameCount;
  reportWritten(report.mFrameIsComplete && (last || report.mIsFinal) ? Written::kAll
                                                                    : Written::kRoom);
  Renderer::Progress progress(report);
  const bool stopRequested = isStopRequested();
  progress.mState = render_state::kRunning;
  // The last frame is written straight from the render's image, which stays as it is until
  // this report returns: a copy for the writer would only be waited for here.
  const bool toWriter = mWriter && !report.mIsFinal && !last;
  if (report.mFrameIsComplete && !mFailed) {
    if (toWriter) {
      // Written while the render goes on, and told at a later report, or now when the render
      // ends here.
      mWriter->add(report);
      if (stopRequested) reportWritten(Written::kAll);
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
  // A render that ends here tells every frame written before it ends.
  if (stopRequested || mFailed) reportWritten(Written::kAll);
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
