// Progress records cross threads as the analysis threads send them: through a bounded message
// queue, the sender changing and dropping its own record at once. Every received copy must hold
// what was sent, with diagnostics of its own.

#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "core/analyser/rotation_progress.h"
#include "core/threads/message_queue.h"

namespace marquelle::core::analyser {
namespace {

constexpr int kRecords = 200;

RotationProgress record(int i) {
  RotationProgress progress(kRecords, 2, i, i % 3,
                            InterFrameRotation(i, i + 1,
                                               geometry::Quaternion(geometry::Point3<double>(0, 1, 0),
                                                                    0.001 * i),
                                               5.0 + i, 1.0, 0.01 * i));
  progress.mState = i % 7;
  if (i % 2 == 0) {
    SampleDiagnostics diagnostics;
    for (int k = 0; k < i % 17 + 1; ++k) diagnostics.mPoints.emplace_back(k, i);
    diagnostics.mArea = SampleArea(geometry::Rectangle<int>(0, 0, i + 1, 10));
    progress.setSampleDiagnostics(diagnostics);
  }
  return progress;
}

TEST(RotationProgressQueue, RecordsTravelIntact) {
  // Room for four records: the sender waits for the receiver most of the time.
  threads::MessageQueue<RotationProgress> queue(4 * sizeof(RotationProgress));
  std::vector<RotationProgress> received;

  boost::thread sender([&queue] {
    RotationProgress progress;
    for (int i = 0; i < kRecords; ++i) {
      progress = record(i);
      if (queue.push(progress) != threads::QueueResult::Done) return;
      // The sender's next record replaces (and frees) the diagnostics it just sent.
      progress.clearSampleDiagnostics();
    }
  });
  boost::thread receiver([&queue, &received] {
    RotationProgress progress;
    for (int i = 0; i < kRecords; ++i) {
      if (queue.pop(progress) != threads::QueueResult::Done) return;
      received.push_back(progress);
    }
  });
  const bool sent = sender.try_join_for(boost::chrono::seconds(60));
  const bool done = receiver.try_join_for(boost::chrono::seconds(60));
  if (!sent || !done) {
    queue.interrupt();
    sender.join();
    receiver.join();
  }
  ASSERT_TRUE(sent && done);

  ASSERT_EQ(static_cast<std::size_t>(kRecords), received.size());
  for (int i = 0; i < kRecords; ++i) {
    const RotationProgress expected = record(i);
    const RotationProgress& got = received[i];
    EXPECT_EQ(expected.toString(), got.toString()) << i;
    EXPECT_EQ(expected.mState, got.mState);
    EXPECT_EQ(toString(expected.mRotation), toString(got.mRotation));
    ASSERT_EQ(expected.getSampleDiagnostics() == nullptr, got.getSampleDiagnostics() == nullptr)
        << i;
    if (got.getSampleDiagnostics()) {
      EXPECT_EQ(expected.getSampleDiagnostics()->mPoints, got.getSampleDiagnostics()->mPoints);
      EXPECT_EQ(expected.getSampleDiagnostics()->mArea.getRegion(),
                got.getSampleDiagnostics()->mArea.getRegion());
    }
  }
}

}  // namespace
}  // namespace marquelle::core::analyser
