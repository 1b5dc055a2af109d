#pragma once

// Runs a test's body on a boost::thread whose interruption was requested before the body began,
// as happens to an object destroyed on a worker that is being interrupted. Include only from
// tests that link Boost.Thread.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

namespace marquelle::testing {

// Whether the body ran to its end with the interruption request still pending. A body that
// hangs for a minute ends the program: a thread stuck on a mutex cannot be interrupted, and the
// suite must not hang.
inline bool runOnInterruptedThread(const std::function<void()>& body) {
  std::atomic<bool> done{false};
  std::atomic<bool> pending{false};
  boost::thread thread([&] {
    // No interruption point before the body: the request waits for it.
    while (!boost::this_thread::interruption_requested()) boost::this_thread::yield();
    body();
    pending = boost::this_thread::interruption_requested();
    done = true;
  });
  thread.interrupt();
  if (!thread.try_join_for(boost::chrono::seconds(60))) {
    std::cerr << "the body on the interrupted thread hangs\n";
    std::abort();
  }
  return done && pending;
}

}  // namespace marquelle::testing
