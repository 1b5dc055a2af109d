#pragma once

// RecordQueue: how a node's worker thread hands its records (a writer's or a renderer's
// reports) to the GUI thread without a queued signal. A queued call copies its arguments inside
// Qt, which is not built for ThreadSanitizer, so the sanitizer cannot see the hand-over as
// ordered; here the worker pushes each record under the queue's own lock and the GUI thread
// takes all of them, oldest first, when the node's delivery timer fires (every
// kRecordDeliveryInterval while the work runs) or when the work ends. No record or Qt event
// crosses threads.
//
// Threads: push and takeAll may run on any thread at any time.

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

namespace marquelle::app::models {

// How often a node's GUI-thread timer collects its worker's records.
constexpr std::chrono::milliseconds kRecordDeliveryInterval{20};

template <class Record>
class RecordQueue {
 public:
  void push(Record record) {
    const std::lock_guard<std::mutex> lock(mMutex);
    mRecords.push_back(std::move(record));
  }

  // Every record pushed so far, in the order pushed; the queue is left empty.
  std::deque<Record> takeAll() {
    std::deque<Record> records;
    const std::lock_guard<std::mutex> lock(mMutex);
    records.swap(mRecords);
    return records;
  }

 private:
  std::mutex mMutex;
  std::deque<Record> mRecords;
};

}  // namespace marquelle::app::models
