#pragma once

// FrameGetter: a loader thread for the images of displayed frames (frame.h) of one clip. A view
// hands it frames through fetch; a frame whose image the image registry holds, or any frame of a
// virtual clip (computed, not decoded), is completed at once in the caller's thread; every other
// frame is queued, and the thread loads the requests in order from its own copy of the clip,
// announcing each stored image with gotFrame(number), queued to the view's slot, and each load
// that stored none (the frame keeps its placeholder) with failedFrame(frame), so that no view
// waits for it. The number is the row the image was stored for; a failure names the frame itself,
// as no image tells which row it stood for when the answer arrives.
//
// Ownership: the user creates, starts, stops, waits for and deletes it, in that order; the clip
// is the user's and must outlive the getter. The copy is the getter's.
//
// Threads: the constructor, fetch, originalVideoClipChanged and the destructor run in the GUI
// thread, which alone touches the owner clip: a changed clip is copied there and the copy handed
// to the thread under mMutex. stop may be called from any thread but the getter's own; a stop is
// never lost (it interrupts the queue, which lasts). The getter's thread runs the loads and emits
// gotFrame or failedFrame; a load that throws is dropped, announced as failed, and the next one
// served.

#include <memory>
#include <mutex>
#include <string>

#include <QObject>
#include <boost/thread/thread.hpp>

#include "app/views/frames/frame.h"
#include "core/threads/message_queue.h"

namespace marquelle::app::models {
class VideoClipModel;
}

namespace marquelle::app::views {

class FrameGetter : public QObject {
  Q_OBJECT

 public:
  // Scheduling of the thread: Idle runs it under SCHED_IDLE, Inherit as the starting thread.
  enum class Priority { Idle, Inherit };

  // Copies the clip unless it is virtual, and follows its reload(); the thread is not started.
  // Throws core::exception::Exception "failed to connect frame getter signals" when reload()
  // cannot be connected.
  FrameGetter(const std::string& name, models::VideoClipModel* clip);
  ~FrameGetter() override;

  const std::string& getName() const { return mName; }

  void start(Priority priority);
  // While false, a getter started Idle runs as the starting thread does (true at first). For
  // tests that wait for a getter's answers on a loaded machine, where a thread under SCHED_IDLE
  // can go without a processor for minutes.
  static void setIdleSchedulingUsed(bool used);
  // Completes or queues the frame: 1 when done or queued, −1 when the queue has been stopped,
  // −2 when a wait for room was given up. loadedNow tells whether the image was stored before
  // the return (no gotFrame follows then).
  int fetch(const FramePtr& frame, bool& loadedNow);
  // Drops the requests not yet served; the thread goes on with later ones. GUI thread.
  void clearQueue() { mQueue.clear(); }
  // Ends the thread after the load in progress; queued requests are dropped.
  void stop();
  // Waits for the thread's end, without or with a limit in seconds (whether it ended).
  void wait();
  bool wait(double limitSeconds);

 signals:
  void gotFrame(int number);
  // A queued load that stored no image: the frame still shows its placeholder. The frame, not
  // its number: the view may have renumbered its frames before the answer arrives.
  void failedFrame(const FramePtr& frame);

 public slots:
  void originalVideoClipChanged();

 private:
  void run();
  // Takes over the copy the GUI thread made of the changed clip, if any.
  void refreshClip();
  bool stopRequested();
  // Only emits gotFrame (stored) or failedFrame. Two getters announcing at once both grow the GUI
  // thread's queue of posted events inside Qt, under a lock ThreadSanitizer cannot see
  // (frame_getters.supp names this function for it); not inlined, so that it keeps its frame.
  [[gnu::noinline]] void announceFrame(const FramePtr& frame, int number, bool stored);

  models::VideoClipModel* mClip;
  std::string mName;
  core::threads::MessageQueue<FramePtr> mQueue;
  std::unique_ptr<models::VideoClipModel> mClipCopy;
  bool mStop = false;
  bool mReloadPending = false;
  // The copy made in the GUI thread after the owner clip changed, until the thread takes it.
  std::unique_ptr<models::VideoClipModel> mPendingCopy;
  std::mutex mMutex;
  boost::thread mThread;
};

}  // namespace marquelle::app::views
