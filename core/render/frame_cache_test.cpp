#include "core/render/frame_cache.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/wait.h"

namespace marquelle::core::render {
namespace {

using FrameView = FrameCache::FrameView;
using FrameImage = FrameCache::FrameImage;

// A loader that makes frames whose every pixel holds the index (red), the load's ordinal (green)
// and 0.5 (blue), counts the loads of every index, and can hold a load until the test lets it go
// or make it fail.
class CountingLoader {
 public:
  CountingLoader(int width, int height) : mWidth(width), mHeight(height) {}

  // Frames of other indices get another size.
  void setSize(int index, int width, int height) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSizes[index] = {width, height};
  }

  FrameCache::Loader loader() {
    return [this](int index) { return load(index); };
  }

  FrameView load(int index) {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mLoads[index];
    ++mStarted;
    mChanged.notify_all();
    mChanged.wait(lock, [&] { return !mHold; });
    if (mFailing.count(index)) {
      mFailing.erase(index);
      throw std::runtime_error("decoder failed");
    }
    if (mEmpty.count(index)) return FrameView();
    const auto size = mSizes.find(index);
    const int width = size == mSizes.end() ? mWidth : size->second.first;
    const int height = size == mSizes.end() ? mHeight : size->second.second;
    mImages.emplace_back(width, height);
    const auto& view = mImages.back().view();
    for (int i = 0; i < width * height; ++i) {
      view.plane(0)[i] = static_cast<float>(index);
      view.plane(1)[i] = static_cast<float>(mStarted);
      view.plane(2)[i] = 0.5f;
    }
    return mImages.back().view();
  }

  int loads(int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLoads[index];
  }
  int totalLoads() {
    std::lock_guard<std::mutex> lock(mMutex);
    int total = 0;
    for (const auto& entry : mLoads) total += entry.second;
    return total;
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHold = true;
  }
  void letGo() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHold = false;
    mChanged.notify_all();
  }
  // Waits (bounded, generously) until `count` loads have begun.
  bool waitForStarted(int count) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mStarted >= count; });
  }
  void failNext(int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFailing.insert(index);
  }
  void produceNothingFor(int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEmpty.insert(index);
  }
  // The last image made: the loader's own buffer, which a copying cache no longer needs.
  image::Image<float, 3>& lastImage() { return mImages.back(); }

  std::uint64_t frameBytes() const { return 12ull * mWidth * mHeight; }

 private:
  const int mWidth;
  const int mHeight;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::map<int, int> mLoads;
  int mStarted = 0;
  bool mHold = false;
  std::set<int> mFailing;
  std::set<int> mEmpty;
  std::map<int, std::pair<int, int>> mSizes;
  std::deque<image::Image<float, 3>> mImages;
};

float indexIn(const FrameView& view) { return view.plane(0)[0]; }

TEST(FrameCache, HighDefinitionFramesUnderTheDefaultLimit) {
  CountingLoader frames(1920, 1080);
  FrameCache cache(frames.loader(), 209715200);
  std::shared_ptr<FrameImage> keepAlive;
  for (int i = 0; i < 9; ++i) {
    const FrameView view = cache.getFrame(i, keepAlive);
    ASSERT_EQ(1920, view.width());
    EXPECT_EQ(static_cast<float>(i), indexIn(view));
    EXPECT_FALSE(keepAlive);
    EXPECT_TRUE(cache.releaseFrame(i));
  }
  EXPECT_EQ(9, cache.getFrameCount());
  EXPECT_TRUE(cache.isFull());
  // Frame 0 in use: the tenth frame evicts the lowest-indexed idle one, 1.
  cache.getFrame(0, keepAlive);
  cache.getFrame(9, keepAlive);
  EXPECT_FALSE(keepAlive);
  EXPECT_EQ(9, cache.getFrameCount());
  EXPECT_FALSE(cache.releaseFrame(1));
  EXPECT_TRUE(cache.releaseFrame(9));
  EXPECT_TRUE(cache.releaseFrame(0));
  // Now 0 is idle and goes next.
  cache.getFrame(1, keepAlive);
  EXPECT_EQ(2, frames.loads(1));
  EXPECT_FALSE(cache.releaseFrame(0));
  for (int i = 1; i <= 9; ++i) EXPECT_TRUE(cache.releaseFrame(i)) << i;
  EXPECT_EQ(11, frames.totalLoads());
}

TEST(FrameCache, UseCountsKeepFramesFromEviction) {
  CountingLoader frames(8, 6);
  FrameCache cache(frames.loader(), 2 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  // Two gets and one release leave frame 0 in use.
  const FrameView first = cache.getFrame(0, keepAlive);
  const FrameView second = cache.getFrame(0, keepAlive);
  EXPECT_EQ(1, frames.loads(0));
  EXPECT_EQ(1, cache.getHitCount());
  EXPECT_EQ(1, cache.getMissCount());
  // A hit copies no pixels: the same planes come back, and they are the cache's own copy.
  EXPECT_EQ(first.plane(0), second.plane(0));
  EXPECT_NE(frames.lastImage().view().plane(0), first.plane(0));
  frames.lastImage().view().plane(0)[0] = -1.0f;
  EXPECT_EQ(0.0f, indexIn(cache.getFrame(0, keepAlive)));
  EXPECT_TRUE(cache.releaseFrame(0));
  EXPECT_TRUE(cache.releaseFrame(0));

  cache.getFrame(1, keepAlive);
  EXPECT_TRUE(cache.releaseFrame(1));
  // Full: 0 is in use, so 1 is evicted for 2.
  cache.getFrame(2, keepAlive);
  EXPECT_FALSE(keepAlive);
  EXPECT_EQ(2, cache.getFrameCount());
  EXPECT_TRUE(cache.releaseFrame(0));
  EXPECT_FALSE(cache.releaseFrame(1));
  // Releases stop at 0 uses; the frame stays cached and idle.
  EXPECT_TRUE(cache.releaseFrame(0));
  EXPECT_TRUE(cache.releaseFrame(0));

  // Releasing an index that is not cached is false and changes nothing.
  const int hits = cache.getHitCount();
  EXPECT_FALSE(cache.releaseFrame(7));
  EXPECT_FALSE(cache.releaseFrame(-3));
  EXPECT_EQ(2, cache.getFrameCount());
  EXPECT_EQ(hits, cache.getHitCount());
}

TEST(FrameCache, FramesInUseAtTheLimitComeThroughKeepAlive) {
  CountingLoader frames(8, 6);
  FrameCache cache(frames.loader(), 2 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  cache.getFrame(0, keepAlive);
  cache.getFrame(1, keepAlive);
  ASSERT_FALSE(keepAlive);
  const FrameView third = cache.getFrame(2, keepAlive);
  ASSERT_TRUE(keepAlive);
  EXPECT_EQ(keepAlive->view().plane(0), third.plane(0));
  EXPECT_EQ(2.0f, indexIn(third));
  EXPECT_EQ(2, cache.getFrameCount());
  EXPECT_FALSE(cache.releaseFrame(2));
  // Asked again, it is loaded again; a later hit clears the pointer given.
  cache.getFrame(2, keepAlive);
  EXPECT_EQ(2, frames.loads(2));
  cache.getFrame(0, keepAlive);
  EXPECT_FALSE(keepAlive);

  // A limit of 0 keeps nothing.
  FrameCache none(frames.loader(), 0);
  for (int i = 0; i < 3; ++i) {
    const FrameView view = none.getFrame(5, keepAlive);
    ASSERT_TRUE(keepAlive);
    EXPECT_EQ(5.0f, indexIn(view));
    EXPECT_EQ(0, none.getFrameCount());
    EXPECT_FALSE(none.releaseFrame(5));
  }
  EXPECT_EQ(3, frames.loads(5));
}

TEST(FrameCache, LoweredLimitAndPurge) {
  CountingLoader frames(4, 4);
  FrameCache cache(frames.loader(), 4 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  for (int i = 0; i < 4; ++i) {
    cache.getFrame(i, keepAlive);
    if (i != 2) cache.releaseFrame(i);
  }
  EXPECT_EQ(4, cache.getFrameCount());
  // One eviction per load towards a lowered limit.
  cache.setLimit(frames.frameBytes());
  EXPECT_EQ(frames.frameBytes(), cache.getLimit());
  cache.getFrame(10, keepAlive);
  cache.releaseFrame(10);
  EXPECT_EQ(4, cache.getFrameCount());
  EXPECT_FALSE(cache.releaseFrame(0));
  cache.getFrame(11, keepAlive);
  cache.releaseFrame(11);
  EXPECT_FALSE(cache.releaseFrame(1));
  EXPECT_EQ(4, cache.getFrameCount());

  cache.purge(true);
  EXPECT_EQ(1, cache.getFrameCount());
  EXPECT_TRUE(cache.releaseFrame(2));
  cache.getFrame(2, keepAlive);
  cache.purge(false);
  EXPECT_EQ(0, cache.getFrameCount());
}

TEST(FrameCache, TheNextLoadCopiesIntoTheEvictedFramesPixels) {
  CountingLoader frames(6, 4);
  FrameCache cache(frames.loader(), 2 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  const float* first = cache.getFrame(0, keepAlive).plane(0);
  cache.releaseFrame(0);
  cache.getFrame(1, keepAlive);
  cache.releaseFrame(1);
  // Frame 2 evicts frame 0 and lands in its planes, with its own pixels and one use.
  const FrameView view = cache.getFrame(2, keepAlive);
  EXPECT_FALSE(keepAlive);
  EXPECT_EQ(first, view.plane(0));
  EXPECT_EQ(2.0f, indexIn(view));
  EXPECT_EQ(0.5f, view.plane(2)[23]);
  EXPECT_EQ(2, cache.getFrameCount());
  EXPECT_FALSE(cache.releaseFrame(0));
  // In use, frame 2 is not evicted: frame 3 evicts frame 1 and frame 2 keeps its pixels.
  cache.getFrame(3, keepAlive);
  EXPECT_EQ(2.0f, indexIn(view));
  EXPECT_TRUE(cache.releaseFrame(2));
  EXPECT_TRUE(cache.releaseFrame(3));
  EXPECT_FALSE(cache.releaseFrame(1));
  // A frame of another size gets planes of its own size.
  frames.setSize(4, 3, 2);
  const FrameView small = cache.getFrame(4, keepAlive);
  EXPECT_EQ(3, small.width());
  EXPECT_EQ(4.0f, small.plane(0)[5]);
  EXPECT_TRUE(cache.releaseFrame(4));
}

// Loads that run at once, into a full cache, each evict a frame and copy into its pixels: the
// second does not take the room the first one's eviction made for new memory.
TEST(FrameCache, LoadsAtOnceEachCopyIntoTheFrameTheyEvict) {
  CountingLoader frames(6, 4);
  FrameCache cache(frames.loader(), 2 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  std::set<const float*> before;
  for (int index = 0; index < 2; ++index) {
    before.insert(cache.getFrame(index, keepAlive).plane(0));
    cache.releaseFrame(index);
  }
  frames.hold();
  FrameView views[2];
  std::shared_ptr<FrameImage> kept[2];
  std::thread first([&] { views[0] = cache.getFrame(2, kept[0]); });
  std::thread second([&] { views[1] = cache.getFrame(3, kept[1]); });
  ASSERT_TRUE(frames.waitForStarted(4));
  frames.letGo();
  first.join();
  second.join();
  EXPECT_FALSE(kept[0] || kept[1]);
  EXPECT_EQ(2.0f, indexIn(views[0]));
  EXPECT_EQ(3.0f, indexIn(views[1]));
  EXPECT_EQ(before, (std::set<const float*>{views[0].plane(0), views[1].plane(0)}));
  EXPECT_EQ(2, cache.getFrameCount());
}

// Image sequences may change size from one image to the next: the limit counts what each frame
// holds, not the first frame's size times the number of frames.
TEST(FrameCache, TheLimitCountsEachFramesOwnSize) {
  struct Case {
    const char* name;
    int firstSide;    // frame 0, square
    int otherSide;    // frames 1 … 9, square
    int limitFrames;  // the limit, in frames of the other size
    int cached;       // frames kept after ten loads, each released
  } cases[] = {
      // Three large frames fill the limit; a load at the limit evicts one, so with the tiny
      // frame 0 making it just over, four stay.
      {"a tiny first frame", 2, 64, 3, 4},
      {"a large first frame", 64, 2, 3, 3},
      {"one size", 16, 16, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingLoader frames(c.otherSide, c.otherSide);
    frames.setSize(0, c.firstSide, c.firstSide);
    FrameCache cache(frames.loader(), c.limitFrames * frames.frameBytes());
    std::shared_ptr<FrameImage> keepAlive;
    for (int i = 0; i < 10; ++i) {
      const FrameView view = cache.getFrame(i, keepAlive);
      ASSERT_EQ(i == 0 ? c.firstSide : c.otherSide, view.width());
      EXPECT_FALSE(keepAlive) << i;
      EXPECT_TRUE(cache.releaseFrame(i)) << i;
    }
    EXPECT_EQ(c.cached, cache.getFrameCount());
    EXPECT_TRUE(cache.isFull());
    // The lowest-indexed frames went first.
    for (int i = 0; i < 10 - c.cached; ++i) EXPECT_FALSE(cache.releaseFrame(i)) << i;
  }
}

TEST(FrameCache, FailedLoadsCacheNothing) {
  CountingLoader frames(4, 4);
  FrameCache cache(frames.loader(), 10 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  frames.produceNothingFor(3);
  EXPECT_TRUE(cache.getFrame(3, keepAlive).isEmpty());
  EXPECT_FALSE(keepAlive);
  EXPECT_EQ(0, cache.getFrameCount());
  EXPECT_FALSE(cache.releaseFrame(3));
  frames.failNext(4);
  EXPECT_THROW(cache.getFrame(4, keepAlive), std::runtime_error);
  EXPECT_EQ(0, cache.getFrameCount());
  // The index is loadable afterwards: nothing is left marked as loading.
  EXPECT_EQ(4.0f, indexIn(cache.getFrame(4, keepAlive)));
  cache.purge(false);
  EXPECT_EQ(0, cache.getFrameCount());
}

TEST(FrameCache, PrimedFramesStayInUse) {
  CountingLoader frames(4, 4);
  FrameCache cache(frames.loader(), 2 * frames.frameBytes());
  EXPECT_FALSE(cache.isFull());
  EXPECT_EQ(0.0f, indexIn(cache.loadIntoCache(0)));
  EXPECT_EQ(1.0f, indexIn(cache.loadIntoCache(1)));
  EXPECT_TRUE(cache.isFull());
  // No limit test while priming.
  EXPECT_EQ(2.0f, indexIn(cache.loadIntoCache(2)));
  EXPECT_EQ(3, cache.getFrameCount());
  // Every frame is in use: a new one comes through keep-alive.
  std::shared_ptr<FrameImage> keepAlive;
  cache.getFrame(5, keepAlive);
  EXPECT_TRUE(keepAlive);
  EXPECT_EQ(3, cache.getFrameCount());
  // Replacing an entry keeps the count.
  EXPECT_EQ(1.0f, indexIn(cache.loadIntoCache(1)));
  EXPECT_EQ(3, cache.getFrameCount());
  frames.produceNothingFor(7);
  EXPECT_TRUE(cache.loadIntoCache(7).isEmpty());
  EXPECT_EQ(3, cache.getFrameCount());

  // The loader can be swapped and read back.
  int calls = 0;
  const FrameCache::Loader original = cache.getLoader();
  cache.setLoader([&](int index) {
    ++calls;
    return original(index);
  });
  cache.getFrame(8, keepAlive);
  EXPECT_EQ(1, calls);
}

TEST(FrameCache, ConcurrentRequestsForOneFrameLoadItOnce) {
  CountingLoader frames(16, 8);
  FrameCache cache(frames.loader(), 8 * frames.frameBytes());
  frames.hold();
  FrameView views[2];
  std::shared_ptr<FrameImage> keepAlive[2];
  std::thread first([&] { views[0] = cache.getFrame(4, keepAlive[0]); });
  ASSERT_TRUE(frames.waitForStarted(1));
  std::thread second([&] { views[1] = cache.getFrame(4, keepAlive[1]); });
  // The second request has counted its miss under the cache's lock and waits for the load.
  ASSERT_TRUE(testing::waitUntil([&] { return cache.getMissCount() == 2; }, 60.0));
  frames.letGo();
  first.join();
  second.join();
  EXPECT_EQ(1, frames.loads(4));
  ASSERT_FALSE(views[0].isEmpty());
  EXPECT_EQ(views[0].plane(0), views[1].plane(0));
  EXPECT_FALSE(keepAlive[0] || keepAlive[1]);
  EXPECT_TRUE(cache.releaseFrame(4));
  EXPECT_TRUE(cache.releaseFrame(4));
  EXPECT_EQ(1, cache.getFrameCount());
}

TEST(FrameCache, AThrowingLoadWakesItsWaiters) {
  CountingLoader frames(16, 8);
  FrameCache cache(frames.loader(), 8 * frames.frameBytes());
  frames.hold();
  frames.failNext(6);
  bool threw = false;
  FrameView waited;
  std::shared_ptr<FrameImage> keepAlive[2];
  std::thread first([&] {
    try {
      cache.getFrame(6, keepAlive[0]);
    } catch (const std::runtime_error&) {
      threw = true;
    }
  });
  ASSERT_TRUE(frames.waitForStarted(1));
  std::thread second([&] { waited = cache.getFrame(6, keepAlive[1]); });
  ASSERT_TRUE(testing::waitUntil([&] { return cache.getMissCount() == 2; }, 60.0));
  frames.letGo();
  first.join();
  second.join();
  EXPECT_TRUE(threw);
  // The waiter found nothing cached and loaded the frame itself.
  EXPECT_EQ(2, frames.loads(6));
  ASSERT_FALSE(waited.isEmpty());
  EXPECT_EQ(6.0f, indexIn(waited));
  EXPECT_EQ(1, cache.getFrameCount());
}

// A use taken on one thread may be given back on another; the count never drops below 0, so a
// later use still keeps the frame.
TEST(FrameCache, ReleasesOnAnotherThreadCount) {
  CountingLoader frames(8, 6);
  FrameCache cache(frames.loader(), 2 * frames.frameBytes());
  std::shared_ptr<FrameImage> keepAlive;
  cache.getFrame(0, keepAlive);
  bool released[2] = {false, false};
  std::thread other([&] {
    released[0] = cache.releaseFrame(0);
    released[1] = cache.releaseFrame(0);  // already idle: stays at 0 uses
  });
  other.join();
  EXPECT_TRUE(released[0]);
  EXPECT_TRUE(released[1]);
  cache.getFrame(0, keepAlive);  // in use once more
  cache.getFrame(1, keepAlive);
  EXPECT_TRUE(cache.releaseFrame(1));
  cache.getFrame(2, keepAlive);
  EXPECT_FALSE(keepAlive);
  // The idle frame 1 made room, not frame 0.
  EXPECT_FALSE(cache.releaseFrame(1));
  EXPECT_TRUE(cache.releaseFrame(0));
  EXPECT_EQ(1, frames.loads(0));
}

// Loads that run at once each look at the limit when they store their frame, so that they
// cannot all add one: afterwards the cache holds what the limit allows, and later loads keep it
// there.
TEST(FrameCache, LoadsAtOnceStayWithinTheLimit) {
  constexpr int kThreads = 8;
  CountingLoader frames(16, 8);
  FrameCache cache(frames.loader(), frames.frameBytes());
  frames.hold();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::shared_ptr<FrameImage> keepAlive;
      const FrameView view = cache.getFrame(t, keepAlive);
      if (view.isEmpty() || indexIn(view) != static_cast<float>(t)) ++wrong;
      if (!keepAlive && !cache.releaseFrame(t)) ++wrong;
    });
  }
  // Every load has begun before any ends.
  ASSERT_TRUE(frames.waitForStarted(kThreads));
  frames.letGo();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(1, cache.getFrameCount());
  std::shared_ptr<FrameImage> keepAlive;
  for (int i = kThreads; i < kThreads + 4; ++i) {
    cache.getFrame(i, keepAlive);
    EXPECT_FALSE(keepAlive) << i;
    EXPECT_TRUE(cache.releaseFrame(i)) << i;
    EXPECT_EQ(1, cache.getFrameCount()) << i;
  }
}

// A use given back on another thread than the one that took it, and then once more by the
// taker, leaves the frame idle, not below idle: the taker's next use keeps it from eviction, and
// its view stays readable while another thread loads into the full cache.
TEST(FrameCache, AFrameTakenAgainAfterAnExtraReleaseStaysInUse) {
  CountingLoader frames(8, 6);
  FrameCache cache(frames.loader(), frames.frameBytes());
  std::atomic<int> step{0};
  const auto waitForStep = [&](int n) {
    return testing::waitUntil([&] { return step.load() >= n; }, 60.0);
  };
  bool stepsReached[3] = {false, false, false};
  float readAfterLoad = -1.0f;
  bool releasedAtEnd = false;
  // One thread takes, gives back and takes again; threads of their own, so that the two users
  // count in different slots.
  std::thread taker([&] {
    std::shared_ptr<FrameImage> keepAlive;
    cache.getFrame(5, keepAlive);
    step = 1;
    stepsReached[0] = waitForStep(2);
    cache.releaseFrame(5);  // the other thread gave this use back already
    const FrameView view = cache.getFrame(5, keepAlive);
    step = 3;
    stepsReached[1] = waitForStep(4);
    readAfterLoad = indexIn(view);
    releasedAtEnd = cache.releaseFrame(5);
  });
  bool releasedElsewhere = false;
  std::thread other([&] {
    stepsReached[2] = waitForStep(1);
    releasedElsewhere = cache.releaseFrame(5);
    step = 2;
  });
  other.join();
  ASSERT_TRUE(waitForStep(3));
  // The cache is full with frame 5, which is in use: frame 6 comes uncached.
  std::shared_ptr<FrameImage> keepAlive;
  std::thread loader([&] { cache.getFrame(6, keepAlive); });
  loader.join();
  EXPECT_TRUE(keepAlive);
  step = 4;
  taker.join();
  EXPECT_TRUE(stepsReached[0] && stepsReached[1] && stepsReached[2]);
  EXPECT_TRUE(releasedElsewhere);
  EXPECT_EQ(5.0f, readAfterLoad);
  EXPECT_TRUE(releasedAtEnd);
  EXPECT_EQ(1, frames.loads(5));
}

TEST(FrameCache, ManyThreadsShareTheFrames) {
  CountingLoader frames(8, 8);
  FrameCache cache(frames.loader(), 6 * frames.frameBytes());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::shared_ptr<FrameImage> keepAlive;
      for (int k = 0; k < 400; ++k) {
        const int index = (k * 7 + t) % 10;
        const FrameView view = cache.getFrame(index, keepAlive);
        if (view.isEmpty() || indexIn(view) != static_cast<float>(index)) ++wrong;
        if (!keepAlive && !cache.releaseFrame(index)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
  // A load at the limit evicts before it stores, so loads that run at once add no more than one
  // frame beyond it.
  EXPECT_LE(cache.getFrameCount(), 6 + 1);
  // Every frame was released: all are idle, and purging idle frames empties the cache.
  cache.purge(true);
  EXPECT_EQ(0, cache.getFrameCount());
}

}  // namespace
}  // namespace marquelle::core::render
