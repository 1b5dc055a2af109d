#include "app/views/frames/frame_getter.h"

#include <atomic>

#include <pthread.h>
#include <sched.h>

#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip_model.h"
#include "app/views/guarded.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {

using core::threads::QueueResult;

FrameGetter::FrameGetter(const std::string& name, models::VideoClipModel* clip)
    : mClip(clip), mName(name) {
  qRegisterMetaType<FramePtr>("FramePtr");
  if (!mClip->isVirtual()) {
    mClipCopy = mClip->clone();
    if (!connect(mClip, &models::VideoClipModel::reload, this,
                 &FrameGetter::originalVideoClipChanged)) {
      throw core::exception::Exception("failed to connect frame getter signals");
    }
  }
}

FrameGetter::~FrameGetter() {
  // A user that forgot to stop and wait would leave the thread reading members that go now.
  if (mThread.joinable()) {
    stop();
    mThread.join();
  }
}

namespace {
std::atomic<bool> sIdleSchedulingUsed{true};
}  // namespace

void FrameGetter::setIdleSchedulingUsed(bool used) { sIdleSchedulingUsed = used; }

void FrameGetter::start(Priority priority) {
  mThread = boost::thread([this] { run(); });
  if (priority == Priority::Idle && sIdleSchedulingUsed) {
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(mThread.native_handle(), SCHED_IDLE, &parameters);
  }
}

int FrameGetter::fetch(const FramePtr& frame, bool& loadedNow) {
  loadedNow = false;
  const int number = frame->getNumber();
  const std::string key = mClip->getImageKey();
  // A row the clip no longer has (the miniature of a dropped frame) has no source frame: the
  // registry is skipped and the request queued, and the thread drops its load.
  if (!key.empty() && number >= 0 && number < mClip->getFrameCount()) {
    osg::ref_ptr<osg::Image> image;
    float aspect = 1.0f;
    bool keyFrame = false;
    bool found = false;
    try {
      found = models::ImageRegistry::findImage(key, mClip->getSourceFrameIndex(number) + 1, image,
                                               aspect, keyFrame) &&
              image;
    } catch (const std::exception&) {
      found = false;
    }
    if (found) {
      frame->setImageForFrame(image, aspect, keyFrame, number);
      loadedNow = true;
      return 1;
    }
  }
  if (mClip->isVirtual()) {
    // Computed in the caller's thread; a frame the clip cannot give keeps its placeholder, as a
    // load the thread drops does.
    try {
      loadedNow = frame->loadImage(*mClip);
    } catch (const std::exception&) {
      loadedNow = false;
    }
    return 1;
  }
  return static_cast<int>(mQueue.push(frame));
}

void FrameGetter::stop() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  // An interrupt lasts, unlike a release of the waiting popper: a stop that comes between the
  // thread's look at mStop and its wait still ends that wait.
  mQueue.interrupt();
}

void FrameGetter::wait() {
  if (mThread.joinable()) mThread.join();
}

bool FrameGetter::wait(double limitSeconds) {
  if (!mThread.joinable()) return true;
  return mThread.try_join_for(boost::chrono::duration<double>(limitSeconds));
}

void FrameGetter::originalVideoClipChanged() {
  guarded("frame getter: copying the changed clip", [this] {
    std::unique_ptr<models::VideoClipModel> copy = mClip->clone();
    std::lock_guard<std::mutex> lock(mMutex);
    mPendingCopy = std::move(copy);
    mReloadPending = true;
  });
}

bool FrameGetter::stopRequested() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mStop;
}

void FrameGetter::refreshClip() {
  std::unique_ptr<models::VideoClipModel> copy;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mReloadPending) return;
    copy = std::move(mPendingCopy);
    mReloadPending = false;
  }
  if (copy) mClipCopy = std::move(copy);
}

void FrameGetter::announceFrame(const FramePtr& frame, int number, bool stored) {
  if (stored) {
    emit gotFrame(number);
  } else {
    emit failedFrame(frame);
  }
}

void FrameGetter::run() {
  while (!stopRequested()) {
    try {
      FramePtr frame;
      if (mQueue.pop(frame) != QueueResult::Done) {
        boost::this_thread::yield();
        continue;
      }
      refreshClip();
      // The frame is announced under the row its image was stored for: the GUI thread may have
      // renumbered it since it was queued, or while the clip's frame was looked up.
      int number = -1;
      bool stored = false;
      try {
        stored = mClipCopy && frame->loadImage(*mClipCopy, &number);
      } catch (const std::exception&) {
        // A frame that cannot be read is dropped; the next request is served.
      }
      if (number < 0) number = frame->getNumber();
      announceFrame(frame, number, stored);
    } catch (const std::exception&) {
      // The queue or the clip's copy failed: the next request is served.
    }
    boost::this_thread::yield();
  }
}

}  // namespace marquelle::app::views
