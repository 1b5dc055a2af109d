#pragma once

// MessageQueue: the first-in, first-out queue through which the program's threads hand work to
// each other, bounded by the total size in bytes of the messages it holds.
//
// Producers push and consumers pop, each blocking while it cannot proceed. The owner can hold back
// pushes, wake one waiting pusher or popper so that it gives up, wait until the consumers have
// emptied the queue, and interrupt the queue so that every blocked thread returns; destruction
// interrupts first, so no thread is left waiting on a queue that goes away.
//
// Thread safety: every operation may be called from any thread at any time, except that no thread
// may enter the queue once its destruction has begun. Waits are Boost.Thread interruption points.
// The queue owns copies of its messages and destroys each one when it is popped, cleared,
// discarded by an interrupt or left over at destruction.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include "core/exception/exception.h"
#include "core/threads/duration.h"

namespace marquelle::core::threads {

// The result of a push or a pop; the task queue and the command queue return it too.
enum class QueueResult : std::int32_t {
  Done = 1,          // the message was pushed or taken
  Interrupted = -1,  // the queue has been interrupted (or is being destroyed)
  Aborted = -2,      // a waiting push or pop was aborted
  WouldWait = -3,    // a push in mode NoWait could not push at once
};

std::ostream& operator<<(std::ostream& out, QueueResult result);

// How a push behaves when it cannot push at once.
enum class PushMode {
  Wait,        // block until the message fits and pushes are not held
  NoWait,      // return WouldWait
  Force,       // store beyond the maximum, unless pushes are held (then wait)
  ThrowIfFull  // throw "queue full", unless pushes are held (then wait)
};

std::ostream& operator<<(std::ostream& out, PushMode mode);

// How a message type is accounted in a queue. The defaults hold for every message type whose
// messages all count for their object size; a type with a payload of its own (the movie tracks'
// packets) specialises this template next to its own definition.
//   messageSize: the bytes that one message counts for; never 0.
//   growthLimit: a message larger than the queue's maximum but not larger than this raises the
//                maximum to its own size; a larger one is refused ("message too big").
template <typename MessageType>
struct MessageTraits {
  static std::uint64_t messageSize(const MessageType&) { return sizeof(MessageType); }
  static constexpr std::uint64_t growthLimit = 0;
};

template <typename MessageType, typename Traits = MessageTraits<MessageType>>
class MessageQueue {
 public:
  using Predicate = std::function<bool(const MessageType&)>;

  static constexpr std::uint64_t kUnbounded = ~std::uint64_t{0};

  explicit MessageQueue(std::uint64_t maxSize = kUnbounded) : mMaxSize(maxSize) {
    exception::throwUnless(maxSize >= sizeof(MessageType),
                           "queue maximum size is less than sizeof( MessageType )");
  }

  ~MessageQueue() {
    // A destructor cannot let an interruption request of the destroying thread escape.
    boost::this_thread::disable_interruption noInterruption;
    interrupt();
  }

  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Appends a copy of the message; see PushMode for what happens when it does not fit or pushes
  // are held. Throws "message too big (...)" for a message that can never fit, and "queue full"
  // in mode ThrowIfFull; nothing is stored then.
  QueueResult push(const MessageType& message, PushMode mode = PushMode::Wait) {
    const std::uint64_t size = Traits::messageSize(message);
    std::unique_lock<std::mutex> lock(mMutex);
    if (size > mMaxSize) {
      if (size > Traits::growthLimit) throwTooBig(size, mSize, mMaxSize);
      mMaxSize = size;
    }
    if (!mPushHeld && fits(size)) return store(lock, message, size);
    if (mode == PushMode::NoWait) return QueueResult::WouldWait;
    if (!mPushHeld) {
      if (mode == PushMode::Force) return store(lock, message, size);
      if (mode == PushMode::ThrowIfFull) throw exception::Exception("queue full");
    }
    if (mInterrupted) return QueueResult::Interrupted;
    while (mPushHeld || !fits(size)) {
      WaitingCount waiting(mPushersWaiting);
      mPushAborted = false;
      mNotFull.wait(lock);
      waiting.leave();
      if (mPushAborted) return QueueResult::Aborted;
      if (mInterrupted) return QueueResult::Interrupted;
    }
    exception::throwUnless(fits(size), "Queue full after queueNotFull wait");
    return store(lock, message, size);
  }

  // Takes the oldest message into the argument, waiting while there is none. The argument is
  // left unchanged unless the result is Done.
  QueueResult pop(MessageType& message) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mMessages.empty()) {
      mDrained.notify_all();
      if (mInterrupted) return QueueResult::Interrupted;
      for (;;) {
        WaitingCount waiting(mPoppersWaiting);
        mPopAborted = false;
        mNotEmpty.wait(lock);
        waiting.leave();
        if (mPopAborted) return QueueResult::Aborted;
        if (mInterrupted) return QueueResult::Interrupted;
        if (!mMessages.empty()) break;
      }
      exception::throwUnless(mSize != 0, "queue empty after onQueueEmpty wait");
    }
    const std::uint64_t size = Traits::messageSize(mMessages.back());
    message = std::move(mMessages.back());
    mMessages.pop_back();
    mSize -= size;
    lock.unlock();
    mNotFull.notify_all();
    return QueueResult::Done;
  }

  // Discards every queued message.
  void clear() {
    std::deque<MessageType> discarded;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      discarded.swap(mMessages);
      mSize = 0;
    }
    // Every waiting pusher may fit now, not only one.
    mNotFull.notify_all();
    // The messages are destroyed here, outside the lock, so that a message whose destructor is
    // slow or touches the queue cannot stall or deadlock the other threads.
  }

  // Discards the messages, makes every present and future push and pop return Interrupted, and
  // returns only when no thread is blocked in the queue any more. The queue stays interrupted.
  void interrupt() {
    clear();
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mPushHeld = true;
      mInterrupted = true;
    }
    mNotFull.notify_all();
    mNotEmpty.notify_all();
    mDrained.notify_all();
    waitUntilLeft(mPushersWaiting);
    waitUntilLeft(mPoppersWaiting);
    waitUntilLeft(mDrainersWaiting);
  }

  // Makes one pusher (popper) that is waiting at this moment return Aborted; an abort made while
  // nobody waits has no lasting effect.
  void abortPush() {
    std::lock_guard<std::mutex> lock(mMutex);
    mPushAborted = true;
    mNotFull.notify_one();
  }

  void abortPop() {
    std::lock_guard<std::mutex> lock(mMutex);
    mPopAborted = true;
    mNotEmpty.notify_one();
  }

  // While pushes are held every push waits (or returns WouldWait in mode NoWait), even when the
  // message would fit.
  void holdPushes() {
    std::lock_guard<std::mutex> lock(mMutex);
    mPushHeld = true;
  }

  void releasePushes() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mPushHeld = false;
    }
    mNotFull.notify_all();
  }

  // The sum of the message sizes of the queued messages, in bytes.
  std::uint64_t size() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSize;
  }

  std::uint64_t maxSize() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMaxSize;
  }

  std::size_t count() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages.size();
  }

  bool empty() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages.empty();
  }

  // The threads blocked inside a push (a pop) at this moment.
  std::int32_t pushersWaiting() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPushersWaiting;
  }

  std::int32_t poppersWaiting() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPoppersWaiting;
  }

  // Waits until the queue is empty and idle: a consumer has taken the last message, dealt with
  // it and come back to wait for another (or the queue was interrupted). Returns at once when
  // that already holds. "Idle" is exact for a queue with one consumer, which is how the command
  // queue uses it; with several it means that at least one of them waits for work.
  void waitUntilDrained() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (drained()) return;
    WaitingCount waiting(mDrainersWaiting);
    mDrained.wait(lock, [this] { return drained(); });
  }

  // The same with a time limit; returns whether the queue drained within it.
  bool waitUntilDrained(const boost::posix_time::time_duration& limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (drained()) return true;
    WaitingCount waiting(mDrainersWaiting);
    return mDrained.timed_wait(lock, limit, [this] { return drained(); });
  }

  // Whether a queued message satisfies the predicate, tested newest message first. The predicate
  // runs under the queue's lock and must not call the queue.
  bool anyQueued(const Predicate& predicate) const {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const MessageType& message : mMessages) {
      if (predicate(message)) return true;
    }
    return false;
  }

  [[noreturn]] static void throwTooBig(std::uint64_t messageSize, std::uint64_t size,
                                       std::uint64_t maxSize) {
    std::ostringstream text;
    text << "message too big (" << messageSize << " bytes) for queue, size " << size << ", max "
         << maxSize;
    throw exception::Exception(text.str());
  }

 private:
  // Counts a thread as blocked for as long as it waits, also when the wait ends by an exception
  // (a Boost.Thread interruption), so that interrupt() never waits for a thread that has gone.
  class WaitingCount {
   public:
    explicit WaitingCount(std::int32_t& counter) : mCounter(&counter) { ++*mCounter; }
    ~WaitingCount() { leave(); }
    void leave() {
      if (mCounter) --*mCounter;
      mCounter = nullptr;
    }

   private:
    std::int32_t* mCounter;
  };

  // mSize + size <= mMaxSize, without wrapping around (a forced push may leave mSize above
  // mMaxSize).
  bool fits(std::uint64_t size) const { return mSize <= mMaxSize && size <= mMaxSize - mSize; }

  bool drained() const { return mInterrupted || (mMessages.empty() && mPoppersWaiting > 0); }

  QueueResult store(std::unique_lock<std::mutex>& lock, const MessageType& message,
                    std::uint64_t size) {
    mMessages.push_front(message);
    mSize += size;
    lock.unlock();
    mNotEmpty.notify_all();
    return QueueResult::Done;
  }

  void waitUntilLeft(const std::int32_t& counter) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mMutex);
        if (counter <= 0) return;
      }
      sleep(0.01);
    }
  }

  std::deque<MessageType> mMessages;  // newest at the front, oldest at the back
  std::uint64_t mMaxSize;
  std::uint64_t mSize = 0;
  std::int32_t mPushersWaiting = 0;
  std::int32_t mPoppersWaiting = 0;
  std::int32_t mDrainersWaiting = 0;
  mutable std::mutex mMutex;
  boost::condition_variable_any mNotEmpty;
  boost::condition_variable_any mNotFull;
  boost::condition_variable_any mDrained;
  bool mInterrupted = false;
  bool mPushHeld = false;
  bool mPushAborted = false;
  bool mPopAborted = false;
};

}  // namespace marquelle::core::threads
