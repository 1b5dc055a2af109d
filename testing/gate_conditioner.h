#pragma once

// A frame conditioner for the tests of the conditioned clip's write: it holds each frame until
// the write is stopped (bounded, so that a fault fails the test instead of hanging it), throws a
// non-standard exception, or passes the frames through unchanged. Header-only; a test that
// includes it links core_clip.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/clip/frame_conditioner.h"

namespace marquelle::testing {

class GateConditioner : public core::clip::FrameConditioner {
 public:
  enum class Mode { HoldUntilStopped, ThrowNonStandard, PassThrough };
  explicit GateConditioner(Mode mode) : FrameConditioner("Gated"), mMode(mode) {}
  GateConditioner(const GateConditioner& other) : FrameConditioner(other), mMode(other.mMode) {}
  std::unique_ptr<FrameConditioner> clone() const override {
    return std::make_unique<GateConditioner>(*this);
  }
  bool usesFrameSpecs() const override { return true; }
  void conditionFrame(int, const FrameView&) override {
    if (mMode == Mode::ThrowNonStandard) throw 42;
    if (mMode == Mode::PassThrough) return;
    mHolding = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!isStopped() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Set once a frame is held.
  std::atomic<bool> mHolding{false};

 private:
  Mode mMode;
};

}  // namespace marquelle::testing
