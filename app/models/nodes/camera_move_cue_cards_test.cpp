// Cue cards, the action regions they give, the refresh of the rendered images after commands on
// the scene's streams, and the frame-image cache of a camera move.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/controller.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "testing/background_thread.h"
#include "testing/camera_moves.h"
#include "testing/exception_expectations.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Rectangle;
using marquelle::testing::ScriptedScene;
using marquelle::testing::SignalLog;

// The rectangle is given as left, top, width and height.
std::shared_ptr<ControlFrameNode> controlFrame(int frame, const Rectangle<int>& rectangle) {
  auto node = std::make_shared<ControlFrameNode>(frame);
  node->addShape(RectangleSubject(rectangle));
  return node;
}

// A scene over a scripted clip of 100 frames holds an action group with one stream, whose control frames stand at source frames
// 10 (a square at the top left) and 20 (a square at the bottom right), and a camera move of 100
// frames.
class CueCards : public ::testing::Test {
 protected:
  CueCards() {
    // The names and the path decide where a default QSettings stores its values, so they are set
    // before the first one is created. The tests then write to the temporary directory and not to
    // the user's settings.
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("cue cards test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettingsDirectory.path().string()));
    QSettings().clear();
    // The scene, the group and the stream are linked from the top down, so the stream has an
    // owner, without which setCueCard would store nothing.
    mScene->addChild(mActions);
    mActions->addChild(mStream);
    mStream->addChild(controlFrame(10, Rectangle<int>(10, 10, 30, 30)));
    mStream->addChild(controlFrame(20, Rectangle<int>(200, 150, 40, 40)));
    mScene->addChild(mMove);
    mImage->allocateImage(2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE);
    // Two RGB pixels of one byte per channel make six bytes: 1, 11, 21, 31, 41 and 51. They all
    // differ, so a comparison notices a misplaced byte, and the first is not zero, which the sum
    // in the loader test relies on.
    for (int i = 0; i < 6; ++i) mImage->data()[i] = static_cast<unsigned char>(10 * i + 1);
  }
  // The body runs before the members are destroyed, so the settings directory still exists when
  // the settings are cleared.
  ~CueCards() override { QSettings().clear(); }

  // Which control frame's square the region covers: "first", "last", "none" or "both".
  static std::string covered(const core::geometry::region::Region& region) {
    // Each point lies well inside one square: (20, 20) in the one from 10 to 40, (210, 160) in the
    // one from 200 to 240 by 150 to 190. A region that has polygons but holds neither point is an
    // interpolated one and reads as "elsewhere".
    const bool first = region.containsPoint(20, 20, false);
    const bool last = region.containsPoint(210, 160, false);
    if (first && last) return "both";
    return first ? "first" : last ? "last" : region.polygonCount() == 0 ? "none" : "elsewhere";
  }

  // Declared first and therefore destroyed last, after the nodes that may still read settings.
  marquelle::testing::TemporaryDirectory mSettingsDirectory;
  std::shared_ptr<ScriptedScene> mScene = std::make_shared<ScriptedScene>(100, 320, 240);
  std::shared_ptr<StreamsNode> mActions = std::make_shared<StreamsNode>(StreamsNode::Action);
  std::shared_ptr<StreamNode> mStream = std::make_shared<StreamNode>(StreamNode::Linear);
  std::shared_ptr<CameraMoveNode> mMove =
      std::make_shared<CameraMoveNode>(320, 240, 100, 2.0, 25.0);
  osg::ref_ptr<osg::Image> mImage = new osg::Image;
};

TEST_F(CueCards, AStreamWithoutACardReadsAsNoTimingAndGetsOne) {
  std::map<framework::BaseNode*, CameraMoveNode::CueCard> map;
  mMove->getCueCardMap(map);
  EXPECT_TRUE(map.empty());
  // The read itself creates the entry: the map is empty before it and holds the default card for
  // this stream after it.
  const CameraMoveNode::CueCard card = mMove->getCueCard(*mStream);
  EXPECT_EQ(0, card.mTiming);
  EXPECT_FALSE(card.mFreezeBefore);
  EXPECT_FALSE(card.mFreezeAfter);
  mMove->getCueCardMap(map);
  ASSERT_EQ(1u, map.size());
  EXPECT_EQ(mStream.get(), map.begin()->first);
}

// Runs one stream through timing 3 with different freeze flags and checks the clip, the source
// frame and the region together.
TEST_F(CueCards, TheCardTimesTheActionAndFreezesItAtTheEnds) {
  struct Case {
    bool freezeBefore;
    bool freezeAfter;
    int moveFrame;
    int sourceFrame;
    const char* region;
  };
  // The source frame is the move frame plus 3, so 2 gives 5, before the first control frame, and
  // 20 gives 23, after the last. Freezing moves those to 10 and 20 but leaves 12, which gives 15,
  // alone. Move frame -7 gives -4 and 97 gives 100, both outside the clip's 0 to 99; in the last
  // row the freeze replaces -4 by 10 before that check is made.
  const Case cases[] = {{false, false, 7, 10, "first"},
                        {false, false, 2, 5, "none"},
                        {false, false, 20, 23, "none"},
                        {false, false, 17, 20, "last"},
                        {false, false, 12, 15, "elsewhere"},
                        {true, false, 2, 10, "first"},
                        {false, true, 20, 20, "last"},
                        {true, true, 12, 15, "elsewhere"},
                        // Source frames outside the clip are reported as 0.
                        {false, false, -7, 0, "none"},
                        {false, false, 97, 0, "none"},
                        {true, false, -7, 10, "first"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.moveFrame << " before " << c.freezeBefore
                                      << " after " << c.freezeAfter);
    // The fields are given in the order timing, freeze before, freeze after. Each case overwrites
    // the card of the one before.
    mMove->setCueCard(*mStream, CameraMoveNode::CueCard{3, c.freezeBefore, c.freezeAfter});
    const CameraMoveNode::ActionRegion action = mMove->getActionRegion(c.moveFrame, *mStream);
    EXPECT_EQ(&mScene->mClip, action.mVideoClipModel);
    EXPECT_EQ(c.sourceFrame, action.mFrameIndex);
    EXPECT_EQ(c.region, covered(action.mRegion));
  }
}

TEST_F(CueCards, AFrozenStreamWithoutControlFramesHasNoAction) {
  auto empty = std::make_shared<StreamNode>(StreamNode::Linear);
  // The stream needs an owner: the card of an unowned stream is not kept, and the freeze flags
  // would then not be tested at all.
  mActions->addChild(empty);
  mMove->setCueCard(*empty, CameraMoveNode::CueCard{0, true, true});
  for (int frame : {0, 50, 99}) {
    const CameraMoveNode::ActionRegion action = mMove->getActionRegion(frame, *empty);
    // With timing 0 the source frame equals the move frame. It is reported although there is no
    // region, since the two are worked out separately.
    EXPECT_EQ(frame, action.mFrameIndex);
    EXPECT_EQ(0, action.mRegion.polygonCount());
  }
}

TEST_F(CueCards, OutsideASceneThereIsNoAction) {
  // This move has no parent, so getActionRegion throws while looking up the scene's clip, before
  // it reads a card.
  CameraMoveNode alone(320, 240, 10, 2.0, 25.0);
  marquelle::testing::expectThrowsMessage([&] { alone.getActionRegion(0, *mStream); },
                                          "CameraMoveNode::getScene has no scene");
  EXPECT_EQ(mActions.get(), &mMove->getActionStreams());
  // With a second action group in the scene the choice is no longer unique, and the lookup that
  // worked a line earlier now throws.
  mScene->addChild(std::make_shared<StreamsNode>(StreamsNode::Action));
  marquelle::testing::expectThrowsMessage(
      [&] { mMove->getActionStreams(); },
      "CameraMoveNode::getActionStreams has no action streams ");
}

TEST_F(CueCards, ANewCardRealignsTheActionAndDropsTheImages) {
  // Three of the move's 100 frames get pictures, so a release can ask for exactly these three
  // again.
  for (int frame = 0; frame < 3; ++frame) mMove->postRenderedImage(*mImage, frame);
  ASSERT_TRUE(mMove->getFrameImage(1).valid());
  SignalLog log;
  log.watch(mMove.get(), &CameraMoveNode::actionAlignmentChanged, "aligned",
            [](const StreamNode& stream, int start) {
              return stream.objectName() + "," + QString::number(start);
            });
  log.watch(mMove.get(), &CameraMoveNode::imageRequested, "requested");
  // The log prints the stream by its object name, so the name must be set before the signal is
  // sent.
  mStream->setObjectName("stream");
  mMove->setCueCard(*mStream, CameraMoveNode::CueCard{4, true, false});
  // The requests come in frame order and before the alignment notice, as setCueCard releases the
  // images first. The 97 frames without a picture are not requested.
  EXPECT_EQ("requested(0) requested(1) requested(2) aligned(stream,100)", log.text().toStdString());
  EXPECT_EQ(4, mMove->getCueCard(*mStream).mTiming);
  // Asked after the log has been compared, because a miss sends another imageRequested.
  EXPECT_FALSE(mMove->getFrameImage(1).valid());
}

// A refresh needs two things: the command's subject belongs to the move's own scene, and it is a
// streams group or lies below one.
TEST_F(CueCards, OnlyCommandsOnTheStreamsOfItsOwnSceneRefreshTheImages) {
  auto otherScene = std::make_shared<ScriptedScene>(100, 320, 240);
  auto otherGroup = std::make_shared<StreamsNode>(StreamsNode::Avoidance);
  otherScene->addChild(otherGroup);
  auto avoidance = std::make_shared<StreamsNode>(StreamsNode::Avoidance);
  mScene->addChild(avoidance);
  marquelle::testing::BusySubject shape;
  struct Case {
    const char* name;
    framework::BaseSubject* subject;
    bool refreshes;
  };
  // The groups themselves count, so findAncestor starts with the node it is called on. The other
  // scene's group fails the scene test, as does the bare subject, which has no scene above it. The
  // camera move and the scene pass that test but have no streams group above them.
  const Case cases[] = {{"stream", mStream.get(), true},
                        {"control frame", mStream->child(1).get(), true},
                        {"stream group", avoidance.get(), true},
                        {"action group", mActions.get(), true},
                        {"another scene's group", otherGroup.get(), false},
                        {"a shape", &shape, false},
                        {"the camera move", mMove.get(), false},
                        {"the scene", mScene.get(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Posted anew for each case, since a case that refreshes has dropped the picture.
    mMove->postRenderedImage(*mImage, 5);
    SignalLog log;
    log.watch(mMove.get(), &CameraMoveNode::frameImageContentsChanged, "contents");
    // The script is empty: handleCommandFinished looks at the command's subject and not at what
    // the command did.
    auto command = std::make_shared<marquelle::testing::ScriptedCommand>(
        "edit", c.subject, marquelle::testing::ScriptedCommand::Script{});
    mMove->handleCommandFinished(command);
    EXPECT_EQ(c.refreshes ? "contents(0,100)" : "", log.text().toStdString());
    // The recent images go with a refresh.
    EXPECT_EQ(!c.refreshes, mMove->getFrameImage(5).valid());
  }
}

TEST_F(CueCards, TheApplicationsControllerReportsFinishedCommands) {
  framework::Controller controller(10);
  // The instance is set just while the node is constructed, which is when the node connects to it.
  // The fixture's move was built earlier, without an instance, and so must stay silent.
  framework::Controller::setInstance(&controller);
  auto connected = std::make_shared<CameraMoveNode>(320, 240, 100, 2.0, 25.0);
  framework::Controller::setInstance(nullptr);
  mScene->addChild(connected);
  SignalLog log;
  log.watch(connected.get(), &CameraMoveNode::frameImageContentsChanged, "connected");
  log.watch(mMove.get(), &CameraMoveNode::frameImageContentsChanged, "unconnected");
  // Run through the controller and not by calling handleCommandFinished, so the signal connection
  // is what is tested. The instance is already unset, which shows that the connection does not
  // depend on it any more.
  controller.execute(std::make_shared<marquelle::testing::ScriptedCommand>(
      "edit", mStream.get(), marquelle::testing::ScriptedCommand::Script{}));
  EXPECT_EQ("connected(0,100)", log.text().toStdString());
}

TEST_F(CueCards, OnlyTheCardsOfLiveStreamsAreListedAndLoadedCardsFindTheirStreams) {
  auto gone = std::make_shared<StreamNode>(StreamNode::Linear);
  mActions->addChild(gone);
  mMove->setCueCard(*mStream, CameraMoveNode::CueCard{2, false, true});
  mMove->setCueCard(*gone, CameraMoveNode::CueCard{5, true, false});
  // The group and the local pointer hold the last references. Once both are dropped the card's
  // weak key expires and getCueCardMap must leave it out.
  mActions->removeChild(gone);
  gone.reset();
  std::map<framework::BaseNode*, CameraMoveNode::CueCard> map;
  mMove->getCueCardMap(map);
  ASSERT_EQ(1u, map.size());
  EXPECT_EQ(2, map[mStream.get()].mTiming);
  EXPECT_TRUE(map[mStream.get()].mFreezeAfter);

  // As read from a project file: by the node the card was written for.
  auto loaded = std::make_shared<CameraMoveNode>();
  // A default-constructed node gets its clip here, before it joins the scene and its cards are
  // used.
  loaded->createVirtualClip();
  mScene->addChild(loaded);
  // The card waits under the raw node pointer until restoreLinks gives it the stream's shared
  // pointer as its key.
  loaded->setLoadedCueCards({{mStream.get(), CameraMoveNode::CueCard{7, true, true}}});
  loaded->restoreLinks(*mScene);
  EXPECT_EQ(7, loaded->getCueCard(*mStream).mTiming);
  // The loaded cards are moved once: a later pass keeps what was set since.
  loaded->setCueCard(*mStream, CameraMoveNode::CueCard{1, false, false});
  loaded->restoreLinks(*mScene);
  EXPECT_EQ(1, loaded->getCueCard(*mStream).mTiming);
}

TEST_F(CueCards, AMissingImageIsAskedForAndARenderedOneIsKeptAsACopy) {
  SignalLog log;
  log.watch(mMove.get(), &CameraMoveNode::imageRequested, "requested");
  log.watch(mMove.get(), &CameraMoveNode::imageRendered, "rendered");
  EXPECT_FALSE(mMove->getFrameImage(3).valid());
  // A miss is not remembered, so asking twice sends two requests.
  EXPECT_FALSE(mMove->getFrameImage(3).valid());
  EXPECT_EQ("requested(3) requested(3)", log.text().toStdString());
  log.clear();

  mMove->postRenderedImage(*mImage, 3);
  // The notice comes from the event loop, not from inside the call.
  EXPECT_EQ("", log.text().toStdString());
  const osg::ref_ptr<osg::Image> copy = mMove->getFrameImage(3);
  ASSERT_TRUE(copy.valid());
  // Neither the image object nor its pixel buffer may be shared with the renderer, while the bytes
  // must be equal.
  EXPECT_NE(mImage.get(), copy.get());
  EXPECT_NE(mImage->data(), copy->data());
  EXPECT_EQ(std::vector<unsigned char>(mImage->data(), mImage->data() + 6),
            std::vector<unsigned char>(copy->data(), copy->data() + 6));
  // The posted event needs the event loop to run, and the wait ends as soon as the log has an
  // entry.
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return !log.entries().isEmpty(); }));
  EXPECT_EQ("rendered(3)", log.text().toStdString());

  // In the registry under the clip's key and the 1-based frame number, flagged at control frames.
  mMove->postRenderedImage(*mImage, 0);
  const std::string key = mMove->getVideoClipModel()->getImageKey();
  // Frame 0 is a control frame of the move and frame 3 is not, so both values of the flag are
  // covered.
  for (int frame : {0, 3}) {
    osg::ref_ptr<osg::Image> image;
    // The value and the flag start with the wrong answers, 0 instead of 1 and the opposite flag,
    // so the checks pass only if findImage really writes them.
    float value = 0.0f;
    bool flag = frame != 0;
    ASSERT_TRUE(ImageRegistry::findImage(key, frame + 1, image, value, flag));
    EXPECT_FLOAT_EQ(1.0f, value);
    EXPECT_EQ(frame == 0, flag);
  }
}

// Frame 10 must be gone although its picture was stored in the registry too, so the recent list is
// what keeps rendered pictures available.
TEST_F(CueCards, TheLastFiveRenderedImagesAreKeptOrTheLastOneForSingleFrames) {
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single);
    QSettings().setValue("FrameSelector/SingleFrame", single);
    EXPECT_EQ(single ? 1 : 5, mMove->getLookAheadFrameCount());
    // Each round starts from an empty list, so the frames found come from this round's setting
    // alone.
    mMove->releaseAllFrameImages();
    // Six frames are one more than the longer list holds, so the oldest must drop out in both
    // rounds: 10 with five kept, 10 to 14 with one kept.
    for (int frame = 10; frame < 16; ++frame) mMove->postRenderedImage(*mImage, frame);
    std::vector<int> kept;
    for (int frame = 10; frame < 16; ++frame) {
      if (mMove->getFrameImage(frame).valid()) kept.push_back(frame);
    }
    const std::vector<int> expected =
        single ? std::vector<int>{15} : std::vector<int>{11, 12, 13, 14, 15};
    EXPECT_EQ(expected, kept);
  }
}

TEST_F(CueCards, FramesOutsideTheMoveHaveNoImages) {
  SignalLog log;
  log.watch(mMove.get(), &CameraMoveNode::imageRequested, "requested");
  log.watch(mMove.get(), &CameraMoveNode::imageRendered, "rendered");
  // One frame before the start, the first one past the end (the last is 99) and one far beyond it.
  for (int frame : {-1, 100, 250}) {
    mMove->postRenderedImage(*mImage, frame);
    EXPECT_FALSE(mMove->getFrameImage(frame).valid());
  }
  // Lets a notice posted by mistake arrive before the log is compared; without this the check for
  // imageRendered could not fail.
  QCoreApplication::processEvents();
  EXPECT_EQ("", log.text().toStdString());
}

// Frame loaders read the pictures on their threads (through the virtual clip) while the views
// render and the edits drop them on the GUI thread.
TEST_F(CueCards, FrameLoadersReadThePicturesWhileTheyAreRenderedAndDropped) {
  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  std::atomic<int> sum{0};
  marquelle::testing::BackgroundThread loader([&] {
    for (int i = 0; !stop; ++i) {
      // Runs through frames -1 to 10, so the loader also asks for a frame before the move and for
      // one that is not rendered here.
      const osg::ref_ptr<osg::Image> image = mMove->getFrameImage(i % 12 - 1);
      if (image.valid()) {
        ++found;
        // Every picture has the same first byte, so the sum must come out as the number of
        // pictures found times that byte. A buffer freed or overwritten during the read would be
        // likely to upset it.
        sum += image->data()[0];
      }
    }
  });
  for (int round = 0; round < 300; ++round) {
    for (int frame = 0; frame < 10; ++frame) mMove->postRenderedImage(*mImage, frame);
    // The drops come every seventh round, so the loader meets both filled and emptied lists.
    if (round % 7 == 0) mMove->releaseAllFrameImages();
    // The move grows six times in the 300 rounds, so its last position changes while the loader
    // checks frames against it.
    if (round % 50 == 0) mMove->extendAtEnd(1);
  }
  // Give the loader a chance to see pictures, bounded: the fault this looks for is a race.
  marquelle::testing::processEventsUntil([&] { return found > 0; }, 5.0);
  stop = true;
  // The counters are compared after the join, when the loader can no longer change them.
  EXPECT_TRUE(loader.joinWithin());
  EXPECT_EQ(found.load() * mImage->data()[0], sum.load());
}

// A new virtual clip replaces the node's clip model on the GUI thread while frame loaders ask the
// node for pictures: they read the image key the node published, never the clip being replaced.
TEST_F(CueCards, FrameLoadersReadThePicturesWhileTheVirtualClipIsReplaced) {
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  // The loader counts its calls and not the pictures, since a frame may rightly be missing just
  // after the clip was replaced.
  marquelle::testing::BackgroundThread loader([&] {
    for (int i = 0; !stop; ++i) {
      mMove->getFrameImage(i % 10);
      ++calls;
    }
  });
  // Waits until the loader is running; otherwise all the replacements could be over before its
  // first read.
  ASSERT_TRUE(marquelle::testing::waitUntil([&] { return calls > 0; }));
  for (int round = 0; round < 200; ++round) {
    mMove->createVirtualClip();
    mMove->postRenderedImage(*mImage, round % 10);
  }
  stop = true;
  EXPECT_TRUE(loader.joinWithin());
  // The pictures rendered since the last clip are found under its key.
  QCoreApplication::processEvents();
  mMove->postRenderedImage(*mImage, 3);
  EXPECT_TRUE(mMove->getFrameImage(3).valid());
}

}  // namespace
}  // namespace marquelle::app::models
