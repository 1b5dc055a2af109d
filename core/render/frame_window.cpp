#include "core/render/frame_window.h"

#include <algorithm>
#include <utility>

namespace marquelle::core::render {

FrameWindow::FrameWindow(InputClip& clip, std::vector<int> frames, std::size_t size, int users,
                         std::size_t openEnd, int loaders)
    : mClip(clip),
      mFrames(std::move(frames)),
      mSlots(std::max<std::size_t>(1, size)),
      mDone(static_cast<std::size_t>(std::max(1, users)), 0),
      mLoaders(std::max(1, loaders)),
      mIn(mFrames.size(), 0),
      mOpenEnd(openEnd) {}

FrameWindow::~FrameWindow() = default;

std::size_t FrameWindow::doneByAll() const { return *std::min_element(mDone.begin(), mDone.end()); }

void FrameWindow::letGo(Fetched& slot) {
  slot.mFrame.reset();
  slot.mRegion = nullptr;
  slot.mCamera = nullptr;
}

void FrameWindow::load() {
  const std::size_t size = mSlots.size();
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    // Room for the next frame: the one `size` before it is done by every user.
    mChanged.wait(lock, [&] {
      return mClosed || mNextLoad >= mFrames.size() || doneByAll() + size > mNextLoad;
    });
    if (mClosed || mNextLoad >= mFrames.size()) break;
    const std::size_t k = mNextLoad++;
    lock.unlock();
    // The slot's frame before, `size` positions back, is done by everyone: this loader alone
    // touches the slot now.
    Fetched& slot = mSlots[k % size];
    letGo(slot);
    try {
      const int index = mFrames[k];
      slot.mIndex = index;
      slot.mFrame = std::make_unique<FetchedFrame>(mClip, index);
      slot.mMapping = image::FrameToImage(slot.mFrame->view().width(),
                                          slot.mFrame->view().height(),
                                          mClip.getPixelAspectRatio());
      slot.mRegion = &mClip.getActionRegion(index);
      slot.mCamera = &mClip.getCameraMove().mFrames[index];
    } catch (...) {
      lock.lock();
      if (!mError) mError = std::current_exception();
      mClosed = true;
      mChanged.notify_all();
      break;
    }
    lock.lock();
    mIn[k] = 1;
    while (mLoadedEnd < mFrames.size() && mIn[mLoadedEnd]) ++mLoadedEnd;
    mChanged.notify_all();
  }
  endLoader(lock);
}

void FrameWindow::skipLoader() {
  std::unique_lock<std::mutex> lock(mMutex);
  mClosed = true;
  mChanged.notify_all();
  endLoader(lock);
}

void FrameWindow::endLoader(std::unique_lock<std::mutex>& lock) {
  if (--mLoaders > 0) return;
  // No frame is let go while a user may still read it; the other loaders are through.
  mChanged.wait(lock, [&] { return mLeft == static_cast<int>(mDone.size()); });
  lock.unlock();
  // A fetch that failed may have left its frame half set.
  for (Fetched& slot : mSlots) letGo(slot);
  lock.lock();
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
