#include "core/render/frame_cache.h"

#include <algorithm>
#include <utility>

namespace marquelle::core::render {

FrameCache::FrameCache(Loader loader, std::uint64_t limitBytes)
    : mLoader(std::move(loader)), mLimitBytes(limitBytes) {}

FrameCache::~FrameCache() = default;

FrameCache::FrameView FrameCache::viewOf(const FrameImage& image) { return image.view(); }

FrameCache::FrameView FrameCache::take(Stripe& stripe, int index, bool countHit) {
  const auto found = stripe.mFrames.find(index);
  if (found == stripe.mFrames.end()) return FrameView();
  ++found->second.mUseCount;
  if (countHit) ++stripe.mHits;
  return viewOf(*found->second.mImage);
}

FrameCache::FrameView FrameCache::getFrame(int index, std::shared_ptr<FrameImage>& keepAlive) {
  keepAlive.reset();
  Stripe& stripe = stripeOf(index);
  {
    // The hit: one look-up under the stripe's lock, no pixels copied.
    std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
    const FrameView view = take(stripe, index, true);
    if (!view.isEmpty()) return view;
  }
  std::unique_lock<std::mutex> lock(mMutex);
  {
    // Stored by another thread since the look-up above.
    std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
    const FrameView view = take(stripe, index, true);
    if (!view.isEmpty()) return view;
  }
  ++mMisses;
  if (isLoading(index)) {
    mLoaded.wait(lock, [&] { return !isLoading(index); });
    std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
    const FrameView view = take(stripe, index, false);
    if (!view.isEmpty()) return view;
    // The other load failed or was not kept: load it here.
  }
  return load(index, lock, keepAlive);
}

FrameCache::FrameView FrameCache::load(int index, std::unique_lock<std::mutex>& lock,
                                       std::shared_ptr<FrameImage>& keepAlive) {
  mLoading.push_back(index);
  const bool keep = !isFullLocked() || evictOne(index);
  const Loader loader = mLoader;
  lock.unlock();
  std::shared_ptr<FrameImage> image;
  try {
    const FrameView loaded = loader(index);
    if (!loaded.isEmpty()) image = std::make_shared<FrameImage>(loaded);
  } catch (...) {
    lock.lock();
    endLoading(index);
    throw;
  }
  lock.lock();
  FrameView view;
  if (image) {
    if (mFrameBytes == 0) mFrameBytes = 12LL * image->width() * image->height();
    if (keep) {
      view = store(index, image);
    } else {
      keepAlive = image;
      view = viewOf(*image);
    }
  }
  endLoading(index);
  return view;
}

FrameCache::FrameView FrameCache::store(int index, std::shared_ptr<FrameImage> image) {
  Stripe& stripe = stripeOf(index);
  std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
  Frame& frame = stripe.mFrames[index];
  frame.mUseCount = 1;
  frame.mImage = std::move(image);
  mCached.insert(index);
  return viewOf(*frame.mImage);
}

bool FrameCache::evictOne(int except) {
  for (const int index : mCached) {
    if (index == except) continue;
    Stripe& stripe = stripeOf(index);
    std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
    const auto found = stripe.mFrames.find(index);
    if (found->second.mUseCount <= 0) {
      stripe.mFrames.erase(found);
      mCached.erase(index);
      return true;
    }
  }
  return false;
}

void FrameCache::endLoading(int index) {
  const auto at = std::find(mLoading.begin(), mLoading.end(), index);
  if (at != mLoading.end()) mLoading.erase(at);
  mLoaded.notify_all();
}

bool FrameCache::isLoading(int index) const {
  return std::find(mLoading.begin(), mLoading.end(), index) != mLoading.end();
}

bool FrameCache::isFullLocked() const {
  return static_cast<std::uint64_t>(mCached.size()) * static_cast<std::uint64_t>(mFrameBytes) >=
         mLimitBytes;
}

bool FrameCache::isFull() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return isFullLocked();
}

bool FrameCache::releaseFrame(int index) {
  Stripe& stripe = stripeOf(index);
  std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
  const auto found = stripe.mFrames.find(index);
  if (found == stripe.mFrames.end()) return false;
  if (found->second.mUseCount > 0) --found->second.mUseCount;
  return true;
}

FrameCache::FrameView FrameCache::loadIntoCache(int index) {
  std::unique_lock<std::mutex> lock(mMutex);
  const Loader loader = mLoader;
  lock.unlock();
  const FrameView loaded = loader(index);
  if (loaded.isEmpty()) return loaded;
  auto image = std::make_shared<FrameImage>(loaded);
  lock.lock();
  if (mFrameBytes == 0) mFrameBytes = 12LL * image->width() * image->height();
  return store(index, std::move(image));
}

FrameCache::Loader FrameCache::getLoader() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mLoader;
}

void FrameCache::setLoader(Loader loader) {
  std::lock_guard<std::mutex> lock(mMutex);
  mLoader = std::move(loader);
}

void FrameCache::setLimit(std::uint64_t limitBytes) {
  std::lock_guard<std::mutex> lock(mMutex);
  mLimitBytes = limitBytes;
}

std::uint64_t FrameCache::getLimit() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mLimitBytes;
}

int FrameCache::getFrameCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mCached.size());
}

int FrameCache::getHitCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  int hits = 0;
  for (const Stripe& stripe : mStripes) {
    std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
    hits += stripe.mHits;
  }
  return hits;
}

int FrameCache::getMissCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mMisses;
}

void FrameCache::purge(bool keepInUse) {
  std::unique_lock<std::mutex> lock(mMutex);
  mLoaded.wait(lock, [&] { return mLoading.empty(); });
  for (auto at = mCached.begin(); at != mCached.end();) {
    Stripe& stripe = stripeOf(*at);
    std::lock_guard<std::mutex> stripeLock(stripe.mMutex);
    const auto found = stripe.mFrames.find(*at);
    if (keepInUse && found->second.mUseCount > 0) {
      ++at;
      continue;
    }
    stripe.mFrames.erase(found);
    at = mCached.erase(at);
  }
}

}  // namespace marquelle::core::render
