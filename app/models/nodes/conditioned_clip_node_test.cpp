// The conditioned clip node: its streams, its name and clip as the written frames appear, and
// the write on its own thread (records queued to the GUI thread, stop, failures, destruction).

#include "app/models/nodes/conditioned_clip_node.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include "app/models/clips/video_clip.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/exposure_balancer.h"
#include "core/clip/render_state.h"
#include "core/movie/movie.h"
#include "core/movie/video_descriptor.h"
#include "testing/exception_expectations.h"
#include "testing/gate_conditioner.h"
#include "testing/indexed_clip_directory.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

namespace fs = std::filesystem;
namespace render_state = core::clip::render_state;
using Progress = core::clip::FrameConditioner::Progress;
using marquelle::testing::processEventsUntil;

// The limit given to processEventsUntil. The tests wait for a condition and not for a fixed time,
// and check the result, so a condition that never comes fails the test.
constexpr double kWaitSeconds = 120.0;
// The tests' literal names and numbers depend on this: "[0/6]", "[3/6]" and "[5/6]" count against
// it, and the results made in makeNode cover frames 0 to 5.
constexpr int kFrames = 6;

using marquelle::testing::GateConditioner;

// Gives each test a source clip of six 64 by 64 images in its own temporary directory, and nodes
// whose progress records are collected in mRecords. The nodes are locals of the tests, so they are
// gone before the members their records are stored in.
class ConditionedClip : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string directory = marquelle::testing::writeIndexedClipDirectory(
        mDir.path(), "source", kFrames, 64, 64);
    mSource = std::make_unique<VideoClip>(directory, "frame-%04d.png");
    core::movie::VideoDescriptor descriptor = mSource->getMovie()->getVideoDescriptor();
    descriptor.mFrameRate = 12.5;
    ASSERT_TRUE(mSource->getMovie()->setVideoDescriptor(descriptor));
    // Opened again after the descriptor is stored, so the tests start from a clip made from the
    // directory as it now stands. The write test expects this 12.5 in the written clip.
    mSource = std::make_unique<VideoClip>(directory, "frame-%04d.png");
  }
  // The results span the whole source, so a node made here can write as soon as it has a
  // directory.
  std::shared_ptr<ConditionedClipNode> makeNode(
      std::shared_ptr<core::clip::FrameConditioner> conditioner =
          std::make_shared<core::clip::ExposureBalancer>()) {
    auto node = std::make_shared<ConditionedClipNode>(
        *mSource, marquelle::testing::completeResults(core::sequence::Sequence(0, kFrames - 1)),
        conditioner);
    // With mReceiver as the context object the connection ends when either the node or the
    // receiver is destroyed.
    QObject::connect(node.get(), &ConditionedClipNode::writeClipProgressed, &mReceiver,
                     [this](const Progress& progress) {
                       if (QThread::currentThread() != mReceiver.thread()) mOffThread = true;
                       mRecords.push_back(progress);
                     });
    return node;
  }
  // Names a directory below the temporary one without creating it; writeClip does that. The
  // default spec differs from the source's: frame 1 is "0001.png" here and "frame-0001.png" there.
  OutputClipProperties into(const std::string& name, const std::string& spec = "%04d.png") {
    OutputClipProperties properties;
    properties.mFilename = (mDir.path() / name).string();
    properties.mImageFileSpec = spec;
    return properties;
  }
  // Searches all the records, not just the last. Records arrive only while events are processed,
  // so a false answer may just mean too early.
  bool sawState(int state) const {
    for (const Progress& record : mRecords)
      if (record.mState == state) return true;
    return false;
  }

  marquelle::testing::TemporaryDirectory mDir;
  std::unique_ptr<VideoClip> mSource;
  QObject mReceiver;
  // Tests that loop over cases clear this for each one; otherwise sawState would be satisfied by a
  // record of the case before.
  std::vector<Progress> mRecords;
  bool mOffThread = false;
};

TEST_F(ConditionedClip, TakesStreamsUntilItsInclusionGroupHasOne) {
  auto node = makeNode();
  // Both groups were added by the node itself when it was given a conditioner that works on sample
  // areas. Their order matters: the sample area test reaches the Inclusion group as child 1.
  ASSERT_EQ(2, node->childCount());
  auto* avoidance = dynamic_cast<StreamsNode*>(node->child(0).get());
  auto* inclusion = dynamic_cast<StreamsNode*>(node->child(1).get());
  ASSERT_TRUE(avoidance && inclusion);
  EXPECT_EQ(StreamsNode::Avoidance, avoidance->getStreamType());
  EXPECT_EQ(StreamsNode::Inclusion, inclusion->getStreamType());
  EXPECT_TRUE(node->canAttach(std::make_shared<StreamsNode>(StreamsNode::Avoidance)));
  EXPECT_TRUE(node->canAttach(std::make_shared<StreamsNode>(StreamsNode::Inclusion)));
  EXPECT_FALSE(node->canAttach(std::make_shared<StreamsNode>(StreamsNode::Action)));
  EXPECT_FALSE(node->canAttach(std::make_shared<StreamNode>()));
  // A stream without a single control frame is enough to close the node to further groups,
  // Avoidance ones included.
  inclusion->addChild(std::make_shared<StreamNode>());
  EXPECT_FALSE(node->canAttach(std::make_shared<StreamsNode>(StreamsNode::Avoidance)));
  EXPECT_FALSE(node->canAttach(std::make_shared<StreamsNode>(StreamsNode::Inclusion)));
}

TEST_F(ConditionedClip, CountsTheWrittenFramesAndShowsThemOnceAllAreThere) {
  auto node = makeNode();
  EXPECT_EQ("Exposure Balanced Clip[0/6]", node->name());
  EXPECT_FALSE(node->canWriteClip()) << "no directory";
  // The two getters differ before a write: getVideoClipModel falls back to the copy of the source,
  // while getVideoClip stays null so that exports find nothing.
  EXPECT_EQ(mSource->getFrameCount(), node->getVideoClipModel()->getFrameCount());
  EXPECT_EQ(nullptr, node->getVideoClip());
  // Three of the six frames, in the names of the source's frame numbers.
  marquelle::testing::writeIndexedClipDirectory(mDir.path(), "out", 3, 64, 64);
  // The spec must match the names of the files made above, or none would be counted. setProperties
  // looks at the disk itself; files added or removed later are noticed only through refreshClip.
  node->setProperties(into("out", "frame-%04d.png"));
  EXPECT_EQ("Exposure Balanced Clip[3/6]", node->name());
  EXPECT_EQ(node->getSourceVideoClipModel(), node->getVideoClipModel());
  EXPECT_TRUE(node->canWriteClip());
  marquelle::testing::writeIndexedClipDirectory(mDir.path(), "out", kFrames, 64, 64);
  node->refreshClip();
  EXPECT_EQ("Exposure Balanced Clip", node->name());
  ASSERT_NE(node->getSourceVideoClipModel(), node->getVideoClipModel());
  EXPECT_EQ(node->getVideoClipModel(), node->getVideoClip());
  EXPECT_EQ(kFrames, node->getVideoClipModel()->getFrameCount());
  EXPECT_FALSE(node->canWriteClip()) << "written";
  // A frame gone: back to the source.
  fs::remove(mDir.path() / "out" / "frame-0004.png");
  // The count goes by the source's frame numbers and does not end at the first gap: with number 4
  // gone, 1, 2, 3, 5 and 6 still make five.
  node->refreshClip();
  EXPECT_EQ("Exposure Balanced Clip[5/6]", node->name());
  EXPECT_EQ(node->getSourceVideoClipModel(), node->getVideoClipModel());
}

// Its frames are those the conditioner writes and the results cover: with a frame dropped from
// the clip it shows, the written files outnumbered the frames and the written clip never opened.
TEST_F(ConditionedClip, OffersNoDropFramesNewOrRead) {
  const auto dropsFrames = [](const framework::Command& command) {
    return dynamic_cast<const commands::DropFramesCmd*>(&command) != nullptr;
  };
  auto made = makeNode();
  // Made as the reader of project files makes it, with no source or conditioner, so the command
  // has to be gone after either constructor.
  ConditionedClipNode read;
  for (ConditionedClipNode* node : {made.get(), &read}) {
    EXPECT_EQ(nullptr, node->findCommand(dropsFrames));
    // The other clip commands stay.
    for (const QString& name : {QString("Play"), QString("Select All")}) {
      EXPECT_NE(nullptr, node->findCommand([&](const framework::Command& command) {
        return command.name() == name;
      })) << name.toStdString();
    }
  }
}

TEST_F(ConditionedClip, OutputsAreSizedAsTheConditionerWritesThem) {
  auto node = makeNode();
  node->setProperties(into("out"));
  const core::movie::OutputMovie::Configuration configuration = node->makeOutputConfiguration();
  EXPECT_EQ(64, configuration.mFrameWidth) << "square pixels are written as read";
  EXPECT_EQ(64, configuration.mFrameHeight);
  EXPECT_EQ("%04d.png", configuration.mFileSpec);
}

TEST_F(ConditionedClip, WritesOnItsThreadAndOpensTheWrittenClipOnTheGuiThread) {
  auto node = makeNode();
  node->setProperties(into("out"));
  ASSERT_TRUE(node->canWriteClip());
  node->writeClip();
  // False because the node is busy; at the end of this test it is false because every frame is
  // written.
  EXPECT_FALSE(node->canWriteClip());
  // The wait has to process events: the written clip is opened on the GUI thread, by the timer
  // that delivers the records, so merely sleeping would never see it.
  ASSERT_TRUE(processEventsUntil([&] { return node->getVideoClip() != nullptr; }, kWaitSeconds))
      << (mRecords.empty() ? std::string("no record") : mRecords.back().mMessage);
  EXPECT_TRUE(processEventsUntil([&] { return !node->isBusy(); }, kWaitSeconds));
  EXPECT_FALSE(mOffThread);
  ASSERT_FALSE(mRecords.empty());
  EXPECT_EQ(render_state::kComplete, mRecords.back().mState);
  EXPECT_EQ("Exposure Balanced Clip", node->name());
  VideoClipModel* written = node->getVideoClip();
  EXPECT_EQ(kFrames, written->getFrameCount());
  // The side file carries the source's frame rate.
  VideoClip reopened((mDir.path() / "out").string(), "%04d.png");
  EXPECT_DOUBLE_EQ(12.5, reopened.getMovie()->getVideoDescriptor().mFrameRate);
  EXPECT_FALSE(node->canWriteClip());
}

// The areas handed to the conditioner: every frame's margins without inclusion streams; none
// when no inclusion stream has two control frames to span.
TEST_F(ConditionedClip, SampleAreasFollowTheInclusionStreams) {
  struct Case {
    const char* name;
    bool oneControlFrame;
    std::size_t specs;
  };
  const Case cases[] = {{"no inclusion stream", false, kFrames},
                        {"an inclusion stream of one control frame", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mRecords.clear();
    auto conditioner = std::make_shared<GateConditioner>(GateConditioner::Mode::PassThrough);
    auto node = makeNode(conditioner);
    // The stream is added before writeClip, which makes the areas from the streams before its
    // thread starts.
    if (c.oneControlFrame) {
      auto stream = std::make_shared<StreamNode>();
      stream->addChild(std::make_shared<ControlFrameNode>(2));
      node->child(1)->addChild(stream);
    }
    // Each case writes to a directory of its own, so the frames of the first do not count as
    // written for the second.
    node->setProperties(into(c.name));
    node->writeClip();
    ASSERT_TRUE(processEventsUntil([&] { return !node->isBusy(); }, kWaitSeconds));
    // A separate wait, since an idle node may still have its last records queued.
    ASSERT_TRUE(processEventsUntil([&] { return sawState(render_state::kComplete); }, kWaitSeconds));
    const auto& specs = conditioner->getFrameSpecs();
    ASSERT_EQ(c.specs, specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
      // Frames in the specs count from 1: spec 0 is for frame 1 and spec 5 for frame 6.
      EXPECT_EQ(static_cast<int>(i) + 1, specs[i].mFrame);
      EXPECT_EQ(mSource->getMarginsRegion(), specs[i].mArea.getRegion());
    }
  }
}

TEST_F(ConditionedClip, AStoppedWriteEndsStoppedWithItsThreadJoined) {
  auto gate = std::make_shared<GateConditioner>(GateConditioner::Mode::HoldUntilStopped);
  auto node = makeNode(gate);
  node->setProperties(into("out"));
  node->writeClip();
  // Waits until the conditioner is holding, so that the stop meets a write in progress and not one
  // about to start.
  ASSERT_TRUE(processEventsUntil([&] { return gate->mHolding.load(); }, kWaitSeconds));
  EXPECT_TRUE(node->isBusy());
  // One write at a time: a second start is refused instead of waiting for the first.
  marquelle::testing::expectThrowsMessage([&] { node->writeClip(); },
                                          "conditioned clip node is already writing");
  node->stopWriting();
  // Checked without processing events: stopWriting has already joined the thread. Its stopped
  // record still needs the event loop, hence the wait below.
  EXPECT_FALSE(node->isBusy());
  EXPECT_TRUE(processEventsUntil([&] { return sawState(render_state::kStopped); }, kWaitSeconds));
  EXPECT_FALSE(sawState(render_state::kComplete));
  EXPECT_EQ(nullptr, node->getVideoClip());
  // Stopping what has ended only refreshes.
  node->stopWriting();
  EXPECT_FALSE(node->isBusy());
}

TEST_F(ConditionedClip, AnyFailureOfTheBodyEndsInOneFailedRecordAndLeavesTheNodeIdle) {
  struct Case {
    const char* name;
    std::shared_ptr<core::clip::FrameConditioner> conditioner;
    bool badStream;
    std::string message;
  };
  const Case cases[] = {
      {"a stream group of another type", std::make_shared<core::clip::ExposureBalancer>(), true,
       "invalid stream type in VideoClipConditioningNode"},
      {"not a standard exception",
       std::make_shared<GateConditioner>(GateConditioner::Mode::ThrowNonStandard), false,
       "conditioned clip writing failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mRecords.clear();
    auto node = makeNode(c.conditioner);
    // addChild takes the Action group that canAttach refuses. Making the areas then fails on the
    // GUI thread, yet writeClip does not throw: the failure is handed to the writing body and
    // comes back as a record.
    if (c.badStream) node->addChild(std::make_shared<StreamsNode>(StreamsNode::Action));
    node->setProperties(into(c.name));
    node->writeClip();
    ASSERT_TRUE(processEventsUntil([&] { return sawState(render_state::kFailed); }, kWaitSeconds));
    EXPECT_TRUE(processEventsUntil([&] { return !node->isBusy(); }, kWaitSeconds));
    // Lets a second failure record, if one were queued, arrive before the count.
    QCoreApplication::processEvents();
    int failed = 0;
    for (const Progress& record : mRecords)
      if (record.mState == render_state::kFailed) ++failed;
    EXPECT_EQ(1, failed);
    EXPECT_EQ(c.message, mRecords.back().mMessage);
    // A failed write leaves the clip incomplete and the node idle, so it can be started again.
    EXPECT_TRUE(node->canWriteClip());
  }
}

TEST_F(ConditionedClip, ANodeDestroyedWhileWritingStopsAndJoins) {
  auto gate = std::make_shared<GateConditioner>(GateConditioner::Mode::HoldUntilStopped);
  auto node = makeNode(gate);
  node->setProperties(into("out"));
  node->writeClip();
  ASSERT_TRUE(processEventsUntil([&] { return gate->mHolding.load(); }, kWaitSeconds));
  // Drops the only owner, so the destructor runs here. The gate holds until it is asked to stop,
  // so a destructor that joined without asking would never return.
  node.reset();
  // The records queued before the end reach nobody once the node is gone; nothing else runs.
  QCoreApplication::processEvents();
  EXPECT_FALSE(sawState(render_state::kComplete));
}

}  // namespace
}  // namespace marquelle::app::models
