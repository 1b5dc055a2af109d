#pragma once

// A boost::thread for tests that is always joined: joinWithin() bounds the wait, and the
// destructor interrupts a thread that is still running (every wait of the thread facilities is
// an interruption point) before it joins, so a faulty test fails instead of hanging.
// Include only from tests that link Boost.Thread.

#include <utility>

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

namespace marquelle::testing {

class BackgroundThread {
 public:
  template <typename Function>
  explicit BackgroundThread(Function function) : mThread(std::move(function)) {}

  ~BackgroundThread() {
    if (mThread.joinable()) {
      mThread.interrupt();
      mThread.join();
    }
  }

  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Whether the thread ended within the limit.
  bool joinWithin(double seconds = 10.0) {
    if (!mThread.joinable()) return true;
    return mThread.try_join_for(boost::chrono::milliseconds(static_cast<long>(seconds * 1000.0)));
  }

  boost::thread& thread() { return mThread; }

 private:
  boost::thread mThread;
};

}  // namespace marquelle::testing
