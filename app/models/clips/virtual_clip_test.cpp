/*
 * Exercises VirtualClip together with its frames and its player against a fake camera-move node.
 * The fixture gives a test a node of 10 frames at 25 fps and a clip on it; the test then changes
 * the node's public data, renders or forgets pictures, or emits its signals, and looks at what the
 * clip answers. SignalLog records emitted signals as text, so that their order and arguments are
 * checked together. Later tests cover playback, the loss of the node and reading from a second
 * thread.
 */
#include "app/models/clips/virtual_clip.h"

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/virtual_playable.h"
#include "testing/exception_expectations.h"
#include "testing/fake_camera_move_node.h"
#include "testing/signal_log.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;
using testing::FakeCameraMoveNode;
using testing::SignalLog;

// A default osg::Matrixd is the identity, and the comparison is exact, which suits results that
// involve no arithmetic.
bool isIdentity(const osg::Matrixd& matrix) { return matrix == osg::Matrixd(); }

// Compares with a tolerance, since the expected and the actual matrix are computed along different
// paths; a failure names its row and column.
void expectMatrixNear(const osg::Matrixd& expected, const osg::Matrixd& actual) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected(r, c), actual(r, c), 1e-12) << r << "," << c;
}

class VirtualClipTest : public ::testing::Test {
 protected:
  // At 25 fps a frame lasts 0.04 s, so the 10 frames make 0.4 s; the times expected below follow
  // from these two numbers.
  VirtualClipTest() : mNode(std::make_unique<FakeCameraMoveNode>(10, 25.0)) {
    mClip = std::make_unique<VirtualClip>(*mNode);
  }
  VirtualPlayable& player() { return mClip->getVirtualPlayable(); }

  // Declared before the clip, so it is destroyed after it: in a normal teardown the clip
  // disconnects from a node that still exists. Tests of a lost node reset this pointer themselves.
  std::unique_ptr<FakeCameraMoveNode> mNode;
  std::unique_ptr<VirtualClip> mClip;
};

TEST_F(VirtualClipTest, AnswersAsAClipOfTheMovesFrames) {
  EXPECT_EQ(10, mClip->getFrameCount());
  EXPECT_EQ(10, mClip->rowCount());
  // The tooltip role shows that data gives the row number for a role other than the default one
  // too.
  EXPECT_EQ(3, mClip->data(mClip->index(3, 0), Qt::ToolTipRole).toInt());
  EXPECT_EQ(320, mClip->getFrameWidth());
  EXPECT_EQ(240, mClip->getFrameHeight());
  EXPECT_FLOAT_EQ(1.0f, mClip->getPixelAspectRatio());
  EXPECT_EQ(core::sequence::Sequence(0, 9), mClip->getFrameSequence());
  EXPECT_EQ(7, mClip->getSourceFrameIndex(7));
  EXPECT_EQ(nullptr, mClip->getMovie());
  EXPECT_EQ("Camera Move", mClip->getName());
  mClip->setName("other");
  EXPECT_EQ("Camera Move", mClip->getName());
  // The shorter sequence is ignored: the clip still reports 10 rows, not 4.
  mClip->setFrameSequence(core::sequence::Sequence(0, 3));
  EXPECT_EQ(10, mClip->getFrameSequence().size());
  EXPECT_TRUE(mClip->isVirtual());
  EXPECT_EQ(mClip.get(), mClip->getCameraMove());
  EXPECT_EQ(&player(), mClip->getPlayable());
  EXPECT_EQ(core::geometry::Rectangle<int>(0, 0, 320, 240), mClip->getMargins());
  EXPECT_TRUE(mClip->getFrameRangeText().isEmpty());
  // One cursor for every row.
  Frame* frame = mClip->getFrame(4);
  EXPECT_EQ(frame, mClip->getFrame(6));
  // The pointer obtained for row 4 now stands at row 6, and frame numbers count from 1, hence 7.
  // Code that wants to keep a row has to clone the frame.
  EXPECT_EQ(7, frame->getFrameNumber());
}

TEST_F(VirtualClipTest, ACopySharesTheKeyAndHasItsOwnPlayer) {
  const QRegularExpression key(QRegularExpression::anchoredPattern(
      R"(Virtual Clip (\d+) created at \d\d:\d\d:\d\d\.\d\d\d)"));
  const QRegularExpressionMatch first = key.match(QString::fromStdString(mClip->getImageKey()));
  ASSERT_TRUE(first.hasMatch()) << mClip->getImageKey();
  const std::unique_ptr<VideoClipModel> copy = mClip->clone();
  EXPECT_EQ(mClip->getImageKey(), copy->getImageKey());
  EXPECT_NE(mClip->getPlayable(), copy->getPlayable());
  // Separate cursors mean that moving through the copy does not move the original's current row.
  EXPECT_NE(mClip->getFrame(0), copy->getFrame(0));
  // Another clip of the node is counted: its number is the next.
  VirtualClip another(*mNode);
  const QRegularExpressionMatch second = key.match(QString::fromStdString(another.getImageKey()));
  ASSERT_TRUE(second.hasMatch()) << another.getImageKey();
  // The counter runs on across the tests of this program, so the numbers are compared with each
  // other and not with fixed values. The difference of 1 also proves that the clone in between was
  // not counted.
  EXPECT_EQ(first.captured(1).toInt() + 1, second.captured(1).toInt());
  // The copy relays the node's signals on its own.
  SignalLog log;
  // The log watches the copy alone, so its entry can come only from the copy's own connection to
  // the node.
  log.watch(copy.get(), &VideoClipModel::originChanged, "copy.originChanged");
  emit mNode->originChanged();
  EXPECT_EQ("copy.originChanged()", log.text());
}

// Nine emissions must give nine entries in the same order. Seven pass through unchanged;
// imageRendered(6) becomes the one-frame range (6,1), and actionAlignmentChanged becomes the whole
// range (0,10).
TEST_F(VirtualClipTest, RelaysTheNodesSignals) {
  SignalLog log;
  log.watch(mClip.get(), &VideoClipModel::frameGeometryChanged, "frameGeometryChanged");
  log.watch(mClip.get(), &VideoClipModel::frameImageContentsChanged, "frameImageContentsChanged");
  log.watch(mClip.get(), &VideoClipModel::transformChanged, "transformChanged");
  log.watch(mClip.get(), &VideoClipModel::focalLengthChanged, "focalLengthChanged");
  log.watch(mClip.get(), &VideoClipModel::frameAdded, "frameAdded");
  log.watch(mClip.get(), &VideoClipModel::frameDeleted, "frameDeleted");
  log.watch(mClip.get(), &VideoClipModel::originChanged, "originChanged");
  emit mNode->frameGeometryChanged(1, 2);
  emit mNode->frameImageContentsChanged(3, 4);
  emit mNode->transformChanged(5, 6);
  emit mNode->focalLengthChanged(7, 8);
  emit mNode->frameAdded(9, 1);
  emit mNode->frameDeleted(2, 3);
  emit mNode->imageRendered(6);
  emit mNode->originChanged();
  // The arguments do not matter here, because the slot connected to this signal takes none.
  emit mNode->actionAlignmentChanged(nullptr, 2);
  EXPECT_EQ(
      "frameGeometryChanged(1,2) frameImageContentsChanged(3,4) transformChanged(5,6) "
      "focalLengthChanged(7,8) frameAdded(9,1) frameDeleted(2,3) frameImageContentsChanged(6,1) "
      "originChanged() frameImageContentsChanged(0,10)",
      log.text());
  // A destroyed clip hears nothing more.
  mClip.reset();
  emit mNode->originChanged();
  EXPECT_EQ(9, log.entries().size());
}

// The message names the first relay that could not be connected, so the entries before
// originChanged in kRelays have found their signals. The exception leaves the constructor, and no
// clip comes into being.
TEST(VirtualClipConnections, ANodeWithoutOneOfTheSignalsIsRefused) {
  testing::IncompleteCameraMoveNode node;
  testing::expectThrowsMessage([&] { VirtualClip clip(node); },
                               "VirtualClip: failed to connect camera move signal originChanged");
}

TEST_F(VirtualClipTest, TransformsAreTheNodesRotationsAsMatrices) {
  const Quaternion turn(Point3<double>(0, 1, 0), 0.3);
  // With no rotation set for frame 0, the relative rotation from 0 to 4 is expected to be the turn
  // itself.
  mNode->mRotations[4] = turn;
  mNode->mControlFrameRotations = {Quaternion(Point3<double>(1, 0, 0), -0.2)};
  osg::Quat expected;
  toOsgQuat(turn, expected);
  expectMatrixNear(osg::Matrixd::rotate(expected), mClip->getRelativeTransform(0, 4));
  // From a frame to itself there is no rotation, and the result is expected to be exactly the
  // identity.
  EXPECT_TRUE(isIdentity(mClip->getRelativeTransform(2, 2)));
  toOsgQuat(mNode->mControlFrameRotations[0], expected);
  expectMatrixNear(osg::Matrixd::rotate(expected), mClip->getOriginTransform());
  EXPECT_DOUBLE_EQ(103.0, mClip->getFocalLength(3));
  // An arbitrary start value: it must still be there afterwards, as a virtual move reports no
  // slices and leaves the output argument alone.
  int lastSlice = 17;
  EXPECT_FALSE(mClip->getRollingShutterSliceCount(3, lastSlice));
  EXPECT_EQ(17, lastSlice);
  const core::geometry::Point2<double> point(3.0, -4.0);
  EXPECT_DOUBLE_EQ(3.0, mClip->correctPoint(2, point).mX);
}

TEST_F(VirtualClipTest, ANotANumberRotationThrows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One NaN in the axis is enough, as it spreads through the quaternion into the matrix, where
  // getRelativeTransform finds it. The expected message is empty, as passed to throwUnless.
  mNode->mRotations[3] = Quaternion(Point3<double>(nan, 0, 0), 0.5);
  testing::expectThrowsMessage([&] { mClip->getRelativeTransform(0, 3); }, "");
}

TEST_F(VirtualClipTest, FramesAreLiveAndCarryThePicturesOnceRendered) {
  Frame* cursor = mClip->getFrame(3);
  EXPECT_EQ(nullptr, cursor->getImage().get());
  EXPECT_EQ(4, cursor->getFrameNumber());
  // Row 3 at 25 fps starts at 3 / 25 = 0.12 s.
  EXPECT_DOUBLE_EQ(0.12, cursor->getTime());
  EXPECT_FALSE(cursor->isKeyFrame());
  // Asking for the missing picture made one request; reading the number, the time and the
  // key-frame flag added none.
  EXPECT_EQ((std::vector<int>{3}), mNode->requests());
  // Cloned before the render on purpose: the picture and the key-frame flag must then appear in
  // the copy, which shows that a frame reads the clip at the time of the call.
  const std::unique_ptr<Frame> copy = cursor->clone();
  mNode->render(3);
  mNode->mControlFrames.insert(3);
  ASSERT_NE(nullptr, copy->getImage().get());
  // The first byte of the picture tells which row the fake rendered.
  EXPECT_EQ(3, copy->getImage()->data()[0]);
  EXPECT_TRUE(copy->isKeyFrame());
  EXPECT_DOUBLE_EQ(320.0, copy->getWidth());
  // Heights are relative to the width: 240 / 320 = 0.75.
  EXPECT_DOUBLE_EQ(0.75, copy->getUpperRight().mY);
  osg::ref_ptr<osg::Image> image;
  // These four start at values other than the expected ones, so a passing check means that
  // getFrameData has written them.
  double aspect = 0.0;
  int number = 0;
  double time = -1.0;
  bool keyFrame = false;
  mClip->getFrame(0)->getFrameData(image, aspect, number, time, keyFrame);
  EXPECT_EQ(nullptr, image.get());
  EXPECT_DOUBLE_EQ(1.0, aspect);
  EXPECT_EQ(1, number);
  EXPECT_DOUBLE_EQ(0.0, time);
  EXPECT_TRUE(keyFrame);
  // The copy follows its own row, not the cursor's.
  EXPECT_EQ(4, copy->getFrameNumber());
}

struct Rate {
  // Frames per second; zero and negative rates are tried too.
  double fps;
  // The expected timer interval in milliseconds.
  int interval;
};

// GoogleTest finds this by argument-dependent look-up to print the parameter in its messages, so
// it must stay in the namespace of Rate.
void PrintTo(const Rate& rate, std::ostream* out) { *out << rate.fps << " fps"; }

class VirtualPlayableRate : public ::testing::TestWithParam<Rate> {};

TEST_P(VirtualPlayableRate, TheTimerIntervalIsTheFramePeriodTruncated) {
  FakeCameraMoveNode node(10, GetParam().fps);
  VirtualClip clip(node);
  EXPECT_EQ(GetParam().interval, clip.getVirtualPlayable().getInterval());
}

// 1000 / 30 = 33.3 and 1000 / 29.97 = 33.37 both truncate to 33. A rate of zero or below cannot
// give a period and falls back to 40, the interval of 25 fps.
INSTANTIATE_TEST_SUITE_P(Rates, VirtualPlayableRate,
                         ::testing::Values(Rate{25.0, 40}, Rate{30.0, 33}, Rate{29.97, 33},
                                           Rate{0.0, 40}, Rate{-5.0, 40}));

// There are 10 frames but no period to divide by, so times and rows come out as 0 instead of
// infinite or not a number.
TEST(VirtualPlayableWithoutFrameRate, HasNoDurationAndGivesRowAndTimeZero) {
  FakeCameraMoveNode node(10, 0.0);
  VirtualClip clip(node);
  VirtualPlayable& player = clip.getVirtualPlayable();
  EXPECT_DOUBLE_EQ(0.0, player.getDuration());
  EXPECT_EQ(0, player.getFrameIndexAt(1.0));
  EXPECT_DOUBLE_EQ(0.0, player.getFrameTime(5));
  EXPECT_DOUBLE_EQ(0.0, clip.getFrame(5)->getTime());
}

TEST_F(VirtualClipTest, RowsAndTimesConvertBothWaysWithinTheMove) {
  VirtualPlayable& p = player();
  EXPECT_DOUBLE_EQ(0.4, p.getDuration());
  EXPECT_EQ(10, p.getFrameCount());
  EXPECT_DOUBLE_EQ(0.0, p.getFrameTime(0));
  EXPECT_EQ(0, p.getFrameIndexAt(-1.0));
  EXPECT_EQ(9, p.getFrameIndexAt(5.0));
  // The end of the move, 0.4 s, would be row 0.4 * 25 = 10, one past the last, and is held at 9.
  EXPECT_EQ(9, p.getFrameIndexAt(0.4));
  // The start time of a row must lead back to that row, even if floating-point rounding puts the
  // product slightly below the whole number.
  for (int row = 0; row < 10; ++row) EXPECT_EQ(row, p.getFrameIndexAt(p.getFrameTime(row)));
  // 0.159 * 25 = 3.975: a time belongs to the row it falls in and is not rounded up to 4.
  EXPECT_EQ(3, p.getFrameIndexAt(0.159));
}

TEST_F(VirtualClipTest, SeekMakesAnyRowCurrentAndAnnouncesIt) {
  SignalLog log;
  log.watch(&player(), &Playable::frameChanged, "frameChanged");
  player().seek(4, false, false);
  // Row 12 lies past the last row, 9, yet seek takes it unchanged, and the player's frame follows
  // with number 13.
  player().seek(12, true, true);
  EXPECT_EQ("frameChanged(4) frameChanged(12)", log.text());
  EXPECT_EQ(12, player().getCurrentIndex());
  EXPECT_EQ(13, player().getFrame()->getFrameNumber());
  player().beginScrub();
  EXPECT_TRUE(player().isScrubbing());
  player().endScrub();
  EXPECT_FALSE(player().isScrubbing());
  // The log is as before, so beginning and ending a scrub announces no frame.
  EXPECT_EQ("frameChanged(4) frameChanged(12)", log.text());
}

// With the image generator on, a tick waits until the pictures of the next frames (the node's
// look-ahead) are rendered, asking for the first one missing.
TEST_F(VirtualClipTest, ATickWaitsForTheNextFramesToBeRendered) {
  mNode->renderAll();
  player().seek(2, true, false);
  mNode->forget(4);
  // Drops earlier requests, so that the list below holds just what the tick asks for.
  mNode->clearRequests();
  SignalLog log;
  log.watch(&player(), &Playable::frameChanged, "frameChanged");
  player().playNext();
  EXPECT_EQ(2, player().getCurrentIndex());
  // From row 2 the look-ahead finds row 3 rendered and stops at 4. The player stays where it is
  // and announces nothing until that picture arrives.
  EXPECT_EQ((std::vector<int>{4}), mNode->requests());
  EXPECT_EQ("", log.text());
  mNode->render(4);
  player().playNext();
  EXPECT_EQ("frameChanged(3)", log.text());
  // With the generator off, nothing is waited for.
  mNode->mImageGeneratorActive = false;
  // Row 5 follows the row about to be shown; it is missing, but the step neither waits for it nor
  // requests it.
  mNode->forget(5);
  mNode->clearRequests();
  player().stepForward();
  EXPECT_EQ(4, player().getCurrentIndex());
  EXPECT_TRUE(mNode->requests().empty());
}

TEST_F(VirtualClipTest, PlayingPastTheEndStopsAndGoesBackToTheStart) {
  mNode->renderAll();
  SignalLog log;
  log.watch(&player(), &Playable::playing, "playing");
  log.watch(&player(), &Playable::frameChanged, "frameChanged");
  player().seek(8, true, false);
  // Removes the frameChanged(8) of the seek, leaving the playback signals alone in the log.
  log.clear();
  player().play();
  EXPECT_TRUE(player().isPlaying());
  // Playback is driven by a timer, so the event loop has to run for the ticks to come.
  ASSERT_TRUE(testing::processEventsUntil([&] { return !player().isPlaying(); }));
  // The first tick shows row 9; the next finds no row 10, and the player stops before it returns
  // to row 0, so listeners hear playing(false) ahead of the jump.
  EXPECT_EQ("playing(true) frameChanged(9) playing(false) frameChanged(0)", log.text());
  // Stopped at the last row, a step changes nothing.
  player().seek(9, true, false);
  log.clear();
  player().stepForward();
  EXPECT_EQ(9, player().getCurrentIndex());
  EXPECT_EQ("", log.text());
  EXPECT_FALSE(player().advance());
}

TEST_F(VirtualClipTest, AClipWhoseNodeIsGoneAnswersAsEmpty) {
  const std::unique_ptr<VideoClipModel> copy = mClip->clone();
  Frame* cursor = mClip->getFrame(2);
  // The node goes first here, the reverse of the fixture's teardown. Its destroyed signal must
  // reach both the clip and the copy, as each has its own connection.
  mNode.reset();
  for (VideoClipModel* clip : {static_cast<VideoClipModel*>(mClip.get()), copy.get()}) {
    EXPECT_EQ(0, clip->getFrameCount());
    EXPECT_EQ(0, clip->rowCount());
    EXPECT_EQ(0, clip->getFrameWidth());
    EXPECT_EQ(0, clip->getFrameHeight());
    EXPECT_TRUE(clip->getName().isEmpty());
    EXPECT_EQ(0, clip->getFrameSequence().size());
    CameraMove* move = clip->getCameraMove();
    EXPECT_DOUBLE_EQ(0.0, move->getFocalLength(1));
    EXPECT_TRUE(isIdentity(move->getRelativeTransform(0, 1)));
    EXPECT_TRUE(isIdentity(move->getOriginTransform()));
    EXPECT_EQ(nullptr, clip->getFrame(1)->getImage().get());
    EXPECT_FALSE(clip->getFrame(1)->isKeyFrame());
  }
  EXPECT_EQ(nullptr, mClip->getFrameImage(2).get());
  // The cursor belongs to the clip and not to the node, so a pointer taken earlier stays valid.
  EXPECT_EQ(cursor, mClip->getFrame(2));
  // Its player has nothing to play.
  EXPECT_TRUE(mClip->prepareUpcomingFrames());
  EXPECT_DOUBLE_EQ(0.0, player().getDuration());
  EXPECT_EQ(0, player().getFrameIndexAt(1.0));
  // Neither starting nor ticking may leave the player running on a clip of 0 frames.
  player().play();
  player().playNext();
  EXPECT_FALSE(player().isPlaying());
  // A copy made now has no node either.
  const std::unique_ptr<VideoClipModel> late = mClip->clone();
  EXPECT_EQ(0, late->getFrameCount());
}

// Frame loaders read the frames of a virtual clip itself on their threads while the GUI thread
// moves the cursor and the node renders.
TEST_F(VirtualClipTest, FramesAreReadOnOtherThreadsWhileTheyMove) {
  // There are no expectations in this test: it fails through a crash, a hang or a race reported by
  // a thread sanitizer.
  std::atomic<bool> done{false};
  std::thread loader([&] {
    // The clone keeps row 0 for itself, while the shared cursor is moved by both threads; the loop
    // reads through both.
    const std::unique_ptr<Frame> own = mClip->getFrame(0)->clone();
    while (!done) {
      osg::ref_ptr<osg::Image> image;
      double aspect = 0.0;
      int number = 0;
      double time = 0.0;
      bool keyFrame = false;
      mClip->getFrame(0)->getFrameData(image, aspect, number, time, keyFrame);
      own->getFrameData(image, aspect, number, time, keyFrame);
      // Frame numbers run from 1 to 10, so the remainder keeps the row within 0 to 9.
      mClip->getFrameImage(number % 10);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    mClip->getFrame(i % 10);
    player().seek(i % 10, true, false);
    mNode->render(i % 10, false);
  }
  // Set before joining, since the loader loops until it sees the flag. The join must come before
  // the end of the test, because the thread refers to locals and to the fixture's clip.
  done = true;
  loader.join();
}

}  // namespace
}  // namespace marquelle::app::models
