#pragma once

// Decoded input frames of one input clip, kept in memory so that a frame that several render
// threads or passes need is decoded once. Frames are named by the clip's frame index. The cache
// decodes nothing itself: it calls the loader its owner gives (the input clip's loadFrame),
// copies the loaded view into an image of its own, or has the loader write the frame there, and
// hands out views of that image.
//
// A frame stays while a user holds it (getFrame without its releaseFrame); idle frames are
// evicted one per load, lowest index first, once the cached frames fill the byte limit (counting,
// for loads that run at once, the frames the others are bringing, by the size of the frames
// before them). A load
// that finds the cache full of frames in use hands its frame out uncached, through the caller's
// keep-alive pointer. The limit counts each cached frame's own three float planes (12 bytes per
// pixel of that frame), so frames of different sizes, as image sequences may have, count as
// what they hold. The cache is full once those bytes reach the limit: a load below it adds its
// frame, so the cache holds at most one frame beyond the limit (and what priming put there).
// The pixels of the frame a load evicts, when nobody else holds them, are kept as the spare, and
// the next load copies its frame into them when the sizes agree: a render that walks more frames
// than the limit keeps then copies each one into memory it already has, instead of new memory
// that the system must first hand over page by page. The spare is not a cached frame (nobody
// can take it); it is at most one frame, taken by the next load and dropped by purge.
//
// "In use" counts uses, not threads: each getFrame that returns a cached frame is one use, and
// each releaseFrame of the index gives one back, on whichever thread (a use taken on one thread
// may be given back on another). A frame's uses never drop below 0, so releases beyond its uses
// change nothing, and a frame is idle, and may be evicted, only while it has no use left.
//
// Threads: every operation may be called from any thread. The loader runs with no lock of the
// cache held, so the locks it takes never nest inside the cache's, and so does the release of
// what its Loaded holds; loads of different frames run at once on their threads, each copying
// its frame while its hold keeps the loader's view valid. A thread that asks for a
// frame another thread is loading waits for that load instead of loading it again. The render
// workers share the cache, so a hit writes nothing that another thread reads: each thread
// counts its uses in a slot of its own, under that slot's lock, and the table of frames changes
// only with every slot locked. Loads, evictions and purges take the cache's own lock and then
// the slots, in ascending order. A load decides whether to keep its frame when it stores it,
// under the cache's lock, so loads that run at once cannot all add a frame beyond the limit.
// setLoader is meant for times when no other thread reads the cache.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/image/image.h"
#include "core/image/image_view.h"

namespace marquelle::core::render {

class FrameCache {
 public:
  using FrameView = image::ImageView<const float, 3>;
  using FrameImage = image::Image<const float, 3>;
  // What a loader gives: the frame's view and whatever keeps the view valid (the reader it came
  // from, say), which the cache lets go once it has copied the pixels, on the loading thread and
  // with no lock of its own held. A plain view needs nothing kept.
  // What writes a frame of mWidth × mHeight pixels into every pixel of a view of that size.
  struct Writer {
    int mWidth = 0;
    int mHeight = 0;
    std::function<void(const image::ImageView<float, 3>& into)> mWrite;
  };
  struct Loaded {
    Loaded() = default;
    Loaded(const FrameView& view) : mView(view) {}  // NOLINT: a loader may return a plain view
    Loaded(const FrameView& view, std::shared_ptr<void> hold)
        : mView(view), mHold(std::move(hold)) {}
    Loaded(Writer writer, std::shared_ptr<void> hold)
        : mWriter(std::move(writer)), mHold(std::move(hold)) {}
    bool isEmpty() const {
      return mWriter.mWrite ? mWriter.mWidth <= 0 || mWriter.mHeight <= 0 : mView.isEmpty();
    }
    FrameView mView;
    // Where set, the frame is written straight into the cache's picture (mView is not read): a
    // movie's decoded picture converts into it, where its own planes would be made and copied.
    Writer mWriter;
    std::shared_ptr<void> mHold;
  };
  // An empty view (width 0), or a writer of no pixels, means the frame cannot be produced.
  using Loader = std::function<Loaded(int index)>;

  FrameCache(Loader loader, std::uint64_t limitBytes);
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;
  // Drops every frame: views still held become invalid.
  virtual ~FrameCache();

  // The frame's view; a non-empty view is handed back with releaseFrame (index) unless the
  // keep-alive pointer holds the image, which it does exactly when the frame was loaded and not
  // kept (the view then stays valid while the caller holds the pointer). The pointer is cleared
  // first. An empty view: the loader could not produce the frame. A loader exception reaches
  // the caller, with nothing cached.
  virtual FrameView getFrame(int index, std::shared_ptr<FrameImage>& keepAlive);
  // False when the index is not cached; otherwise one use fewer (not below 0).
  virtual bool releaseFrame(int index);

  // Priming only: loads the frame without the limit test and keeps it with one use, which
  // nobody releases, replacing any entry of the index. The loader's empty view comes back as
  // it is.
  FrameView loadIntoCache(int index);
  // True when the cached frames fill the limit, so that the next load evicts or hands out.
  bool isFull() const;

  Loader getLoader() const;
  void setLoader(Loader loader);
  void setLimit(std::uint64_t limitBytes);
  std::uint64_t getLimit() const;
  int getFrameCount() const;
  int getHitCount() const;
  int getMissCount() const;

  // Waits until no load is in progress, then drops every frame, or with keepInUse only the idle
  // ones.
  void purge(bool keepInUse);

 private:
  static constexpr int kSlots = 16;
  // One thread's share of the use counts, 128 bytes apart from the next: processors fetch cache
  // lines in pairs.
  struct alignas(128) UseCount {
    int mValue = 0;
  };
  // A cached frame: its image, the bytes the limit counts for it, and one use count per slot,
  // whose sum is the frame's use count. No slot's count is below 0.
  struct Entry {
    std::shared_ptr<FrameImage> mImage;
    std::uint64_t mBytes = 0;
    std::unique_ptr<UseCount[]> mUses{new UseCount[kSlots]};
    int useCount() const;
  };
  struct alignas(128) Slot {
    std::mutex mMutex;
    int mHits = 0;
  };
  // Locks every slot, in ascending order, for a change of the table.
  class AllSlots {
   public:
    explicit AllSlots(const FrameCache& cache);
    ~AllSlots();
    AllSlots(const AllSlots&) = delete;
    AllSlots& operator=(const AllSlots&) = delete;

   private:
    const FrameCache& mCache;
  };

  // The slot of the calling thread.
  static int slotOfThisThread();
  static FrameView viewOf(const FrameImage& image);
  // 12 × width × height: the three float planes.
  static std::uint64_t bytesOf(const FrameImage& image);
  // A hit in slot `slot`, whose lock is held: one use more; the empty view when not cached.
  FrameView take(int slot, int index, bool countHit);
  // Loads index with mMutex held by `lock` (released while the loader runs).
  FrameView load(int index, std::unique_lock<std::mutex>& lock,
                 std::shared_ptr<FrameImage>& keepAlive);
  // Removes the lowest-indexed idle frame other than `except`; mMutex held.
  bool evictOne(int except);
  // Stores the image under index with one use of the calling thread; mMutex held.
  FrameView store(int index, std::shared_ptr<FrameImage> image);
  void endLoading(int index);  // mMutex held
  bool isLoading(int index) const;  // mMutex held
  bool isFullLocked() const;  // mMutex held

  mutable Slot mSlots[kSlots];
  // The cached frames by index; read under any one slot's lock, changed under all of them.
  std::map<int, Entry> mFrames;
  mutable std::mutex mMutex;  // guards everything below; held for every change of mFrames
  std::condition_variable mLoaded;
  Loader mLoader;
  std::uint64_t mLimitBytes;
  std::vector<int> mLoading;  // indices being loaded, in the order the loads began
  std::uint64_t mCachedBytes = 0;  // the sum of the cached frames' mBytes
  // What the loads in flight are expected to add: each the bytes of the spare it copies into, or
  // else of the frame stored last (mLastBytes).
  std::uint64_t mComingBytes = 0;
  std::uint64_t mLastBytes = 0;
  std::shared_ptr<FrameImage> mSpare;  // an evicted frame's image that nobody holds, or null
  int mMisses = 0;
};

}  // namespace marquelle::core::render
