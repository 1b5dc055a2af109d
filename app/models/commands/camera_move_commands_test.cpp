// The commands that edit a virtual camera move, run through the controller as the GUI runs them:
// the frame size, focal lengths and rotations of control frames, extending the move, adding and
// removing control frames, smoothing, and ordering frames by focal length. Edits end Executed
// (2), undo Undone (5) and redo Executed again, by exchange.

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <cmath>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "app/framework/controller.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "core/exception/exception.h"
#include "core/geometry/point3.h"
#include "testing/camera_moves.h"
#include "testing/geometry_expectations.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"

namespace marquelle::app::models::commands {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;
using framework::Command;
using framework::CommandPtr;
using marquelle::testing::controlFramePositions;

// Every rotation in these tests turns about the y axis, so two control frames differ by angle
// alone and a mixed-up index shows in the comparison.
Quaternion turn(double angle) { return Quaternion(Point3<double>(0, 1, 0), angle); }

// A move of `frames` frames with control frames at the positions (0 and the last among them),
// control frame i turned by 0.1 i and at focal length 2 + i; the frame selection lies over the
// move's own clip. Errors the controller reports are logged.
class CameraMoveCommands : public ::testing::Test {
 protected:
  // May run several times in one test, as the smoothing cases do. The getter and mSelection are
  // dropped first because the selection model works on the old move's clip model, which goes when
  // mMove is assigned.
  void makeMove(int frames, const std::vector<int>& positions) {
    BaseMovieNode::setFrameSelectionGetter({});
    mSelection.reset();
    mMove = std::make_unique<CameraMoveNode>(720, 576, frames, 1.0, 25.0);
    for (int p : positions) {
      // A new move already has control frames at 0 and at its last frame, so only the inner
      // positions are added.
      if (p != 0 && p != frames - 1) mMove->addControlFrame(p);
    }
    // Runs after all additions, when the indices are final, and overwrites what an addition
    // interpolated. Positions {0, 4, 9} end with focal lengths 2, 3, 4 and angles 0, 0.1, 0.2.
    for (int i = 0; i < mMove->getControlFrameCount(); ++i) {
      mMove->setRotation(i, turn(0.1 * i));
      mMove->setControlFrameFocalLength(i, 2.0 + i);
    }
    mSelection = std::make_shared<QItemSelectionModel>(mMove->getVideoClipModel());
    // The lambda keeps its own shared pointer, so the getter stays valid without reaching into the
    // fixture.
    auto selection = mSelection;
    BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  }

  // A failing command shows up as an error signal instead of an exception out of execute(), so
  // tests compare the log with "" to prove that a run went through.
  void SetUp() override {
    mLog.watch(&mController, &framework::Controller::errorOccured, "error",
               [](const CommandPtr&, const QString& message) { return message; });
  }
  // The getter is set on the class, not on one move. Left in place, it would carry a selection
  // over a destroyed clip into the next test.
  void TearDown() override { BaseMovieNode::setFrameSelectionGetter({}); }

  template <class Kind>
  std::shared_ptr<Kind> prototype() {
    // typeid matches the exact class, so a command derived from Kind is not taken for it.
    Command* found = mMove->findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
    EXPECT_NE(nullptr, found) << typeid(Kind).name();
    // The clone leaves the move's own command untouched, so each call starts from an unset one.
    // Without a match the result is null, after the failure recorded above.
    return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
  }

  // CameraControlFrame takes its frame from the player's current frame, so this is how a test
  // chooses where to add or remove.
  void standAt(int frame) { mMove->getVideoClipModel()->getPlayable()->seek(frame, true, false); }

  std::vector<double> focalLengths() const {
    std::vector<double> values;
    for (int i = 0; i < mMove->getControlFrameCount(); ++i) {
      values.push_back(mMove->getControlFrameFocalLength(i));
    }
    return values;
  }

  framework::Controller mController{20};
  std::unique_ptr<CameraMoveNode> mMove;
  // Declared after mMove and so destroyed before it, while the clip model it works on still
  // exists.
  std::shared_ptr<QItemSelectionModel> mSelection;
  marquelle::testing::SignalLog mLog;
};

TEST_F(CameraMoveCommands, FrameSizeIsExchanged) {
  makeMove(10, {0, 9});
  const auto size = prototype<SetFrameSizeCmd>();
  EXPECT_EQ("Camera Move Properties...", size->name());
  // Unset.
  EXPECT_FALSE(mController.checkCanExecute(size));
  // These getters read the move, so they answer although the command itself holds no size yet.
  EXPECT_EQ(720, size->getCurrentWidth());
  EXPECT_EQ(576, size->getCurrentHeight());
  size->setFrameSize(1920, 1080);
  mController.execute(size);
  EXPECT_EQ(Command::Executed, size->getState());
  EXPECT_EQ(1920, mMove->getFrameWidth());
  EXPECT_EQ(1080, mMove->getFrameHeight());
  // The run left 720 x 576 in the command; the undo applies that and takes 1920 x 1080 back for
  // the redo.
  mController.undo();
  EXPECT_EQ(Command::Undone, size->getState());
  EXPECT_EQ(720, mMove->getFrameWidth());
  EXPECT_EQ(576, mMove->getFrameHeight());
  mController.redo();
  EXPECT_EQ(1920, mMove->getFrameWidth());
  EXPECT_EQ(1080, mMove->getFrameHeight());
  EXPECT_EQ("", mLog.text());
}

TEST_F(CameraMoveCommands, FocalLengthsChangeOnlyTheNamedControlFrames) {
  makeMove(10, {0, 4, 9});
  const auto focal = prototype<SetFocalLengthCmd>();
  EXPECT_EQ("Set focal length", focal->name());
  // An empty map is refused: there would be nothing to exchange.
  EXPECT_FALSE(focal->canExecute());
  EXPECT_FALSE(focal->clone()->canUndo());
  // Index 1 is left out and must keep its 3.0. After the run the command holds {0: 2.0, 2: 4.0},
  // which the undo writes back.
  focal->setFocalLengths({{0, 10.0}, {2, 12.0}});
  mController.execute(focal);
  EXPECT_EQ(Command::Executed, focal->getState());
  EXPECT_EQ((std::vector<double>{10.0, 3.0, 12.0}), focalLengths());
  mController.undo();
  EXPECT_EQ(Command::Undone, focal->getState());
  EXPECT_EQ((std::vector<double>{2.0, 3.0, 4.0}), focalLengths());
  mController.redo();
  EXPECT_EQ((std::vector<double>{10.0, 3.0, 12.0}), focalLengths());
}

TEST_F(CameraMoveCommands, RotatingControlFrameZeroAlsoMovesTheOrigin) {
  makeMove(10, {0, 4, 9});
  mLog.watch(mMove.get(), &CameraMoveNode::originChanged, "origin");
  mLog.watch(mMove.get(), &CameraMoveNode::transformChanged, "transform");
  const auto rotate = prototype<RotateVirtualFrameCmd>();
  EXPECT_EQ("Rotate frame", rotate->name());
  rotate->setRotation(0, turn(0.5));
  mController.execute(rotate);
  EXPECT_EQ(Command::Executed, rotate->getState());
  marquelle::testing::expectSameRotation(turn(0.5), mMove->getControlFrameRotation(0), 1e-12);
  EXPECT_EQ("origin() transform(0,5)", mLog.text());
  // Cleared so that the next comparison sees the undo's signals alone. The undo writes through
  // setRotation as well, hence the same two signals in the same order.
  mLog.clear();
  mController.undo();
  marquelle::testing::expectSameRotation(turn(0.0), mMove->getControlFrameRotation(0), 1e-12);
  EXPECT_EQ("origin() transform(0,5)", mLog.text());
}

// An index outside the move stops the command before it touches any control frame: the entries
// before it must not stay applied.
TEST_F(CameraMoveCommands, AnIndexOutsideTheMoveChangesNothing) {
  makeMove(10, {0, 4, 9});
  const auto rotate = prototype<RotateVirtualFrameCmd>();
  // With three control frames, index 3 is the first one outside. Index 1 comes earlier in the map,
  // so checking each entry just before writing it would already have turned control frame 1.
  rotate->setRotations({{1, turn(0.7)}, {3, turn(0.7)}});
  mController.execute(rotate);
  EXPECT_EQ(Command::ExecuteFailed, rotate->getState());
  EXPECT_EQ("error(CameraMoveNode::setRotation, invalid index)", mLog.text());
  marquelle::testing::expectSameRotation(turn(0.1), mMove->getControlFrameRotation(1), 1e-12);
  // The requested values are still in the command, since the swap with the replaced ones is the
  // last step of the exchange.
  EXPECT_EQ(2u, rotate->getValues().size());
  mLog.clear();
  const auto focal = prototype<SetFocalLengthCmd>();
  // Here the bad index sorts first, and the valid entry after it must not be applied either.
  focal->setFocalLengths({{-1, 9.0}, {1, 9.0}});
  mController.execute(focal);
  EXPECT_EQ(Command::ExecuteFailed, focal->getState());
  EXPECT_EQ("error(CameraMoveNode::setControlFrameFocalLength, invalid index)", mLog.text());
  EXPECT_EQ((std::vector<double>{2.0, 3.0, 4.0}), focalLengths());
  // Neither failed run entered the undo history.
  EXPECT_FALSE(mController.canUndo());
}

// A focal length of 0, below 0 or not finite would be saved with the project and never read
// again, and a frame size of 0 renders nothing: the commands refuse them, and a run that skips
// the question changes nothing.
TEST_F(CameraMoveCommands, FocalLengthsAndFrameSizesTheMoveCannotTakeAreRefused) {
  makeMove(10, {0, 4, 9});
  for (const double bad : {0.0, -3.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    const auto focal = prototype<SetFocalLengthCmd>();
    // The valid entry for index 0 comes before the bad one, so unchanged focal lengths show that
    // the whole map is checked ahead of the first write.
    focal->setFocalLengths({{0, 9.0}, {2, bad}});
    EXPECT_FALSE(mController.checkCanExecute(focal));
    mController.execute(focal);
    EXPECT_EQ(Command::ExecuteFailed, focal->getState());
    try {
      // Called directly, past canExecute and the controller, so the exception itself can be
      // examined.
      focal->clone()->doExecute();
      ADD_FAILURE() << "nothing thrown";
    } catch (const core::exception::Exception& e) {
      EXPECT_STREQ("CameraMoveNode::setControlFrameFocalLength, invalid focal length", e.what());
    }
    EXPECT_EQ((std::vector<double>{2.0, 3.0, 4.0}), focalLengths());
  }
  EXPECT_FALSE(mController.canUndo());
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 576}, {720, 0}, {0, 0}}) {
    const auto size = prototype<SetFrameSizeCmd>();
    size->setFrameSize(width, height);
    EXPECT_FALSE(mController.checkCanExecute(size)) << width << " x " << height;
  }
  // 1 x 1 is the smallest size accepted; the limit is above 0 in both directions.
  const auto smallest = prototype<SetFrameSizeCmd>();
  smallest->setFrameSize(1, 1);
  EXPECT_TRUE(mController.checkCanExecute(smallest));
  // The sizes were only asked about, never run, so the move keeps its own.
  EXPECT_EQ(720, mMove->getFrameWidth());
  EXPECT_EQ(576, mMove->getFrameHeight());
}

TEST_F(CameraMoveCommands, ExtendAtTheStartAtTheEndAndInside) {
  makeMove(10, {0, 9});
  const auto start = prototype<ExtendCameraMove>();
  EXPECT_EQ("Extend Camera Move...", start->name());
  EXPECT_FALSE(mController.checkCanExecute(start));
  // Index 0 extends at the start: 10 + 5 = 15 frames, the old control frames shift from 0 and 9 to
  // 5 and 14, and a new one stands at 0.
  start->setLength(0, 5);
  mController.execute(start);
  EXPECT_EQ(Command::Executed, start->getState());
  EXPECT_EQ(15, mMove->getFrameCount());
  EXPECT_EQ((std::vector<int>{0, 5, 14}), controlFramePositions(*mMove));
  // Removing the control frame at 0 also drops the 5 frames before the next one, which brings back
  // the old length.
  mController.undo();
  EXPECT_EQ(10, mMove->getFrameCount());
  EXPECT_EQ((std::vector<int>{0, 9}), controlFramePositions(*mMove));

  const auto end = prototype<ExtendCameraMove>();
  // Uses the control-frame count, 2, as the index, which means the end: the last frame becomes 9 +
  // 4 = 13 and the old end stays as an inner control frame at 9.
  end->setExtraFrames(4);
  mController.execute(end);
  EXPECT_EQ((std::vector<int>{0, 9, 13}), controlFramePositions(*mMove));
  // The new last control frame has the focal length of the former last one, 2 + 1.
  EXPECT_DOUBLE_EQ(3.0, mMove->getControlFrameFocalLength(2));
  mController.undo();
  EXPECT_EQ((std::vector<int>{0, 9}), controlFramePositions(*mMove));

  const auto inside = prototype<ExtendCameraMove>();
  // Index 1 lies inside, so the 3 frames widen the gap before control frame 1, from 9 to 12, and
  // no control frame is added.
  inside->setLength(1, 3);
  mController.execute(inside);
  EXPECT_EQ((std::vector<int>{0, 12}), controlFramePositions(*mMove));
  mController.undo();
  EXPECT_EQ((std::vector<int>{0, 9}), controlFramePositions(*mMove));
  mController.redo();
  EXPECT_EQ((std::vector<int>{0, 12}), controlFramePositions(*mMove));
  EXPECT_EQ("", mLog.text());
}

// An index above the control-frame count would add nothing and still enter the history.
TEST_F(CameraMoveCommands, AnExtendPastTheControlFramesIsRefused) {
  makeMove(10, {0, 9});
  const auto extend = prototype<ExtendCameraMove>();
  // With two control frames, index 2 would still extend at the end; 3 is the first index refused.
  extend->setLength(3, 2);
  EXPECT_FALSE(mController.checkCanExecute(extend));
  // doExecute makes the check again, so a caller that skips canExecute gets an exception and an
  // unchanged move.
  EXPECT_THROW(extend->doExecute(), core::exception::Exception);
  EXPECT_EQ(10, mMove->getFrameCount());
}

TEST_F(CameraMoveCommands, AnAddedControlFrameComesBackWithItsFirstValues) {
  makeMove(10, {0, 9});
  // Frame 4 is no control frame, so the command offers to add one; on 0 or 9 it would offer to
  // remove.
  standAt(4);
  const auto add = prototype<CameraControlFrame>();
  EXPECT_EQ("Add Control Frame", add->name());
  mController.execute(add);
  EXPECT_EQ(Command::Executed, add->getState());
  EXPECT_EQ((std::vector<int>{0, 4, 9}), controlFramePositions(*mMove));
  const double focal = mMove->getControlFrameFocalLength(1);
  const Quaternion rotation = mMove->getControlFrameRotation(1);
  // Interpolated between 2.0 at frame 0 and 3.0 at frame 9, so frame 4 gets 2 + 4/9, about 2.44.
  EXPECT_NEAR(2.0 + 4.0 / 9.0, focal, 1e-9);
  // Its text is fixed now, wherever the player goes.
  standAt(0);
  // Frame 0 is a control frame, so a command that had not run would now read "Remove Control
  // Frame".
  EXPECT_EQ("Add Control Frame", add->name());
  mController.undo();
  EXPECT_EQ((std::vector<int>{0, 9}), controlFramePositions(*mMove));
  // The neighbours move: a new addition would interpolate other values.
  mMove->setControlFrameFocalLength(1, 30.0);
  mMove->setRotation(1, turn(1.0));
  // The undo kept what it removed, and the redo restores that. Interpolating again would give 2 +
  // 28 * 4/9, about 14.44, for the focal length.
  mController.redo();
  EXPECT_EQ((std::vector<int>{0, 4, 9}), controlFramePositions(*mMove));
  EXPECT_DOUBLE_EQ(focal, mMove->getControlFrameFocalLength(1));
  marquelle::testing::expectSameRotation(rotation, mMove->getControlFrameRotation(1), 1e-12);
  EXPECT_EQ("", mLog.text());
}

TEST_F(CameraMoveCommands, RemovingTheFirstControlFrameAndUndo) {
  makeMove(10, {0, 3, 9});
  standAt(0);
  const auto remove = prototype<CameraControlFrame>();
  EXPECT_EQ("Remove Control Frame", remove->name());
  mController.execute(remove);
  // The move now starts at the old frame 3, so 3 becomes 0 and 9 becomes 6.
  EXPECT_EQ((std::vector<int>{0, 6}), controlFramePositions(*mMove));
  // The former control frame 1 is now index 0 and keeps its own focal length.
  EXPECT_DOUBLE_EQ(3.0, mMove->getControlFrameFocalLength(0));
  mController.undo();
  EXPECT_EQ((std::vector<int>{0, 3, 9}), controlFramePositions(*mMove));
  EXPECT_EQ((std::vector<double>{2.0, 3.0, 4.0}), focalLengths());
  mController.redo();
  EXPECT_EQ((std::vector<int>{0, 6}), controlFramePositions(*mMove));
}

// A longer clip in the frame selector has frames past the move's end, and no player means no
// current frame: neither is offered.
TEST_F(CameraMoveCommands, AddControlFrameNeedsAFrameInsideTheMove) {
  makeMove(10, {0, 9});
  marquelle::testing::ScriptedClip longer(20, 64, 64);
  auto selection = std::make_shared<QItemSelectionModel>(&longer);
  BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  // Frame 12 exists in the 20-frame clip but not in the 10-frame move; frame 8 below exists in
  // both.
  longer.player().standAt(12);
  EXPECT_FALSE(mController.checkCanExecute(prototype<CameraControlFrame>()));
  longer.player().standAt(8);
  EXPECT_TRUE(mController.checkCanExecute(prototype<CameraControlFrame>()));
  longer.setHasPlayer(false);
  EXPECT_FALSE(mController.checkCanExecute(prototype<CameraControlFrame>()));
  // Without a getter there is no selection to ask for a current frame, and the command must refuse
  // instead of failing.
  BaseMovieNode::setFrameSelectionGetter({});
  EXPECT_FALSE(mController.checkCanExecute(prototype<CameraControlFrame>()));
}

TEST_F(CameraMoveCommands, SmoothingRemovesEverySecondInnerControlFrame) {
  const struct {
    std::vector<int> positions;
    std::vector<int> smoothed;
  } cases[] = {
      // 6 control frames lose indices 4 and 2; 7 lose 5, 3 and 1; 3 lose 1.
      {{0, 1, 2, 3, 4, 9}, {0, 1, 3, 9}},
      {{0, 1, 2, 3, 4, 5, 9}, {0, 2, 4, 9}},
      {{0, 4, 9}, {0, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positions.size());
    // Each case gets a fresh move, so no control frames are left from the case before.
    makeMove(10, c.positions);
    const auto smooth = prototype<SmoothCamera>();
    EXPECT_EQ("Smooth Camera Move", smooth->name());
    mController.execute(smooth);
    EXPECT_EQ(Command::Executed, smooth->getState());
    EXPECT_EQ(c.smoothed, controlFramePositions(*mMove));
    // Smoothing takes out control frames, not frames: the length stays at 10.
    EXPECT_EQ(10, mMove->getFrameCount());
    mController.undo();
    EXPECT_EQ(c.positions, controlFramePositions(*mMove));
    mController.redo();
    EXPECT_EQ(c.smoothed, controlFramePositions(*mMove));
  }
  // With only the two end control frames there is no inner one to remove.
  makeMove(10, {0, 9});
  EXPECT_FALSE(mController.checkCanExecute(prototype<SmoothCamera>()));
}

// The sort over the move's own clip, on a list the test holds.
class ListSort : public FocalSortCmd {
 public:
  // Keeps the address of the test's list, so the list must outlive the command and its clones.
  ListSort(CameraMoveNode& move, std::vector<int>& list) : FocalSortCmd(move), mList(&list) {}
  framework::CommandPtr clone() const override { return std::make_shared<ListSort>(*this); }
  void getFrames(std::vector<int>& frames) override { frames = *mList; }
  void setFrames(const std::vector<int>& frames) override { *mList = frames; }
  bool hasZoom() override { return true; }
  ListSort(const ListSort& other) : FocalSortCmd(other), mList(other.mList) {}

 private:
  // Not owned. Clones copy the pointer, so what a clone sorts is visible in the test's own vector.
  std::vector<int>* mList;
};

TEST_F(CameraMoveCommands, FramesSortByDescendingFocalLengthStably) {
  makeMove(10, {0, 1, 3, 7, 9});
  mMove->setControlFrameFocalLength(1, 50.0);
  mMove->setControlFrameFocalLength(2, 50.0);
  mMove->setControlFrameFocalLength(3, 80.0);
  // Frame 7 has focal length 80, frames 3 and 1 both have 50. 7 moves to the front, and 3 stays
  // ahead of 1 because it came first in the list, although its frame number is higher.
  std::vector<int> list{3, 7, 1};
  // The temporary ends with this statement; the clone runs, on the same list.
  const CommandPtr sort = ListSort(*mMove, list).clone();
  mController.execute(sort);
  EXPECT_EQ(Command::Executed, sort->getState());
  EXPECT_EQ((std::vector<int>{7, 3, 1}), list);
  mController.undo();
  EXPECT_EQ((std::vector<int>{3, 7, 1}), list);
  // Another sort would now put 1 first; the redo exchanges without sorting again.
  mMove->setControlFrameFocalLength(1, 99.0);
  mController.redo();
  EXPECT_EQ((std::vector<int>{7, 3, 1}), list);
  // An empty list leaves nothing to sort, so the command is refused.
  list.clear();
  EXPECT_FALSE(mController.checkCanExecute(ListSort(*mMove, list).clone()));
}

}  // namespace
}  // namespace marquelle::app::models::commands
