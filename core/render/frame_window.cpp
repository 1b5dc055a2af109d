#include "core/render/frame_window.h"

#include <algorithm>
#include <utility>

namespace marquelle::core::render {

FrameWindow::FrameWindow(InputClip& clip, std::vector<int> frames, std::size_t size, int users,
                         std::size_t openEnd)
    : mClip(clip),
      mFrames(std::move(frames)),
      mSlots(std::max<std::size_t>(1, size)),
      mDone(static_cast<std::size_t>(std::max(1, users)), 0),
      mOpenEnd(openEnd) {}

FrameWindow::~FrameWindow() = default;

std::size_t FrameWindow::doneByAll() const { return *std::min_element(mDone.begin(), mDone.end()); }

void FrameWindow::letGo(std::size_t from, std::size_t end) {
  for (std::size_t k = from; k < end; ++k) {
    Fetched& slot = mSlots[k % mSlots.size()];
    slot.mFrame.reset();
    slot.mRegion = nullptr;
    slot.mCamera = nullptr;
  }
}

void FrameWindow::load() {
  const std::size_t size = mSlots.size();
  std::size_t letGoEnd = 0;
  std::size_t loadedEnd = 0;
  for (std::size_t k = 0; k < mFrames.size(); ++k) {
    std::size_t doneEnd = 0;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      // Room for frame k: the one `size` before it is done by every user.
      mChanged.wait(lock, [&] { return mClosed || doneByAll() + size > k; });
      if (mClosed) break;
      // Only frames fetched so far, before k, can be let go.
      doneEnd = std::min(k, doneByAll());
    }
    letGo(letGoEnd, doneEnd);
    letGoEnd = doneEnd;
    try {
      Fetched& slot = mSlots[k % size];
      const int index = mFrames[k];
      slot.mIndex = index;
      slot.mFrame = std::make_unique<FetchedFrame>(mClip, index);
      slot.mMapping = image::FrameToImage(slot.mFrame->view().width(),
                                          slot.mFrame->view().height(),
                                          mClip.getPixelAspectRatio());
      slot.mRegion = &mClip.getActionRegion(index);
      slot.mCamera = &mClip.getCameraMove().mFrames[index];
    } catch (...) {
      std::lock_guard<std::mutex> lock(mMutex);
      mError = std::current_exception();
      mClosed = true;
      mChanged.notify_all();
      break;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    loadedEnd = mLoadedEnd = k + 1;
    mChanged.notify_all();
  }
  {
    // No frame is let go while a user may still read it.
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return mLeft == static_cast<int>(mDone.size()); });
  }
  // A fetch that failed may have left its frame half set.
  letGo(letGoEnd, std::min(mFrames.size(), loadedEnd + 1));
  std::lock_guard<std::mutex> lock(mMutex);
  mLoaderEnded = true;
  // Notified under the lock: finish may destroy the window as soon as it sees the end.
  mChanged.notify_all();
}

std::size_t FrameWindow::take(std::size_t position) {
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock,
                [&] { return mClosed || (position < mLoadedEnd && position < mOpenEnd); });
  if (mClosed) return position;
  return std::min(mLoadedEnd, mOpenEnd);
}

void FrameWindow::done(int user, std::size_t end) {
  std::lock_guard<std::mutex> lock(mMutex);
  mDone[static_cast<std::size_t>(user)] = end;
  mChanged.notify_all();
}

bool FrameWindow::waitAllDone(std::size_t end) {
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [&] { return mClosed || doneByAll() >= end; });
  return doneByAll() >= end;
}

void FrameWindow::open(std::size_t end) {
  std::lock_guard<std::mutex> lock(mMutex);
  mOpenEnd = std::max(mOpenEnd, end);
  mChanged.notify_all();
}

void FrameWindow::close() {
  std::lock_guard<std::mutex> lock(mMutex);
  mClosed = true;
  mChanged.notify_all();
}

void FrameWindow::leave(int /*user*/) {
  std::lock_guard<std::mutex> lock(mMutex);
  ++mLeft;
  mChanged.notify_all();
}

void FrameWindow::finish() {
  std::unique_lock<std::mutex> lock(mMutex);
  mClosed = true;
  mChanged.notify_all();
  mChanged.wait(lock, [&] { return mLoaderEnded; });
  if (mError) std::rethrow_exception(mError);
}

}  // namespace marquelle::core::render
