#include "core/threads/message_queue.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background_thread.h"
#include "testing/exception_expectations.h"
#include "testing/wait.h"

namespace marquelle::core::threads {

namespace {

// A message that counts for a size of its own choosing, with no growth limit.
struct Sized {
  std::uint64_t bytes = 8;
};

// Stands for a movie packet: a 64-byte record plus its data, a negative data size counting as 0.
struct FakePacket {
  std::int64_t dataSize = 0;
  int index = 0;
};

}  // namespace

template <>
struct MessageTraits<Sized> {
  static std::uint64_t messageSize(const Sized& m) { return m.bytes; }
  static constexpr std::uint64_t growthLimit = 0;
};

template <>
struct MessageTraits<FakePacket> {
  static std::uint64_t messageSize(const FakePacket& p) {
    return 64 + static_cast<std::uint64_t>(std::max<std::int64_t>(p.dataSize, 0));
  }
  static constexpr std::uint64_t growthLimit = 268435456;
};

namespace {

using testing::BackgroundThread;
using testing::pause;
using testing::waitUntil;

TEST(MessageQueue, MessagesLeaveInPushOrderAcrossThreads) {
  MessageQueue<int> queue;
  std::vector<int> popped;
  BackgroundThread consumer([&] {
    for (int i = 0; i < 3; ++i) {
      int m = 0;
      if (queue.pop(m) == QueueResult::Done) popped.push_back(m);
    }
  });
  for (int m : {7, 8, 9}) EXPECT_EQ(QueueResult::Done, queue.push(m));
  ASSERT_TRUE(consumer.joinWithin());
  EXPECT_EQ((std::vector<int>{7, 8, 9}), popped);
  EXPECT_EQ(0u, queue.size());
  EXPECT_TRUE(queue.empty());
}

TEST(MessageQueue, MaximumBelowTheMessageSizeIsRefused) {
  testing::expectThrowsMessage([] { MessageQueue<std::int64_t> q(sizeof(std::int64_t) - 1); },
      "queue maximum size is less than sizeof( MessageType )");
  MessageQueue<std::int64_t> exact(sizeof(std::int64_t));
  EXPECT_EQ(QueueResult::Done, exact.push(1));
  EXPECT_EQ(QueueResult::WouldWait, exact.push(2, PushMode::NoWait));
  EXPECT_EQ(sizeof(std::int64_t), exact.size());
}

TEST(MessageQueue, SizeCountsBytesNotMessages) {
  MessageQueue<Sized> queue(1000);
  queue.push(Sized{100});
  queue.push(Sized{250});
  EXPECT_EQ(350u, queue.size());
  EXPECT_EQ(2u, queue.count());
  Sized m;
  queue.pop(m);
  EXPECT_EQ(100u, m.bytes);
  EXPECT_EQ(250u, queue.size());
  queue.pop(m);
  EXPECT_EQ(0u, queue.size());
}

// A queue with room for exactly one message, already holding one.
class FullQueue : public ::testing::TestWithParam<PushMode> {
 protected:
  FullQueue() : queue(sizeof(int)) { EXPECT_EQ(QueueResult::Done, queue.push(1)); }
  MessageQueue<int> queue;
};

TEST_P(FullQueue, PushModeDecidesWhatASecondPushDoes) {
  const PushMode mode = GetParam();
  switch (mode) {
    case PushMode::Wait: {
      std::atomic<int> result{0};
      BackgroundThread pusher([&] { result = static_cast<int>(queue.push(2, mode)); });
      pause();
      EXPECT_EQ(0, result.load()) << "a push on a full queue must wait";
      int m = 0;
      EXPECT_EQ(QueueResult::Done, queue.pop(m));
      EXPECT_EQ(1, m);
      ASSERT_TRUE(pusher.joinWithin());
      EXPECT_EQ(1, result.load());
      EXPECT_EQ(1u, queue.count());
      break;
    }
    case PushMode::NoWait:
      EXPECT_EQ(QueueResult::WouldWait, queue.push(2, mode));
      EXPECT_EQ(1u, queue.count());
      break;
    case PushMode::Force:
      EXPECT_EQ(QueueResult::Done, queue.push(2, mode));
      EXPECT_EQ(2u, queue.count());
      EXPECT_EQ(2 * sizeof(int), queue.size());
      // Beyond the maximum a further push in mode NoWait still cannot fit.
      EXPECT_EQ(QueueResult::WouldWait, queue.push(3, PushMode::NoWait));
      break;
    case PushMode::ThrowIfFull:
      testing::expectThrowsMessage([&] { queue.push(2, mode); }, "queue full");
      EXPECT_EQ(1u, queue.count());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FullQueue,
                         ::testing::Values(PushMode::Wait, PushMode::NoWait, PushMode::Force,
                                           PushMode::ThrowIfFull));

// While pushes are held, every mode but NoWait waits, even with room to spare.
class HeldQueue : public ::testing::TestWithParam<PushMode> {};

TEST_P(HeldQueue, PushesWaitUntilReleased) {
  const PushMode mode = GetParam();
  MessageQueue<int> queue;
  queue.holdPushes();
  if (mode == PushMode::NoWait) {
    EXPECT_EQ(QueueResult::WouldWait, queue.push(1, mode));
    EXPECT_TRUE(queue.empty());
    return;
  }
  std::atomic<int> result{0};
  BackgroundThread pusher([&] { result = static_cast<int>(queue.push(1, mode)); });
  pause();
  EXPECT_EQ(0, result.load());
  EXPECT_TRUE(queue.empty());
  queue.releasePushes();
  ASSERT_TRUE(pusher.joinWithin());
  EXPECT_EQ(1, result.load());
  EXPECT_EQ(1u, queue.count());
}

INSTANTIATE_TEST_SUITE_P(Modes, HeldQueue,
                         ::testing::Values(PushMode::Wait, PushMode::NoWait, PushMode::Force,
                                           PushMode::ThrowIfFull));

TEST(MessageQueue, MessageLargerThanTheMaximumIsRefusedWithoutGrowthLimit) {
  MessageQueue<Sized> queue(16);
  testing::expectThrowsMessage([&] { queue.push(Sized{32}); },
      "message too big (32 bytes) for queue, size 0, max 16");
  EXPECT_TRUE(queue.empty());
  queue.push(Sized{10});
  testing::expectThrowsMessage([&] { queue.push(Sized{17}, PushMode::Force); },
      "message too big (17 bytes) for queue, size 10, max 16");
  EXPECT_EQ(1u, queue.count());
  EXPECT_EQ(16u, queue.maxSize());
}

TEST(MessageQueue, GrowthLimitRaisesTheMaximumForALargeMessage) {
  MessageQueue<FakePacket> queue(1000);
  EXPECT_EQ(QueueResult::Done, queue.push(FakePacket{5000, 1}));
  EXPECT_EQ(5064u, queue.maxSize());
  EXPECT_EQ(5064u, queue.size());
  testing::expectThrowsMessage([&] { queue.push(FakePacket{268435456, 2}); },
                               "message too big (268435520 bytes) for queue, size 5064, max 5064");
  // A negative data size counts as none.
  FakePacket p;
  queue.pop(p);
  EXPECT_EQ(QueueResult::Done, queue.push(FakePacket{-20, 3}));
  EXPECT_EQ(64u, queue.size());
}

TEST(MessageQueue, AbortPopReleasesAWaitingPopperWithItsArgumentUntouched) {
  MessageQueue<int> queue;
  queue.abortPop();  // nobody waits: no lasting effect
  std::atomic<int> result{0};
  int argument = 42;
  BackgroundThread popper([&] { result = static_cast<int>(queue.pop(argument)); });
  ASSERT_TRUE(waitUntil([&] { return queue.poppersWaiting() == 1; }));
  EXPECT_EQ(0, result.load()) << "an abort made before the pop waited must not stop it";
  queue.abortPop();
  ASSERT_TRUE(popper.joinWithin());
  EXPECT_EQ(static_cast<int>(QueueResult::Aborted), result.load());
  EXPECT_EQ(42, argument);
}

TEST(MessageQueue, AbortPushReleasesAWaitingPusher) {
  MessageQueue<int> queue(sizeof(int));
  queue.push(1);
  std::atomic<int> result{0};
  BackgroundThread pusher([&] { result = static_cast<int>(queue.push(2)); });
  pause();
  EXPECT_EQ(0, result.load());
  // The pusher may not have begun to wait yet: repeat the abort until it returns.
  ASSERT_TRUE(waitUntil([&] {
    queue.abortPush();
    return result != 0;
  }));
  ASSERT_TRUE(pusher.joinWithin());
  EXPECT_EQ(static_cast<int>(QueueResult::Aborted), result.load());
  EXPECT_EQ(1u, queue.count());
}

TEST(MessageQueue, InterruptReleasesEveryBlockedThreadAndStaysInterrupted) {
  MessageQueue<int> queue;
  queue.holdPushes();
  std::atomic<int> results[3] = {{0}, {0}, {0}};
  int poppedA = 5, poppedB = 6;
  BackgroundThread pusher([&] { results[0] = static_cast<int>(queue.push(1)); });
  BackgroundThread popperA([&] { results[1] = static_cast<int>(queue.pop(poppedA)); });
  BackgroundThread popperB([&] { results[2] = static_cast<int>(queue.pop(poppedB)); });
  ASSERT_TRUE(waitUntil(
      [&] { return queue.pushersWaiting() == 1 && queue.poppersWaiting() == 2; }));
  queue.interrupt();
  // interrupt returns only once all three have left the queue; their results are stored after
  // they have left it, so are read once they have ended.
  EXPECT_EQ(0, queue.pushersWaiting());
  EXPECT_EQ(0, queue.poppersWaiting());
  EXPECT_TRUE(pusher.joinWithin() && popperA.joinWithin() && popperB.joinWithin());
  for (auto& r : results) EXPECT_EQ(static_cast<int>(QueueResult::Interrupted), r.load());
  EXPECT_EQ(5, poppedA);
  EXPECT_EQ(6, poppedB);

  EXPECT_EQ(QueueResult::Interrupted, queue.push(2));
  EXPECT_EQ(QueueResult::Interrupted, queue.push(2, PushMode::Force));
  int m = 0;
  EXPECT_EQ(QueueResult::Interrupted, queue.pop(m));
  EXPECT_TRUE(queue.empty());
}

TEST(MessageQueue, ThreadInterruptionOfAWaiterLeavesTheQueueConsistent) {
  auto queue = std::make_unique<MessageQueue<int>>();
  std::atomic<bool> interrupted{false};
  BackgroundThread popper([&] {
    int m = 0;
    try {
      queue->pop(m);
    } catch (const boost::thread_interrupted&) {
      interrupted = true;
    }
  });
  pause();
  popper.thread().interrupt();
  ASSERT_TRUE(popper.joinWithin());
  EXPECT_TRUE(interrupted);
  // The interrupted popper no longer counts as waiting, so destruction does not wait for it.
  BackgroundThread destroyer([&] { queue.reset(); });
  EXPECT_TRUE(destroyer.joinWithin(5.0));
}

// Stands for an analysis progress record: it owns a buffer that the queue must release with
// every copy it destroys.
struct ProgressRecord {
  std::shared_ptr<std::vector<float>> buffer;
  int frame = 0;
};

class MessageDestruction : public ::testing::Test {
 protected:
  // Copies of the buffer alive outside this fixture.
  long liveCopies() const { return buffer.use_count() - 1; }
  ProgressRecord record(int frame) const { return ProgressRecord{buffer, frame}; }
  std::shared_ptr<std::vector<float>> buffer = std::make_shared<std::vector<float>>(64);
};

TEST_F(MessageDestruction, MessagesAreDestroyedWhenPoppedClearedInterruptedAndDestroyed) {
  {
    MessageQueue<ProgressRecord> queue;
    for (int i = 0; i < 4; ++i) queue.push(record(i));
    EXPECT_EQ(4, liveCopies());
    {
      ProgressRecord taken;
      queue.pop(taken);
      EXPECT_EQ(4, liveCopies());  // three queued, one taken
    }
    EXPECT_EQ(3, liveCopies());
    queue.clear();
    EXPECT_EQ(0, liveCopies());
    queue.push(record(5));
    queue.push(record(6));
    EXPECT_EQ(2, liveCopies());
    queue.interrupt();
    EXPECT_EQ(0, liveCopies());
  }
  {
    MessageQueue<ProgressRecord> queue;
    queue.push(record(7));
    queue.push(record(8));
    EXPECT_EQ(2, liveCopies());
  }
  EXPECT_EQ(0, liveCopies());
}

TEST(MessageQueue, WaitUntilDrainedWaitsForTheConsumerToFinishTheLastMessage) {
  MessageQueue<int> queue;
  std::atomic<int> handled{0};
  std::atomic<bool> release{false};
  BackgroundThread consumer([&] {
    int m = 0;
    while (queue.pop(m) == QueueResult::Done) {
      // The last message is being handled after the queue has become empty.
      if (m == 3) waitUntil([&] { return release.load(); });
      ++handled;
    }
  });
  ASSERT_TRUE(waitUntil([&] { return queue.waitUntilDrained(secondsToDuration(0.001)); }))
      << "an idle consumer on an empty queue is drained at once";
  for (int m : {1, 2, 3}) queue.push(m);
  ASSERT_TRUE(waitUntil([&] { return queue.empty(); }));
  // Empty, but the consumer still handles message 3: not drained.
  EXPECT_FALSE(queue.waitUntilDrained(secondsToDuration(0.05)));
  std::atomic<bool> drained{false};
  BackgroundThread waiter([&] {
    queue.waitUntilDrained();
    drained = true;
  });
  pause();
  EXPECT_FALSE(drained.load());
  release = true;
  ASSERT_TRUE(waiter.joinWithin());
  EXPECT_EQ(3, handled.load());
  queue.interrupt();
  EXPECT_TRUE(consumer.joinWithin());
}

TEST(MessageQueue, InterruptReleasesADrainWaiter) {
  MessageQueue<int> queue;
  queue.push(1);  // no consumer: never drains by itself
  std::atomic<bool> returned{false};
  BackgroundThread waiter([&] {
    queue.waitUntilDrained();
    returned = true;
  });
  pause();
  EXPECT_FALSE(returned.load());
  queue.interrupt();
  EXPECT_TRUE(waiter.joinWithin());
  EXPECT_TRUE(returned.load());
}

TEST(MessageQueue, AnyQueuedLooksAtTheNewestMessageFirst) {
  MessageQueue<int> queue;
  EXPECT_FALSE(queue.anyQueued([](int) { return true; }));
  for (int m : {1, 2, 3}) queue.push(m);
  std::vector<int> seen;
  EXPECT_TRUE(queue.anyQueued([&](int m) {
    seen.push_back(m);
    return m == 2;
  }));
  EXPECT_EQ((std::vector<int>{3, 2}), seen);
  EXPECT_FALSE(queue.anyQueued([](int m) { return m > 3; }));
  EXPECT_EQ(3u, queue.count());
}

// The packet queue of a movie track: a finite maximum, NoWait and Force pushes, pushes held
// while the track flushes, and aborts that wake its reader and its decoder.
TEST(MessageQueue, PacketQueueOfAMovieTrack) {
  MessageQueue<FakePacket> packets(3 * (64 + 100));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QueueResult::Done, packets.push(FakePacket{100, i}));
  EXPECT_EQ(QueueResult::WouldWait, packets.push(FakePacket{100, 3}, PushMode::NoWait));
  EXPECT_EQ(QueueResult::Done, packets.push(FakePacket{100, 3}, PushMode::Force));

  // The reader waits for room; an abort wakes it.
  std::atomic<int> readerResult{0};
  BackgroundThread reader([&] { readerResult = static_cast<int>(packets.push(FakePacket{1, 4})); });
  ASSERT_TRUE(waitUntil([&] {
    packets.abortPush();
    return readerResult != 0;
  }));
  ASSERT_TRUE(reader.joinWithin());
  EXPECT_EQ(static_cast<int>(QueueResult::Aborted), readerResult.load());

  // Flush: hold pushes, pop and free every packet, check, release.
  packets.holdPushes();
  std::atomic<int> heldResult{0};
  BackgroundThread heldReader([&] { heldResult = static_cast<int>(packets.push(FakePacket{1,
      5})); });
  FakePacket p;
  std::vector<int> flushed;
  while (!packets.empty() && packets.pop(p) == QueueResult::Done) flushed.push_back(p.index);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), flushed);
  EXPECT_EQ(0u, packets.count());
  EXPECT_EQ(0u, packets.size());
  pause();
  EXPECT_EQ(0, heldResult.load()) << "held pushes must wait during the flush";
  packets.releasePushes();
  ASSERT_TRUE(heldReader.joinWithin());
  EXPECT_EQ(1, heldResult.load());

  // The decoder waits for a packet; an abort wakes it.
  packets.pop(p);
  std::atomic<int> decoderResult{0};
  BackgroundThread decoder([&] {
    FakePacket q;
    decoderResult = static_cast<int>(packets.pop(q));
  });
  ASSERT_TRUE(waitUntil([&] {
    packets.abortPop();
    return decoderResult != 0;
  }));
  ASSERT_TRUE(decoder.joinWithin());
  EXPECT_EQ(static_cast<int>(QueueResult::Aborted), decoderResult.load());
}

// The frame queue of the camera-geometry analyser: default maximum, ThrowIfFull pushes, several
// analysis threads popping, stopped by abortPop.
TEST(MessageQueue, FrameQueueOfTheCameraAnalyser) {
  struct FrameMessage {
    int first = 0;
    int second = 0;
    ProgressRecord progress;
  };
  MessageQueue<FrameMessage> frames;
  std::atomic<int> analysed{0};
  std::atomic<int> stopped{0};
  auto analysisThread = [&] {
    FrameMessage m;
    while (frames.pop(m) == QueueResult::Done) ++analysed;
    ++stopped;
  };
  BackgroundThread a(analysisThread), b(analysisThread), c(analysisThread);
  auto buffer = std::make_shared<std::vector<float>>(8);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(QueueResult::Done, frames.push(FrameMessage{i, i + 1, {buffer, i}},
        PushMode::ThrowIfFull));
  }
  ASSERT_TRUE(waitUntil([&] { return analysed == 50; }));
  // Each abort reaches one waiting thread; the analyser repeats it until all have stopped.
  ASSERT_TRUE(waitUntil([&] {
    frames.abortPop();
    return stopped == 3;
  }));
  EXPECT_TRUE(a.joinWithin() && b.joinWithin() && c.joinWithin());
  EXPECT_EQ(1, buffer.use_count());
}

// The request queue of a frame getter: shared pointers pushed with Wait, cleared when the
// requests become obsolete, and abortPop to wake the getter's thread.
TEST(MessageQueue, RequestQueueOfAFrameGetter) {
  MessageQueue<std::shared_ptr<int>> requests;
  auto obsolete = std::make_shared<int>(1);
  requests.push(obsolete);
  requests.push(obsolete);
  EXPECT_EQ(3, obsolete.use_count());
  requests.clear();
  EXPECT_EQ(1, obsolete.use_count());

  std::atomic<int> served{0};
  std::atomic<int> lastResult{0};
  BackgroundThread getter([&] {
    std::shared_ptr<int> request;
    QueueResult r;
    while ((r = requests.pop(request)) == QueueResult::Done) served += *request;
    lastResult = static_cast<int>(r);
  });
  requests.push(std::make_shared<int>(10));
  requests.push(std::make_shared<int>(20));
  ASSERT_TRUE(waitUntil([&] { return served == 30; }));
  ASSERT_TRUE(waitUntil([&] {
    requests.abortPop();
    return lastResult != 0;
  }));
  EXPECT_TRUE(getter.joinWithin());
  EXPECT_EQ(static_cast<int>(QueueResult::Aborted), lastResult.load());
}

// Many producers and consumers through a small queue: every message arrives exactly once.
TEST(MessageQueue, StressManyProducersAndConsumersLoseNothing) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr int kPerProducer = 3000;
  MessageQueue<int> queue(8 * sizeof(int));
  std::vector<std::vector<int>> received(kConsumers);
  std::vector<std::unique_ptr<BackgroundThread>> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.push_back(std::make_unique<BackgroundThread>([&, c] {
      int m = 0;
      while (queue.pop(m) == QueueResult::Done) received[c].push_back(m);
    }));
  }
  std::vector<std::unique_ptr<BackgroundThread>> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.push_back(std::make_unique<BackgroundThread>([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        const PushMode mode = (i % 7 == 0) ? PushMode::Force : PushMode::Wait;
        ASSERT_EQ(QueueResult::Done, queue.push(p * kPerProducer + i, mode));
      }
    }));
  }
  for (auto& p : producers) ASSERT_TRUE(p->joinWithin(60.0));
  ASSERT_TRUE(waitUntil([&] { return queue.empty(); }, 60.0));
  queue.interrupt();
  for (auto& c : consumers) ASSERT_TRUE(c->joinWithin());

  std::vector<int> all;
  for (const auto& r : received) {
    // Each consumer sees each producer's messages in push order.
    std::vector<int> last(kProducers, -1);
    for (int m : r) {
      EXPECT_GT(m, last[m / kPerProducer]);
      last[m / kPerProducer] = m;
    }
    all.insert(all.end(), r.begin(), r.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int> expected(kProducers * kPerProducer);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(expected, all);
}

TEST(QueueResult, PrintsItsName) {
  std::ostringstream out;
  out << QueueResult::Done << ' ' << QueueResult::WouldWait << ' ' << PushMode::ThrowIfFull;
  EXPECT_EQ("Done WouldWait ThrowIfFull", out.str());
  EXPECT_EQ(1, static_cast<int>(QueueResult::Done));
  EXPECT_EQ(-1, static_cast<int>(QueueResult::Interrupted));
  EXPECT_EQ(-2, static_cast<int>(QueueResult::Aborted));
  EXPECT_EQ(-3, static_cast<int>(QueueResult::WouldWait));
}

}  // namespace
}  // namespace marquelle::core::threads
