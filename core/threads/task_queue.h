#pragma once

// TaskQueue: a pool of worker threads fed through one bounded message queue of tasks. A producer
// pushes tasks (functions without arguments or result); each worker repeatedly takes the oldest
// task and runs it. The pool is stopped by queueing one stop task per worker and joining them.
//
// The workers run at the work threads' priority (work_priority.h), below the thread that made the
// pool.
//
// A task that throws does not end its worker: the worker goes on with the next task, and the
// first such exception is kept for the owner (getFirstError), so no work is silently lost.
//
// Thread safety: any thread may push. finish, joinAll and the destructor must be called by one
// thread at a time, and never by a worker of the pool. The owner holds the pool through a unique
// pointer and deletes it when the work ends; a pool cannot be restarted.

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include "core/threads/message_queue.h"

namespace marquelle::core::threads {

class TaskQueue {
 public:
  using Task = std::function<void()>;
  using Tasks = MessageQueue<Task>;

  static constexpr int kMaxThreads = 1024;

  // Starts threadCount workers (1 to 1024, else "insane number of threads given to
  // threads::Task") over a task queue of the given maximum size in bytes.
  explicit TaskQueue(int threadCount, std::uint64_t maxSize = Tasks::kUnbounded);
  ~TaskQueue();

  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Queues a task, waiting while the queue is full or its pushes are held. Done when queued,
  // Interrupted once the pool is being destroyed. A push after finish waits until destruction.
  QueueResult push(const Task& task);

  // Drops the tasks still queued, lets the running ones complete and joins every worker.
  // Does nothing once the pool has finished.
  void finish();

  // Queues one stop task per worker behind the queued tasks, holds further pushes, and joins
  // every worker. Returns also when every worker has already ended.
  void joinAll();

  bool isFinished() const;

  Tasks& getTasks() { return mTasks; }

  // The first exception that left a task, or null when none has.
  std::exception_ptr getFirstError() const;

  int getThreadCount() const { return mThreadCount; }

 private:
  void runWorker(int number);
  void markFinished();
  void stopWorkers();

  boost::thread_group mThreads;
  mutable std::mutex mMutex;  // guards the fields below mTasks
  boost::condition_variable_any mFinishedCondition;
  Tasks mTasks;
  bool mFinished = false;
  bool mJoinStarted = false;
  int mThreadCount = 0;
  int mLiveWorkers = 0;
  std::exception_ptr mFirstError;
};

}  // namespace marquelle::core::threads
