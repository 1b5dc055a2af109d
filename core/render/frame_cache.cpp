#include "core/render/frame_cache.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace marquelle::core::render {
namespace {

// Puts what a loader returned into the image: written straight into its planes where the loader
// writes them, else copied from its view. The image's planes are reused when the sizes agree.
void fill(FrameCache::FrameImage& image, const FrameCache::Loaded& loaded) {
  if (loaded.mWriter.mWrite) {
    image.assign(loaded.mWriter.mWidth, loaded.mWriter.mHeight, loaded.mWriter.mWrite);
  } else {
    image.assign(loaded.mView);
  }
}

}  // namespace

int FrameCache::Entry::useCount() const {
  int total = 0;
  for (int s = 0; s < kSlots; ++s) total += mUses[s].mValue;
  return total;
}

FrameCache::AllSlots::AllSlots(const FrameCache& cache) : mCache(cache) {
  for (Slot& slot : mCache.mSlots) slot.mMutex.lock();
}

FrameCache::AllSlots::~AllSlots() {
  for (int s = kSlots - 1; s >= 0; --s) mCache.mSlots[s].mMutex.unlock();
}

int FrameCache::slotOfThisThread() {
  // Threads take the slots in turn, so up to kSlots threads never share one.
  static std::atomic<unsigned> next{0};
  thread_local const int slot = static_cast<int>(next.fetch_add(1) % kSlots);
  return slot;
}

FrameCache::FrameCache(Loader loader, std::uint64_t limitBytes)
    : mLoader(std::move(loader)), mLimitBytes(limitBytes) {}

FrameCache::~FrameCache() = default;

FrameCache::FrameView FrameCache::viewOf(const FrameImage& image) { return image.view(); }

FrameCache::FrameView FrameCache::take(int slot, int index, bool countHit) {
  const auto found = mFrames.find(index);
  if (found == mFrames.end()) return FrameView();
  ++found->second.mUses[slot].mValue;
  if (countHit) ++mSlots[slot].mHits;
  return viewOf(*found->second.mImage);
}

FrameCache::FrameView FrameCache::getFrame(int index, std::shared_ptr<FrameImage>& keepAlive) {
  keepAlive.reset();
  const int slot = slotOfThisThread();
  {
    // The hit: one look-up under this thread's own slot lock, no pixels copied.
    std::lock_guard<std::mutex> slotLock(mSlots[slot].mMutex);
    const FrameView view = take(slot, index, true);
    if (!view.isEmpty()) return view;
  }
  std::unique_lock<std::mutex> lock(mMutex);
  {
    // Stored by another thread since the look-up above.
    std::lock_guard<std::mutex> slotLock(mSlots[slot].mMutex);
    const FrameView view = take(slot, index, true);
    if (!view.isEmpty()) return view;
  }
  ++mMisses;
  if (isLoading(index)) {
    mLoaded.wait(lock, [&] { return !isLoading(index); });
    std::lock_guard<std::mutex> slotLock(mSlots[slot].mMutex);
    const FrameView view = take(slot, index, false);
    if (!view.isEmpty()) return view;
    // The other load failed or was not kept: load it here.
  }
  return load(index, lock, keepAlive);
}

std::uint64_t FrameCache::bytesOf(const FrameImage& image) {
  return 12ull * static_cast<std::uint64_t>(image.width()) *
         static_cast<std::uint64_t>(image.height());
}

FrameCache::FrameView FrameCache::load(int index, std::unique_lock<std::mutex>& lock,
                                       std::shared_ptr<FrameImage>& keepAlive) {
  mLoading.push_back(index);
  // Evicting before the loader runs makes room before the copy is made, and the evicted pixels,
  // the spare, are the memory the copy goes into. The frames other loads are bringing count as
  // cached already: a load that began beside another's would otherwise find the room that
  // load's eviction made, evict nothing and copy into new memory, which the system hands over
  // page by page, while the pixels the other load's store evicts later are dropped.
  const bool evicted = mCachedBytes + mComingBytes >= mLimitBytes && evictOne(index);
  const std::uint64_t bytesAfterEviction = mCachedBytes;
  const Loader loader = mLoader;
  std::shared_ptr<FrameImage> image = std::move(mSpare);
  const std::uint64_t coming = image ? bytesOf(*image) : mLastBytes;
  mComingBytes += coming;
  lock.unlock();
  try {
    // The view stays valid while `loaded` holds what it came from, up to the end of this block.
    const Loaded loaded = loader(index);
    if (loaded.isEmpty()) {
      image.reset();
    } else {
      // This load alone holds the spare, whose planes it reuses: no view of it is out.
      if (!image) image = std::make_shared<FrameImage>();
      fill(*image, loaded);
    }
  } catch (...) {
    lock.lock();
    mComingBytes -= coming;
    endLoading(index);
    throw;
  }
  lock.lock();
  mComingBytes -= coming;
  FrameView view;
  if (image) {
    // Looked at again now: loads that ran at once may have filled the cache meanwhile. The
    // eviction before the load is this load's one, unless other loads have added to the cache
    // since.
    const bool keep =
        !isFullLocked() || (evicted && mCachedBytes <= bytesAfterEviction) || evictOne(index);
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
  const AllSlots all(*this);
  Entry& entry = mFrames[index];
  for (int s = 0; s < kSlots; ++s) entry.mUses[s].mValue = 0;
  entry.mUses[slotOfThisThread()].mValue = 1;
  mCachedBytes -= entry.mBytes;
  entry.mBytes = bytesOf(*image);
  mCachedBytes += entry.mBytes;
  mLastBytes = entry.mBytes;
  entry.mImage = std::move(image);
  return viewOf(*entry.mImage);
}

bool FrameCache::evictOne(int except) {
  const AllSlots all(*this);
  for (auto at = mFrames.begin(); at != mFrames.end(); ++at) {
    if (at->first != except && at->second.useCount() <= 0) {
      mCachedBytes -= at->second.mBytes;
      // Nobody can take an evicted frame again; its pixels stay for the next load unless a
      // keep-alive pointer still holds them.
      if (at->second.mImage.use_count() == 1) mSpare = std::move(at->second.mImage);
      mFrames.erase(at);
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

bool FrameCache::isFullLocked() const { return mCachedBytes >= mLimitBytes; }

bool FrameCache::isFull() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return isFullLocked();
}

bool FrameCache::releaseFrame(int index) {
  const int slot = slotOfThisThread();
  {
    // The common case: the thread gives back a use it took.
    std::lock_guard<std::mutex> slotLock(mSlots[slot].mMutex);
    const auto found = mFrames.find(index);
    if (found == mFrames.end()) return false;
    int& uses = found->second.mUses[slot].mValue;
    if (uses > 0) {
      --uses;
      return true;
    }
  }
  // A use taken on another thread: it is taken off a slot that holds uses, so that no slot
  // drops below 0. A negative slot would let its own thread's next release, taken on the fast
  // path above, bring the total below 0, and a frame in use would look idle.
  const AllSlots all(*this);
  const auto found = mFrames.find(index);
  if (found == mFrames.end()) return false;
  for (int s = 0; s < kSlots; ++s) {
    int& uses = found->second.mUses[s].mValue;
    if (uses > 0) {
      --uses;
      break;
    }
  }
  return true;
}

FrameCache::FrameView FrameCache::loadIntoCache(int index) {
  std::unique_lock<std::mutex> lock(mMutex);
  const Loader loader = mLoader;
  lock.unlock();
  std::shared_ptr<FrameImage> image;
  {
    const Loaded loaded = loader(index);
    if (loaded.isEmpty()) return FrameView();
    image = std::make_shared<FrameImage>();
    fill(*image, loaded);
  }
  lock.lock();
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
  return static_cast<int>(mFrames.size());
}

int FrameCache::getHitCount() const {
  const AllSlots all(*this);
  int hits = 0;
  for (const Slot& slot : mSlots) hits += slot.mHits;
  return hits;
}

int FrameCache::getMissCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mMisses;
}

void FrameCache::purge(bool keepInUse) {
  std::unique_lock<std::mutex> lock(mMutex);
  mLoaded.wait(lock, [&] { return mLoading.empty(); });
  mSpare.reset();
  const AllSlots all(*this);
  for (auto at = mFrames.begin(); at != mFrames.end();) {
    if (keepInUse && at->second.useCount() > 0) {
      ++at;
    } else {
      mCachedBytes -= at->second.mBytes;
      at = mFrames.erase(at);
    }
  }
}

}  // namespace marquelle::core::render
