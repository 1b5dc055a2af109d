/*
 * Moves one frame along the rows of a virtual clip, by timer ticks, single steps or seeks. Ticks
 * and steps share playNext, which waits for the clip's upcoming pictures, moves the row and
 * announces it. Rows and times are converted through the clip's frame count and the duration that
 * follows from its rate.
 */
#include "app/models/clips/virtual_playable.h"

#include <cmath>

#include "app/models/clips/virtual_clip.h"

namespace marquelle::app::models {
namespace {

// The interval of a move without a usable frame rate: 25 frames a second.
constexpr int kDefaultInterval = 40;

// Times made by getFrameTime carry rounding; the row they start must come back from them.
constexpr double kRowTolerance = 1e-9;

}  // namespace

VirtualPlayable::VirtualPlayable(VirtualClip& clip) : mClip(clip), mFrame(clip, 0), mTimer(this) {
  const double fps = getFps();
  // The cast cuts the fraction off: 30 frames a second give 33 ms, 24 give 41 ms.
  mTimer.setInterval(fps > 0.0 ? static_cast<int>(1000.0f / static_cast<float>(fps))
                               : kDefaultInterval);
  connect(&mTimer, &QTimer::timeout, this, &VirtualPlayable::playNext);
}

VirtualPlayable::~VirtualPlayable() = default;

void VirtualPlayable::play() {
  mTimer.start();
  emit playing(true);
}

void VirtualPlayable::stop() {
  mTimer.stop();
  emit playing(false);
}

void VirtualPlayable::stepForward() { playNext(); }

bool VirtualPlayable::advance() {
  const int next = mFrame.getIndex() + 1;
  if (next >= mClip.getFrameCount()) return false;
  mFrame.setIndex(next);
  return true;
}

double VirtualPlayable::getFps() {
  const double fps = mClip.getFps();
  return fps > 0.0 && std::isfinite(fps) ? fps : 0.0;
}

double VirtualPlayable::getDuration() {
  const double fps = getFps();
  return fps > 0.0 ? mClip.getFrameCount() / fps : 0.0;
}

int VirtualPlayable::getFrameCount() { return mClip.getFrameCount(); }

int VirtualPlayable::getFrameIndexAt(double seconds) {
  const int count = mClip.getFrameCount();
  const double duration = getDuration();
  if (count <= 0 || !(duration > 0.0)) return 0;
  // Without the tolerance a time from getFrameTime that rounding left just short of its row would
  // show the row before: 2.9999999999 becomes 3, not 2.
  const double row = std::trunc(seconds / duration * count + kRowTolerance);
  // Written as a negation so that a NaN time also ends at row 0 and never reaches the cast.
  if (!(row >= 0.0)) return 0;
  if (row >= count) return count - 1;
  return static_cast<int>(row);
}

double VirtualPlayable::getFrameTime(int index) {
  const int count = mClip.getFrameCount();
  if (count <= 0) return 0.0;
  return getDuration() * index / count;
}

bool VirtualPlayable::isPlaying() { return mTimer.isActive(); }

void VirtualPlayable::seek(int index, bool /*exact*/, bool /*wait*/) {
  mFrame.setIndex(index);
  emit frameChanged(mFrame.getIndex());
}

int VirtualPlayable::getCurrentIndex() { return mFrame.getIndex(); }

VideoClipModel* VirtualPlayable::getClip() { return &mClip; }

void VirtualPlayable::playNext() {
  // The timer is left running, so the next tick asks again.
  if (!mClip.prepareUpcomingFrames()) return;
  if (advance()) {
    emit frameChanged(mFrame.getIndex());
  } else if (isPlaying()) {
    // Stopping first makes listeners hear playing(false) before frameChanged(0). A single step at
    // the last row, with the timer off, changes nothing.
    stop();
    seek(0, true, false);
  }
}

}  // namespace marquelle::app::models
