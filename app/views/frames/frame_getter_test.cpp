// The frame getter's thread over clips made in memory: what is completed at once and what is
// queued, the order and count of the loads and their signals, dropped loads, the copy renewed in
// the GUI thread after a reload, and stops at any moment.

#include "app/views/frames/frame_getter.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <boost/thread/thread.hpp>

#include "app/models/clips/image_registry.h"
#include "testing/picture_clip.h"
#include "testing/random.h"
#include "testing/signal_log.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

using testing::makePicture;
using testing::PictureClip;

// A getter over a clip, with the numbers of its gotFrame signals as the GUI thread receives them.
struct Getter {
  explicit Getter(PictureClip& clip, const std::string& name = "Visible frame getter")
      : getter(std::make_unique<FrameGetter>(name, &clip)) {
    QObject::connect(getter.get(), &FrameGetter::gotFrame, &receiver,
                     [this](int number) { got.push_back(number); });
  }
  ~Getter() { finish(); }
  void finish() {
    if (!getter) return;
    getter->stop();
    getter->wait();
    getter.reset();
  }
  bool waitForSignals(std::size_t count) {
    return testing::processEventsUntil([&] { return got.size() >= count; });
  }

  QObject receiver;
  std::vector<int> got;
  std::unique_ptr<FrameGetter> getter;
};

FramePtr makeFrame(int number) { return std::make_shared<Frame>(number, makePicture(1, 1, 255), 1.0); }

int redOf(const FramePtr& frame) { return frame->getImage()->data()[0]; }
int greenOf(const FramePtr& frame) { return frame->getImage()->data()[1]; }

TEST(FrameGetter, ARegistryHitIsCompletedAtOnceWithoutASignal) {
  PictureClip::Settings settings;
  settings.imageKey = "frame-getter-test/registry";
  settings.firstSource = 4;
  PictureClip clip(settings);
  osg::ref_ptr<osg::Image> filed = makePicture(8, 6, 77);
  // Row 2 is source frame 6, frame number 7.
  models::ImageRegistry::storeImage(settings.imageKey, 7, filed, 2.0f, true);
  Getter getter(clip);
  getter.getter->start(FrameGetter::Priority::Inherit);
  FramePtr hit = makeFrame(2);
  bool loadedNow = false;
  EXPECT_EQ(getter.getter->fetch(hit, loadedNow), 1);
  EXPECT_TRUE(loadedNow);
  EXPECT_EQ(hit->getImage(), filed);
  EXPECT_FLOAT_EQ(hit->getScale(), 2.0f);
  EXPECT_TRUE(hit->isKeyFrame());
  // A frame that is not filed goes through the thread; its signal is the only one.
  FramePtr miss = makeFrame(3);
  EXPECT_EQ(getter.getter->fetch(miss, loadedNow), 1);
  EXPECT_FALSE(loadedNow);
  ASSERT_TRUE(getter.waitForSignals(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(getter.got, std::vector<int>{3});
  EXPECT_EQ(clip.record().reads, 1);
  EXPECT_EQ(redOf(miss), 3);
}

TEST(FrameGetter, AVirtualClipIsLoadedInTheCallersThreadWithoutACopy) {
  PictureClip::Settings settings;
  settings.isVirtual = true;
  settings.emptyRows = {3};
  PictureClip clip(settings);
  Getter getter(clip, "Clip Geometry frame getter");
  getter.getter->start(FrameGetter::Priority::Inherit);
  EXPECT_EQ(clip.record().clones, 0);
  emit clip.reload();
  EXPECT_EQ(clip.record().clones, 0) << "reload() is not followed";
  FramePtr frame = makeFrame(1);
  bool loadedNow = false;
  EXPECT_EQ(getter.getter->fetch(frame, loadedNow), 1);
  EXPECT_TRUE(loadedNow);
  EXPECT_EQ(redOf(frame), 1);
  FramePtr empty = makeFrame(3);
  EXPECT_EQ(getter.getter->fetch(empty, loadedNow), 1);
  EXPECT_FALSE(loadedNow);
  getter.finish();
  QCoreApplication::processEvents();
  EXPECT_TRUE(getter.got.empty());
  EXPECT_EQ(clip.record().readThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(FrameGetter, RequestsAreServedInOrderEveryOneLoadedAndAnnounced) {
  PictureClip::Settings settings;
  settings.throwingRows = {4};
  settings.emptyRows = {7};
  PictureClip clip(settings);
  Getter getter(clip);
  FramePtr five = makeFrame(5);
  FramePtr three = makeFrame(3);
  bool loadedNow = true;
  // Queued before the thread runs, so the order is the fetches' order; a throwing load (4) and a
  // load without a picture (7) are dropped without a signal, and the next request is served.
  for (const FramePtr& frame : {five, three, makeFrame(4), five, makeFrame(7), makeFrame(6)}) {
    EXPECT_EQ(getter.getter->fetch(frame, loadedNow), 1);
    EXPECT_FALSE(loadedNow);
  }
  getter.getter->start(FrameGetter::Priority::Inherit);
  ASSERT_TRUE(getter.waitForSignals(4));
  EXPECT_EQ(getter.got, (std::vector<int>{5, 3, 5, 6}));
  EXPECT_EQ(clip.record().reads, 6) << "every request read, the frame fetched twice twice";
  EXPECT_EQ(redOf(three), 3);
  EXPECT_EQ(clip.record().readThreads.count(std::this_thread::get_id()), 0u);
}

// Holds the getter's first read until the test lets it go.
struct ReadGate {
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool open = false;

  void enter() {
    std::unique_lock<std::mutex> lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  bool waitEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(FrameGetter, AReloadDuringALoadGivesTheNextLoadACopyMadeInTheGuiThread) {
  PictureClip::Settings settings;
  PictureClip clip(settings);
  ReadGate gate;
  clip.record().onRead = [&gate](int) { gate.enter(); };
  Getter getter(clip);
  getter.getter->start(FrameGetter::Priority::Inherit);
  FramePtr first = makeFrame(1);
  FramePtr second = makeFrame(2);
  bool loadedNow = false;
  getter.getter->fetch(first, loadedNow);
  ASSERT_TRUE(gate.waitEntered(1));
  emit clip.reload();
  getter.getter->fetch(second, loadedNow);
  gate.release();
  ASSERT_TRUE(getter.waitForSignals(2));
  EXPECT_EQ(greenOf(first), 1) << "the load in progress finishes with the old copy";
  EXPECT_EQ(greenOf(second), 2) << "the next one reads the renewed copy";
  const std::vector<std::thread::id> mainThread(2, std::this_thread::get_id());
  EXPECT_EQ(clip.record().cloneThreads, mainThread);

  // A copy that cannot be made leaves the old one in use.
  clip.settings().cloneThrows = true;
  emit clip.reload();
  FramePtr third = makeFrame(3);
  getter.getter->fetch(third, loadedNow);
  ASSERT_TRUE(getter.waitForSignals(3));
  EXPECT_EQ(greenOf(third), 2);
}

TEST(FrameGetter, AFrameBeyondAShortenedClipIsQueuedAndItsLoadDropped) {
  PictureClip::Settings settings;
  settings.imageKey = "frame-getter-test/shortened";
  PictureClip clip(settings);
  Getter getter(clip);
  getter.getter->start(FrameGetter::Priority::Inherit);
  clip.setSource(5, 0);
  emit clip.reload();
  FramePtr beyond = makeFrame(8);
  bool loadedNow = true;
  EXPECT_EQ(getter.getter->fetch(beyond, loadedNow), 1);
  EXPECT_FALSE(loadedNow);
  FramePtr inside = makeFrame(2);
  getter.getter->fetch(inside, loadedNow);
  ASSERT_TRUE(getter.waitForSignals(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(getter.got, std::vector<int>{2});
  EXPECT_EQ(beyond->getImage()->s(), 1) << "the placeholder stays";
}

TEST(FrameGetter, ADestroyedGetterReleasesItsQueuedFrames) {
  PictureClip clip{PictureClip::Settings{}};
  auto getter = std::make_unique<FrameGetter>("Background frame getter", &clip);
  FramePtr frame = makeFrame(1);
  bool loadedNow = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(getter->fetch(frame, loadedNow), 1);
  EXPECT_EQ(frame.use_count(), 4);
  getter.reset();
  EXPECT_EQ(frame.use_count(), 1);
}

TEST(FrameGetter, AGetterDestroyedWhileRunningStopsAndJoinsItsThread) {
  PictureClip clip{PictureClip::Settings{}};
  auto getter = std::make_unique<FrameGetter>("Visible frame getter", &clip);
  getter->start(FrameGetter::Priority::Inherit);
  FramePtr frame = makeFrame(1);
  bool loadedNow = false;
  for (int i = 0; i < 20; ++i) getter->fetch(frame, loadedNow);
  getter.reset();
  EXPECT_EQ(frame.use_count(), 1);
}

TEST(FrameGetter, AStoppedGetterRefusesRequests) {
  PictureClip clip{PictureClip::Settings{}};
  Getter getter(clip);
  getter.getter->start(FrameGetter::Priority::Inherit);
  getter.getter->stop();
  EXPECT_TRUE(getter.getter->wait(10.0));
  bool loadedNow = true;
  EXPECT_EQ(getter.getter->fetch(makeFrame(1), loadedNow), -1);
  EXPECT_FALSE(loadedNow);
}

TEST(FrameGetter, AnIdleGetterRunsUnderTheIdlePolicy) {
  PictureClip clip{PictureClip::Settings{}};
  std::atomic<int> policy{-1};
  clip.record().onRead = [&policy](int) {
    sched_param parameters{};
    int own = 0;
    pthread_getschedparam(pthread_self(), &own, &parameters);
    policy = own;
  };
  Getter getter(clip, "Background frame getter");
  getter.getter->start(FrameGetter::Priority::Idle);
  bool loadedNow = false;
  getter.getter->fetch(makeFrame(1), loadedNow);
  ASSERT_TRUE(getter.waitForSignals(1));
  EXPECT_EQ(policy, SCHED_IDLE);
}

// 2,000 getters, each stopped at a random moment (waiting, loading, or with requests queued) by
// one of several stopping threads: every one ends within a second of its stop. A lost stop would
// leave its thread waiting for a request for ever.
TEST(FrameGetter, GettersStoppedAtRandomMomentsAllEnd) {
  constexpr int kBatches = 10;
  constexpr int kBatchSize = 200;
  constexpr int kStoppers = 8;
  PictureClip clip{PictureClip::Settings{}};
  int ended = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<std::unique_ptr<FrameGetter>> getters;
    std::vector<int> delays;
    for (int i = 0; i < kBatchSize; ++i) {
      getters.push_back(std::make_unique<FrameGetter>("Visible frame getter", &clip));
      getters.back()->start(FrameGetter::Priority::Inherit);
      const int requests = testing::uniformInt(0, 3);
      bool loadedNow = false;
      for (int r = 0; r < requests; ++r) getters.back()->fetch(makeFrame(r), loadedNow);
      delays.push_back(testing::uniformInt(0, 3000));
    }
    std::vector<boost::thread> stoppers;
    for (int s = 0; s < kStoppers; ++s) {
      stoppers.emplace_back([&, s] {
        for (int i = s; i < kBatchSize; i += kStoppers) {
          std::this_thread::sleep_for(std::chrono::microseconds(delays[i]));
          getters[i]->stop();
        }
      });
    }
    for (boost::thread& stopper : stoppers) stopper.join();
    for (auto& getter : getters) ended += getter->wait(1.0) ? 1 : 0;
    // A getter that did not end is waited for without limit by its destructor: stop the test
    // there instead.
    ASSERT_EQ(ended, (batch + 1) * kBatchSize);
  }
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace marquelle::app::views
