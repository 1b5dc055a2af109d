#pragma once

// Bounded waits for tests of threads: a fault makes the test fail after the limit instead of
// hanging the suite.

#include <chrono>
#include <functional>
#include <thread>

namespace marquelle::testing {

// Polls the condition every millisecond until it holds or the limit has passed; returns whether
// it held.
inline bool waitUntil(const std::function<bool()>& condition, double limitSeconds = 10.0) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Gives another thread time to reach a blocking call; used only to show that it stays blocked.
inline void pause(double seconds = 0.05) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace marquelle::testing
