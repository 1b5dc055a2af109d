// The commands on a clip's player and on the frame selection (UI commands: they finish Executed
// and never enter the history), and the two edits made of selected frames: Create Clip and Drop
// Frames, through the controller.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <QItemSelectionModel>
#include <QStringListModel>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "core/sequence/sequence.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_clip_directory.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models::commands {
namespace {

using framework::Command;
using framework::CommandPtr;
using marquelle::testing::ClipNode;
using marquelle::testing::ScriptedClip;
using marquelle::testing::ScriptedPlayer;

// Finds the node's own command whose dynamic type is exactly Kind (a subclass would not match) and
// returns a clone, so that each test runs a command with its own state and the node's stays unrun.
// The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
template <class Kind>
std::shared_ptr<Kind> prototype(framework::BaseSubject& node) {
  Command* found = node.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
  EXPECT_NE(nullptr, found) << typeid(Kind).name();
  return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
}

// A node over a scripted clip of five frames, the frame selection over that clip.
class ClipCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    select(mSelection);
    // Logs only the message of each controller error, so a test that ends by comparing the log
    // with an empty string proves that the controller reported none.
    mLog.watch(&mController, &framework::Controller::errorOccured, "error",
               [](const CommandPtr&, const QString& message) { return message; });
  }
  // The getter is static and holds a shared pointer to the selection, so it would outlive the
  // fixture. It has to let go here, before mClip is destroyed, because the clip is the selection
  // model's QObject parent and deletes any child still alive.
  void TearDown() override { BaseMovieNode::setFrameSelectionGetter({}); }

  static void select(const std::shared_ptr<QItemSelectionModel>& selection) {
    BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  }
  // Adds to the selection, since the Select flag comes without Clear. Tests that want other rows
  // instead call clearSelection() first.
  void selectRows(int first, int last) {
    mSelection->select(QItemSelection(mClip.index(first, 0), mClip.index(last, 0)),
                       QItemSelectionModel::Select);
  }
  // The executed UI command left nothing to undo.
  void run(const CommandPtr& command) {
    mController.execute(command);
    EXPECT_EQ(Command::Executed, command->getState()) << command->name().toStdString();
    // Looks at the controller's whole history, so this helper fits only tests that have executed
    // no undoable command before it.
    EXPECT_FALSE(mController.canUndo());
  }

  framework::Controller mController{20};
  ScriptedClip mClip{5, 64, 48};
  ClipNode mNode{&mClip, "node"};
  // Declared after mClip so that it is destroyed first: the clip is its QObject parent and would
  // otherwise delete an object that the shared pointer also owns.
  std::shared_ptr<QItemSelectionModel> mSelection = std::make_shared<QItemSelectionModel>(&mClip);
  marquelle::testing::SignalLog mLog;
};

TEST_F(ClipCommands, PlayerCommands) {
  ScriptedPlayer& player = mClip.player();
  const auto play = prototype<PlayCmd>(mNode);
  EXPECT_EQ("Play", play->name());
  run(play);
  EXPECT_TRUE(player.isPlaying());
  // A second clone stops what the first one started: the command toggles by the player's state,
  // not by its own, and its name stays "Play" either way.
  run(prototype<PlayCmd>(mNode));
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ("Play", play->name());
  run(prototype<GoLastFrameCmd>(mNode));
  run(prototype<RewindCmd>(mNode));
  // Five frames put the last one at row 4, and Rewind goes to row 0. Play adds no seek to the
  // list.
  EXPECT_EQ((std::vector<ScriptedPlayer::Seek>{{4, true, false}, {0, true, false}}),
            player.seeks());
  EXPECT_EQ("Go to Last Frame", prototype<GoLastFrameCmd>(mNode)->name());
  EXPECT_EQ("Rewind", prototype<RewindCmd>(mNode)->name());
  EXPECT_EQ("Fast Forward", prototype<FastFwdCmd>(mNode)->name());
  run(prototype<FastFwdCmd>(mNode));
  // A clip without frames has no last frame to go to.
  mClip.setSource(0, 0);
  EXPECT_FALSE(mController.checkCanExecute(prototype<GoLastFrameCmd>(mNode)));
  EXPECT_TRUE(mController.checkCanExecute(prototype<PlayCmd>(mNode)));
  mClip.setHasPlayer(false);
  // Go to Last Frame is not in this list: the clip has no frames by now, which already refuses it.
  for (const CommandPtr& command : {CommandPtr(prototype<PlayCmd>(mNode)),
                                    CommandPtr(prototype<RewindCmd>(mNode)),
                                    CommandPtr(prototype<FastFwdCmd>(mNode))}) {
    EXPECT_FALSE(mController.checkCanExecute(command)) << command->name().toStdString();
  }
  // The refusals above came back as plain answers from checkCanExecute and put nothing in the
  // error log.
  EXPECT_EQ("", mLog.text());
}

TEST_F(ClipCommands, SelectionCommandsNeedAFrameSelectorOverAClipWithFrames) {
  const std::vector<CommandPtr> commands{
      prototype<SelectAllCmd>(mNode), prototype<ClearSelectionCmd>(mNode),
      prototype<SelectSubsetCmd>(mNode), prototype<InvertSelectionCmd>(mNode)};
  // A partial selection leaves each of the four commands something to do: Select All is refused
  // when one range covers the clip, and Clear Selection when nothing is selected. The refusals
  // below can then come only from the selection's model.
  selectRows(1, 1);
  BaseMovieNode::setFrameSelectionGetter({});
  for (const CommandPtr& command : commands) EXPECT_FALSE(command->canExecute());
  EXPECT_TRUE(prototype<PlayCmd>(mNode)->canExecute());
  // A selection over a model that is no clip at all, then one over a clip with no rows.
  QStringListModel other(QStringList{"a", "b"});
  select(std::make_shared<QItemSelectionModel>(&other));
  for (const CommandPtr& command : commands) EXPECT_FALSE(command->canExecute());
  ScriptedClip empty(0, 8, 8);
  select(std::make_shared<QItemSelectionModel>(&empty));
  for (const CommandPtr& command : commands) EXPECT_FALSE(command->canExecute());
  // Besides restoring the valid case, this drops the getter's reference to the selection over the
  // local empty clip before that clip, its parent, goes out of scope.
  select(mSelection);
  for (const CommandPtr& command : commands) {
    EXPECT_TRUE(command->canExecute()) << command->name().toStdString();
  }
}

TEST_F(ClipCommands, SelectAllClearInvertAndSelectFrames) {
  // One whole range already: nothing to do.
  selectRows(0, 4);
  EXPECT_FALSE(prototype<SelectAllCmd>(mNode)->canExecute());
  // Every frame, but row by row.
  mSelection->clearSelection();
  for (int row = 0; row < 5; ++row) selectRows(row, row);
  const auto all = prototype<SelectAllCmd>(mNode);
  ASSERT_TRUE(all->canExecute());
  run(all);
  EXPECT_EQ(5, mSelection->selectedIndexes().size());
  // Five indexes were selected before the run as well, so the count alone would not show that the
  // last row is still among them.
  EXPECT_TRUE(mSelection->selection().contains(mClip.index(4, 0)));

  run(prototype<ClearSelectionCmd>(mNode));
  EXPECT_FALSE(mSelection->hasSelection());
  EXPECT_FALSE(prototype<ClearSelectionCmd>(mNode)->canExecute());
  // Invert: none, all, none.
  run(prototype<InvertSelectionCmd>(mNode));
  EXPECT_EQ(5, mSelection->selectedIndexes().size());
  run(prototype<InvertSelectionCmd>(mNode));
  EXPECT_FALSE(mSelection->hasSelection());

  selectRows(0, 0);
  const auto subset = prototype<SelectSubsetCmd>(mNode);
  EXPECT_EQ("Select Frames...", subset->name());
  // The given frames join the present selection: row 0 plus rows 2 and 3 makes the 3 indexes
  // expected below.
  subset->setFrames(QItemSelection(mClip.index(2, 0), mClip.index(3, 0)));
  run(subset);
  EXPECT_EQ(3, mSelection->selectedIndexes().size());
  // A clone that was given no frames empties the selection instead of leaving it alone.
  const auto none = prototype<SelectSubsetCmd>(mNode);
  run(none);
  EXPECT_FALSE(mSelection->hasSelection());
}

TEST_F(ClipCommands, DropFramesKeepsTheFramesItFirstWorkedOut) {
  const auto drop = prototype<DropFramesCmd>(mNode);
  EXPECT_EQ("Drop Frames", drop->name());
  // Nothing is selected yet, so there is nothing to drop.
  EXPECT_FALSE(mController.checkCanExecute(drop));
  selectRows(2, 3);
  mController.execute(drop);
  EXPECT_EQ(Command::Executed, drop->getState());
  // Rows 2 and 3 of frames 0 to 4 go, which leaves 0, 1 and 4.
  EXPECT_EQ((std::vector<int>{0, 1, 4}), mClip.getFrameSequence().values());
  mController.undo();
  EXPECT_EQ(Command::Undone, drop->getState());
  EXPECT_EQ(5, mClip.getFrameCount());
  // Another selection meanwhile: the redo drops the same frames.
  mSelection->clearSelection();
  selectRows(0, 0);
  mController.redo();
  EXPECT_EQ((std::vector<int>{0, 1, 4}), mClip.getFrameSequence().values());
  EXPECT_EQ("", mLog.text());
}

// The frame numbers dropped are those the selected rows show, and no drop empties the clip.
TEST_F(ClipCommands, DropFramesOfASubClipAndNeverAll) {
  // Five frames numbered from 10, so rows and frame numbers differ: row 1 shows frame 11, and
  // dropping it leaves 10, 12, 13 and 14.
  mClip.setSource(5, 10);
  selectRows(1, 1);
  const auto drop = prototype<DropFramesCmd>(mNode);
  mController.execute(drop);
  EXPECT_EQ((std::vector<int>{10, 12, 13, 14}), mClip.getFrameSequence().values());
  mSelection->clearSelection();
  // Rows 0 to 3 are now all that is left, and dropping them would empty the clip.
  selectRows(0, 3);
  EXPECT_FALSE(mController.checkCanExecute(prototype<DropFramesCmd>(mNode)));
  // The selection over another clip.
  ScriptedClip other(5, 8, 8);
  auto elsewhere = std::make_shared<QItemSelectionModel>(&other);
  elsewhere->select(other.index(1, 0), QItemSelectionModel::Select);
  select(elsewhere);
  EXPECT_FALSE(mController.checkCanExecute(prototype<DropFramesCmd>(mNode)));
  // The selection model is the other clip's child: it goes first.
  select(mSelection);
}

// The clip's control frames stay on their own frames; one on a frame the drop would take
// refuses it, and so does one made there before a redo.
TEST_F(ClipCommands, DropFramesMovesTheControlFramesAndDropsNoneOfTheirFrames) {
  mClip.setSource(5, 10);
  auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
  mNode.addChild(stream);
  auto first = std::make_shared<ControlFrameNode>(0);
  auto last = std::make_shared<ControlFrameNode>(4);
  stream->addChild(first);
  stream->addChild(last);
  // Rows 1 and 2 show frames 11 and 12, between the control frames on rows 0 and 4 (frames 10 and
  // 14).
  selectRows(1, 2);
  const auto drop = prototype<DropFramesCmd>(mNode);
  mController.execute(drop);
  ASSERT_EQ(Command::Executed, drop->getState());
  EXPECT_EQ((std::vector<int>{10, 13, 14}), mClip.getFrameSequence().values());
  EXPECT_EQ(0, first->getFrameIndex());
  // Frame 14 moves from row 4 to row 2 as two rows before it go. The control frame's index follows
  // it, while its name, which counts frames from one, stays at 15.
  EXPECT_EQ(2, last->getFrameIndex());
  EXPECT_EQ("Control Frame 15", last->name().toStdString());
  mController.undo();
  EXPECT_EQ(4, last->getFrameIndex());
  EXPECT_EQ("Control Frame 15", last->name().toStdString());

  // Row 2 shows frame 12 again after the undo, and the redo would drop that frame. Taking the
  // control frame away makes the redo possible again.
  auto onADroppedFrame = std::make_shared<ControlFrameNode>(2);
  stream->addChild(onADroppedFrame);
  EXPECT_FALSE(mController.canRedo());
  stream->removeChild(onADroppedFrame);
  mController.redo();
  EXPECT_EQ(2, last->getFrameIndex());
  mController.undo();

  mSelection->clearSelection();
  // Row 4 shows frame 14, where the last control frame stands; the message counts from one and
  // calls it 15.
  selectRows(3, 4);
  const auto refused = prototype<DropFramesCmd>(mNode);
  EXPECT_FALSE(mController.checkCanExecute(refused));
  marquelle::testing::expectThrowsMessage(
      [&] { refused->doExecute(); },
      "Drop Frames: a control frame stands on frame 15, which would be dropped");
  EXPECT_EQ(5, mClip.getFrameCount());
  EXPECT_EQ(4, last->getFrameIndex());
  EXPECT_EQ("", mLog.text());
}

TEST_F(ClipCommands, CreateClipOfSelectedRowsAndRedoTheSameNode) {
  marquelle::testing::TemporaryDirectory dir;
  const std::string frames =
      marquelle::testing::writeIndexedClipDirectory(dir.path(), "frames", 12, 64, 64);
  auto node = std::make_shared<VideoClipNode>(
      std::make_unique<VideoClip>(std::vector<std::string>{frames}));
  VideoClipModel* clip = node->getVideoClipModel();
  const auto create = prototype<CreateSubClipCmd>(*node);
  EXPECT_EQ("Create Clip", create->name());
  auto selection = std::make_shared<QItemSelectionModel>(clip);
  select(selection);
  EXPECT_FALSE(mController.checkCanExecute(create));
  // Two separate ranges, rows 3 to 5 and row 9, become one child clip with the frames 3, 4, 5 and
  // 9 in that order.
  selection->select(QItemSelection(clip->index(3, 0), clip->index(5, 0)),
                    QItemSelectionModel::Select);
  selection->select(clip->index(9, 0), QItemSelectionModel::Select);
  // Over another node's clip: no.
  EXPECT_FALSE(CreateSubClipCmd(mNode).canExecute());
  mController.execute(create);
  ASSERT_EQ(Command::Executed, create->getState());
  ASSERT_EQ(1, node->childCount());
  // Holding the child through the undo keeps it alive, so the comparison after the redo cannot
  // succeed by a new node landing at the same address.
  const framework::BaseNodePtr child = node->child(0);
  auto* sub = dynamic_cast<VideoClipNode*>(child.get());
  ASSERT_NE(nullptr, sub);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 9}), sub->getVideoClipModel()->getFrameSequence().values());
  mController.undo();
  EXPECT_EQ(0, node->childCount());
  // With the selection gone, the redo can only succeed by putting back the child made in the first
  // run.
  selection->clearSelection();
  mController.redo();
  ASSERT_EQ(1, node->childCount());
  EXPECT_EQ(child, node->child(0));
  EXPECT_EQ("", mLog.text());
  // Also drops the getter's reference to the local selection, so that it is destroyed before the
  // node's clip, which is its parent.
  BaseMovieNode::setFrameSelectionGetter({});
  // No selection: the child cannot be made, with the command's own words.
  EXPECT_THROW(std::dynamic_pointer_cast<CreateSubClipCmd>(prototype<CreateSubClipCmd>(*node))
                   ->makeChild(),
               std::logic_error);
}

}  // namespace
}  // namespace marquelle::app::models::commands
