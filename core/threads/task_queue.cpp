#include "core/threads/task_queue.h"

#include "core/exception/exception.h"
#include "core/threads/work_priority.h"

namespace marquelle::core::threads {

TaskQueue::TaskQueue(int threadCount, std::uint64_t maxSize) : mTasks(maxSize) {
  exception::throwUnless(static_cast<unsigned>(threadCount - 1) <= kMaxThreads - 1,
                         "insane number of threads given to threads::Task");
  try {
    for (int number = 0; number < threadCount; ++number) {
      {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mLiveWorkers;
        ++mThreadCount;
      }
      try {
        mThreads.create_thread([this, number] { runWorker(number); });
      } catch (...) {
        std::lock_guard<std::mutex> lock(mMutex);
        --mLiveWorkers;
        --mThreadCount;
        throw;
      }
    }
  } catch (...) {
    // The workers made so far must not outlive the half-built pool.
    stopWorkers();
    throw;
  }
}

TaskQueue::~TaskQueue() {
  try {
    finish();
  } catch (...) {
    // A destructor cannot report; the workers are stopped below all the same.
  }
  stopWorkers();
}

QueueResult TaskQueue::push(const Task& task) { return mTasks.push(task); }

void TaskQueue::finish() {
  if (isFinished()) return;
  mTasks.clear();
  joinAll();
}

void TaskQueue::joinAll() {
  int threads = 0;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJoinStarted) return;
    mJoinStarted = true;
    threads = mThreadCount;
  }
  // Forced, so that a full queue with no worker left cannot block the stop.
  for (int i = 0; i < threads; ++i) mTasks.push([this] { markFinished(); }, PushMode::Force);
  mTasks.holdPushes();
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mFinishedCondition.wait(lock, [this] { return mFinished || mLiveWorkers == 0; });
    mFinished = true;
  }
  mThreads.join_all();
}

bool TaskQueue::isFinished() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFinished;
}

std::exception_ptr TaskQueue::getFirstError() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFirstError;
}

void TaskQueue::runWorker(int /*number*/) {
  // The pools do a render's work, and are made on the thread that starts it (the GUI thread).
  runAtWorkPriority();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mFinished) break;
    }
    Task task;
    const QueueResult result = mTasks.pop(task);
    // An interrupted queue never yields a task again.
    if (result == QueueResult::Interrupted) break;
    if (result != QueueResult::Done) continue;
    try {
      task();
    } catch (const boost::thread_interrupted&) {
      break;
    } catch (...) {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mFirstError) mFirstError = std::current_exception();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    --mLiveWorkers;
  }
  mFinishedCondition.notify_all();
}

void TaskQueue::markFinished() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mFinished = true;
  }
  mFinishedCondition.notify_all();
}

// Ends every worker at once, queued tasks or not: marks the pool finished, interrupts the queue
// (waking workers that wait for a task) and joins.
void TaskQueue::stopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mFinished = true;
  }
  boost::this_thread::disable_interruption noInterruption;
  mTasks.interrupt();
  mThreads.join_all();
}

}  // namespace marquelle::core::threads
