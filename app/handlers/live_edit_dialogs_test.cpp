// The dialogs of the camera moves and the rolling-shutter node, driven offscreen through their
// widgets over real nodes: the two modeless ones (action timing, rolling-shutter properties),
// which edit the nodes live and turn the edits into one undoable command on OK or take them back
// on Cancel, and the three modal ones (stream properties, extend clip, clip dimensions), which
// fill their command on OK and leave it alone on Cancel.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/root_node.h"
#include "app/framework/tree.h"
#include "app/handlers/clip_dimensions_config_dialog.h"
#include "app/handlers/cue_action_dialog.h"
#include "app/handlers/extend_clip_dialog.h"
#include "app/handlers/rolling_shutter_properties_dialog.h"
#include "app/handlers/stream_config_dialog.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/clear_analysis_cmd.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/views/find_prototype.h"
#include "testing/camera_moves.h"
#include "testing/live_edit_nodes.h"
#include "testing/while_modal.h"

namespace marquelle::app::handlers {
namespace {

using models::CameraMoveNode;
using models::RollingShutterNode;
using models::StreamNode;
using CueCard = CameraMoveNode::CueCard;

// Finds a widget by type and object name and returns a reference. A missing one throws with its
// name, so the test fails with a readable reason; an ASSERT could not be used in a function that
// returns a value.
template <class Widget>
Widget& child(QWidget& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(name);
  if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
  return *widget;
}

// Goes by the standard button and not by its text, so a translated or changed label does not
// matter. The box must have an Ok button, as the pointer is dereferenced at once.
QPushButton& okButton(QWidget& dialog) {
  return *child<QDialogButtonBox>(dialog, "buttonBox").button(QDialogButtonBox::Ok);
}
QPushButton& cancelButton(QWidget& dialog) {
  return *child<QDialogButtonBox>(dialog, "buttonBox").button(QDialogButtonBox::Cancel);
}

using marquelle::testing::whileModal;

// The three ways of closing a dialog as a rejection: Cancel, Escape and the close button.
const std::vector<std::function<void(QDialog&)>>& closingWays() {
  // Built on the first call and shared afterwards. Tests loop over the list so that each way is
  // held to the same result as Cancel.
  static const std::vector<std::function<void(QDialog&)>> ways = {
      [](QDialog& dialog) { QTest::mouseClick(&cancelButton(dialog), Qt::LeftButton); },
      [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
      [](QDialog& dialog) { dialog.close(); }};
  return ways;
}

// Puts a card into a short text for comparing: timing 2 with the freeze before set gives "2
// before", and both freezes give "2 before after".
std::string describe(const CueCard& card) {
  return std::to_string(card.mTiming) + (card.mFreezeBefore ? " before" : "") +
         (card.mFreezeAfter ? " after" : "");
}

// The scene of testing/live_edit_nodes.h, the controller the application's.
class ActionTiming : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the scene gets the controller as an argument,
  // and the application's instance is set afterwards, in time for the dialogs.
  ActionTiming() { framework::Controller::setInstance(&mController); }
  ~ActionTiming() override {
    // The dialog goes first, while the move, its streams and the controller instance still exist,
    // since closing it can write cards back.
    mDialog.reset();
    framework::Controller::setInstance(nullptr);
  }

  // Builds a new dialog at each call, which then reads the cards afresh. The assignment deletes
  // the previous dialog after the new one is constructed, so for a moment two exist over the same
  // move.
  CueActionDialog& open() {
    mDialog = std::make_unique<CueActionDialog>(*mMove, nullptr);
    mDialog->show();
    return *mDialog;
  }
  // The camera frame of the dialog is the current frame of this player. It is dereferenced
  // unchecked, so the move's clip must be playable.
  models::Playable& player() { return *models::findPlayable(mMove->getVideoClipModel()); }
  QListWidget& streams() { return child<QListWidget>(*mDialog, "streams"); }
  QSlider& actionSlider() { return child<QSlider>(*mDialog, "actionSlider"); }
  QSpinBox& actionSpinBox() { return child<QSpinBox>(*mDialog, "actionSpinBox"); }
  QSlider& cameraSlider() { return child<QSlider>(*mDialog, "cameraSlider"); }
  QSpinBox& timing() { return child<QSpinBox>(*mDialog, "relativeTimingSpinBox"); }
  // Goes through the rows in order, so the result is ascending whatever the order of selecting
  // was.
  std::vector<int> selectedRows() {
    std::vector<int> rows;
    for (int row = 0; row < streams().count(); ++row) {
      if (streams().item(row)->isSelected()) rows.push_back(row);
    }
    return rows;
  }
  // Makes the row both the current and the sole selected one; without ClearAndSelect an earlier
  // selection could stay beside it.
  void selectOnly(int row) { streams().setCurrentRow(row, QItemSelectionModel::ClearAndSelect); }
  // The near stream's card, a slash, then the far stream's: most expectations below compare this
  // text, so both cards are checked at once.
  std::string cards() { return describe(mMove->getCueCard(*mNear)) + " / " + describe(mMove->getCueCard(*mFar)); }
  // Both cards at 1, then one Cue Action through the dialog's OK takes both to 4.
  void cueBothAtFour() {
    // The cards are set directly and leave no step in the history, so the OK below is the sole
    // undo step. Equal timings make the dialog open with both streams selected, and the one new
    // timing therefore reaches both.
    mMove->setCueCard(*mNear, CueCard{1, false, false});
    mMove->setCueCard(*mFar, CueCard{1, false, false});
    open();
    timing().setValue(4);
    QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
    ASSERT_EQ("4 / 4", cards());
  }

  framework::Controller mController{20};
  // Declared after the controller it is given, so it is destroyed before it.
  testing::TimedActionScene mNodes{mController};
  // These are references to the scene's own pointers, not further owners: resetting mFar or mMove
  // in a test releases the scene's share as well.
  std::shared_ptr<framework::RootNode>& mRoot = mNodes.mRoot;
  std::shared_ptr<testing::ScriptedScene>& mScene = mNodes.mScene;
  std::shared_ptr<models::StreamsNode>& mActions = mNodes.mActions;
  std::shared_ptr<StreamNode>& mNear = mNodes.mNear;
  std::shared_ptr<StreamNode>& mFar = mNodes.mFar;
  std::shared_ptr<CameraMoveNode>& mMove = mNodes.mMove;
  // Declared last, so it is the first member destroyed, ahead of the nodes it edits.
  std::unique_ptr<CueActionDialog> mDialog;
};

TEST_F(ActionTiming, OpensWithEveryStreamSelectedWhenTheTimingsAgreeElseWithTheFirst) {
  mMove->setCueCard(*mNear, CueCard{4, false, false});
  // The freeze flags differ while the timing is 4 in both, which shows that the timings alone
  // decide the opening selection.
  mMove->setCueCard(*mFar, CueCard{4, true, false});
  open();
  ASSERT_EQ(2, streams().count());
  EXPECT_EQ("near", streams().item(0)->text().toStdString());
  EXPECT_EQ("far", streams().item(1)->text().toStdString());
  EXPECT_EQ((std::vector<int>{0, 1}), selectedRows());

  // With 4 and 5 no single timing fits both streams, so the dialog starts on the first row.
  mMove->setCueCard(*mFar, CueCard{5, false, false});
  open();
  EXPECT_EQ(std::vector<int>{0}, selectedRows());
}

TEST_F(ActionTiming, TheActionRangeFollowsTheSelection) {
  open();
  // Both: the first selected stream's whole source clip.
  EXPECT_EQ(0, actionSlider().minimum());
  // The source clip has 100 frames, so its last index is 99, and the timing can be up to 100
  // either way.
  EXPECT_EQ(99, actionSlider().maximum());
  EXPECT_EQ(-100, timing().minimum());
  EXPECT_EQ(100, timing().maximum());
  // The camera slider covers the move's 40 frames, 0 to 39, whichever streams are selected.
  EXPECT_EQ(39, cameraSlider().maximum());
  // The far stream alone limits the action to its own control frames, 20 to 30; the timing range
  // stays as it was.
  selectOnly(1);
  EXPECT_EQ(20, actionSlider().minimum());
  EXPECT_EQ(30, actionSpinBox().maximum());
  EXPECT_EQ(-100, timing().minimum());
  EXPECT_EQ(100, timing().maximum());

  // A stream without control frames has no action of its own: the source clip is the range.
  auto bare = std::make_shared<StreamNode>(StreamNode::Linear);
  bare->setName("bare");
  mActions->addChild(bare);
  // The dialog is opened again so that its list includes the stream just added as row 2.
  open();
  selectOnly(0);
  // First the near stream, whose action starts at 3, so that the 0 expected below has to come from
  // the new selection.
  ASSERT_EQ(3, actionSlider().minimum());
  selectOnly(2);
  EXPECT_EQ(0, actionSlider().minimum());
  EXPECT_EQ(99, actionSlider().maximum());
  // The timing is the action frame minus the camera frame. The player has not been moved from
  // frame 0, so action frame 7 gives 7.
  actionSlider().setValue(7);
  EXPECT_EQ(7, mMove->getCueCard(*bare).mTiming);
}

TEST_F(ActionTiming, ShowsTheActionFrameHeldInItsRangeWhileTheCardKeepsItsTiming) {
  // The near stream gets 10 while the far one keeps 0, so the dialog opens with the near stream
  // selected alone.
  mMove->setCueCard(*mNear, CueCard{10, false, false});
  player().seek(5, true, false);
  open();
  ASSERT_EQ(std::vector<int>{0}, selectedRows());
  // 5 + 10 lies past the last control frame, 12.
  EXPECT_EQ(12, actionSlider().value());
  EXPECT_EQ(12, actionSpinBox().value());
  EXPECT_EQ(10, timing().value());
  EXPECT_EQ(5, cameraSlider().value());
  EXPECT_EQ(10, mMove->getCueCard(*mNear).mTiming);
  // Cue timings beyond the clip clamp in the controls only.
  mMove->setCueCard(*mNear, CueCard{500, false, false});
  // A second timing, different from 500, keeps the near stream the sole one selected; its card
  // must stay at 500 although the box stops at 100.
  mMove->setCueCard(*mFar, CueCard{-3, false, false});
  open();
  EXPECT_EQ(100, timing().value());
  EXPECT_EQ(12, actionSlider().value());
  EXPECT_EQ(500, mMove->getCueCard(*mNear).mTiming);
}

TEST_F(ActionTiming, TheActionSliderTimesEverySelectedStreamAtTheCurrentCameraFrame) {
  player().seek(5, true, false);
  open();
  ASSERT_EQ((std::vector<int>{0, 1}), selectedRows());
  // At camera frame 5 the action frame 20 means timing 20 - 5 = 15, written to both selected
  // cards.
  actionSlider().setValue(20);
  EXPECT_EQ("15 / 15", cards());
  EXPECT_EQ(15, timing().value());
  // The camera slider moves the player; the timing stays and the action frame follows.
  cameraSlider().setValue(8);
  EXPECT_EQ(8, player().getCurrentIndex());
  EXPECT_EQ("15 / 15", cards());
  // The timing 15 is kept, so at camera frame 8 the action frame is 8 + 15 = 23.
  EXPECT_EQ(23, actionSlider().value());
  // One stream alone: the other keeps its timing.
  selectOnly(1);
  // With the far stream selected alone, the timing and the freeze flag go to its card, and the
  // near one stays at 15.
  timing().setValue(-2);
  EXPECT_EQ("15 / -2", cards());
  child<QCheckBox>(*mDialog, "freezeFrameAfter").setChecked(true);
  EXPECT_EQ("15 / -2 after", cards());
}

TEST_F(ActionTiming, AlignsTheChosenActionFrameWithTheChosenCameraFrame) {
  struct Case {
    int action;
    int camera;
    int nearTiming;
    int farTiming;
  };
  // The move has 40 frames, the player stands at 6; near acts from 3 to 12, far from 20 to 30.
  const Case cases[] = {{3, 1, 99 - 39, 99 - 39},
                        {0, 2, 3 - 6, 20 - 6},
                        {1, 0, 12, 30},
                        {2, 1, -39, -39}};
  player().seek(6, true, false);
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "action " << c.action << " camera " << c.camera);
    child<QComboBox>(*mDialog, "actionCombo").setCurrentIndex(c.action);
    child<QComboBox>(*mDialog, "cameraCombo").setCurrentIndex(c.camera);
    // Align acts on the selected streams, so both are selected again in each round, whatever the
    // previous one left.
    streams().selectAll();
    QTest::mouseClick(&child<QPushButton>(*mDialog, "align"), Qt::LeftButton);
    EXPECT_EQ(std::to_string(c.nearTiming) + " / " + std::to_string(c.farTiming), cards());
  }
}

TEST_F(ActionTiming, ANewSelectionChangesNoCard) {
  mMove->setCueCard(*mNear, CueCard{2, true, false});
  mMove->setCueCard(*mFar, CueCard{2, false, true});
  open();
  // Each new selection fills the controls from another card. If that filling were taken for a
  // user's edit, the freeze flags of one stream would be written to the other, and the two
  // differing flags here would show it.
  selectOnly(1);
  selectOnly(0);
  streams().selectAll();
  // Moving the player changes the action frame shown, which must not come back to the cards as a
  // new timing.
  player().seek(9, true, false);
  EXPECT_EQ("2 before / 2 after", cards());
}

TEST_F(ActionTiming, CancelEscapeAndCloseGiveBackTheCardsFound) {
  const std::vector<std::function<void(QDialog&)>>& ways = closingWays();
  for (std::size_t way = 0; way < ways.size(); ++way) {
    SCOPED_TRACE(way);
    mMove->setCueCard(*mNear, CueCard{2, true, false});
    mMove->setCueCard(*mFar, CueCard{-4, false, true});
    open();
    // The timings 2 and -4 differ, so the dialog opens on the first stream alone; both are
    // selected here to make the live edits reach both cards.
    streams().selectAll();
    timing().setValue(9);
    child<QCheckBox>(*mDialog, "freezeFrameBefore").setChecked(false);
    child<QCheckBox>(*mDialog, "freezeFrameAfter").setChecked(true);
    // Checks that the edits really were live, since otherwise the restored cards below would prove
    // nothing.
    ASSERT_EQ("9 after / 9 after", cards());
    ways[way](*mDialog);
    EXPECT_FALSE(mDialog->isVisible());
    EXPECT_EQ("2 before / -4 after", cards());
    EXPECT_FALSE(mController.canUndo());
  }
}

TEST_F(ActionTiming, OkIsOneUndoableStepFromTheCardsFound) {
  // Equal timings open the dialog with both streams selected, so the slider and the check box
  // below change both cards.
  mMove->setCueCard(*mNear, CueCard{1, false, false});
  mMove->setCueCard(*mFar, CueCard{1, false, false});
  player().seek(5, true, false);
  open();
  // Two edits follow, the timing 20 - 5 = 15 and the freeze flag. The single undo further down has
  // to take both back together, to the cards found on opening.
  actionSlider().setValue(20);
  child<QCheckBox>(*mDialog, "freezeFrameBefore").setChecked(true);
  ASSERT_TRUE(okButton(*mDialog).isEnabled());
  QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
  EXPECT_FALSE(mDialog->isVisible());
  EXPECT_EQ("15 before / 15 before", cards());
  ASSERT_TRUE(mController.canUndo());
  mController.undo();
  EXPECT_EQ("1 / 1", cards());
  EXPECT_FALSE(mController.canUndo());
  mController.redo();
  EXPECT_EQ("15 before / 15 before", cards());
}

// The history's undo while the dialog is open: the dialog's Cancel and OK must leave the move
// as the history says it is. Before each case one Cue Action took both cards from 1 to 4.
TEST_F(ActionTiming, AnUndoWhileOpenIsNotOverwrittenByCancel) {
  struct Case {
    const char* name;
    // A live edit of both cards before the undo is tried, or none.
    std::optional<int> editedFirst;
  };
  const Case cases[] = {{"untouched", std::nullopt}, {"edited", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cueBothAtFour();
    // Holds the last value of the controller's signal and stays empty until one arrives, so a
    // missing signal is told apart from one that says false.
    std::optional<bool> offered;
    // canUndo is both a query and a signal, so qOverload picks the one with the bool. The
    // connection is made before open(), because opening is what makes the signal say false.
    const QMetaObject::Connection watch = QObject::connect(
        &mController, qOverload<bool>(&framework::Controller::canUndo),
        [&](bool possible) { offered = possible; });
    open();
    EXPECT_FALSE(mController.canUndo()) << "the open dialog holds the move";
    EXPECT_EQ(std::optional<bool>(false), offered) << "Edit > Undo is greyed while it is open";
    if (c.editedFirst) timing().setValue(*c.editedFirst);
    // The undo is called directly although it is not on offer, as a caller other than the menu
    // could do.
    mController.undo();
    std::string left = cards();
    if (c.editedFirst) {
      // What the dialog shows live is not the history's: the undo left what the OK had made.
      EXPECT_EQ("9 / 9", left);
      // The live edit shows 9, but the cards to return to are those of the earlier OK, so Cancel
      // must lead to 4.
      left = "4 / 4";
    }
    cancelButton(*mDialog).click();
    EXPECT_EQ(left, cards()) << "Cancel keeps what the undo left";
    EXPECT_EQ(std::optional<bool>(true), offered) << "Edit > Undo comes back with the close";
    // The lambda refers to a local of this round while the controller lives on, so the connection
    // has to end before the next round.
    QObject::disconnect(watch);
    ASSERT_TRUE(mController.canUndo());
    // Undo is possible again after the close, and it takes back the earlier Cue Action, from 4 to
    // the 1 set before it.
    mController.undo();
    EXPECT_EQ("1 / 1", cards());
    ASSERT_TRUE(mController.canRedo());
    mController.redo();
    EXPECT_EQ("4 / 4", cards()) << "the redo brings back what OK made, never a live edit";
  }
}

// Undo while open, a change of one stream, OK, undo: back to what the undo left.
TEST_F(ActionTiming, TheUndoOfAnOkAfterAnUndoWhileOpenReturnsToWhatThatUndoLeft) {
  cueBothAtFour();
  open();
  mController.undo();
  // The cards are read after the undo instead of being assumed, so the test holds whether or not
  // that undo changed them.
  const std::string undone = cards();
  selectOnly(1);
  timing().setValue(7);
  QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
  // The text up to the first space is the near timing. It must be unchanged, since the far stream
  // alone was selected when 7 was set.
  EXPECT_EQ(undone.substr(0, undone.find(' ')) + " / 7", cards());
  ASSERT_TRUE(mController.canUndo());
  mController.undo();
  EXPECT_EQ(undone, cards()) << "the OK's undo returns to what the undo left";
}

TEST_F(ActionTiming, AMoveWithoutActionStreamsListsNoneAndOffersNoOk) {
  // A scene and a move of their own, with no streams added, are put in the tree beside the
  // fixture's.
  auto lonely = std::make_shared<testing::ScriptedScene>(50, 320, 240);
  auto move = std::make_shared<CameraMoveNode>(320, 240, 10, 2.0, 25.0);
  mRoot->addChild(lonely);
  lonely->addChild(move);
  CueActionDialog dialog(*move, nullptr);
  dialog.show();
  EXPECT_EQ(0, child<QListWidget>(dialog, "streams").count());
  EXPECT_FALSE(okButton(dialog).isEnabled());
  // A disabled button ignores the click, so no command reaches the history.
  QTest::mouseClick(&okButton(dialog), Qt::LeftButton);
  EXPECT_FALSE(mController.canUndo());
}

// A stream leaving the tree closes the dialog as a Cancel while the stream is still in place;
// once the stream is freed, nothing of the dialog touches it (AddressSanitizer).
TEST_F(ActionTiming, AStreamLeavingTheTreeClosesTheDialogAsACancelFirst) {
  mMove->setCueCard(*mNear, CueCard{1, false, false});
  mMove->setCueCard(*mFar, CueCard{1, false, false});
  open();
  timing().setValue(6);
  ASSERT_EQ("6 / 6", cards());
  CueCard atRemoval;
  // The card is read while the removal is being announced, with the stream still in the tree. By
  // then the dialog must have taken the live 6 back to 1.
  QObject::connect(mActions.get(), &framework::BaseNode::detaching,
                   [&] { atRemoval = mMove->getCueCard(*mFar); });
  mActions->removeChild(mFar);
  EXPECT_EQ("1", describe(atRemoval));
  EXPECT_FALSE(mDialog->isVisible());
  EXPECT_EQ("1", describe(mMove->getCueCard(*mNear)));
  // mFar refers to the scene's own pointer, so this gives up that share; the steps after it run
  // the dialog without the stream.
  mFar.reset();
  player().seek(3, true, false);
  // The closed dialog is shown and edited again on purpose: the near stream still exists, yet its
  // card must stay at 1.
  mDialog->show();
  timing().setValue(8);
  mDialog->reject();
  EXPECT_EQ("1", describe(mMove->getCueCard(*mNear)));
  EXPECT_FALSE(mController.canUndo());
}

TEST_F(ActionTiming, AMoveThatIsFreedLeavesADialogThatTouchesNothing) {
  open();
  timing().setValue(6);
  mScene->removeChild(mMove);
  EXPECT_FALSE(mDialog->isVisible());
  // The cards can still be read because mMove keeps the move alive outside the tree. They are back
  // at 0, so the live 6 was taken back during the removal.
  EXPECT_EQ("0 / 0", cards());
  // Gives up the scene's pointer to the move. From here on the dialog's edits and its OK must
  // neither reach the move nor add a step to the history.
  mMove.reset();
  mDialog->show();
  timing().setValue(3);
  QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
  EXPECT_FALSE(mController.canUndo());
}

// --- Rolling shutter ---

using SliceRotations = std::vector<std::pair<int, core::geometry::Quaternion>>;

// The rolling-shutter node of testing/live_edit_nodes.h, the controller the application's.
class RollingShutterProperties : public ::testing::Test {
 protected:
  RollingShutterProperties() { framework::Controller::setInstance(&mController); }
  ~RollingShutterProperties() override {
    // The dialog is destroyed while the node and the controller instance still exist, because a
    // preview left open is taken back on destruction.
    mDialog.reset();
    framework::Controller::setInstance(nullptr);
  }

  RollingShutterPropertiesDialog& open() {
    // The same dialog is kept and shown again, unlike in ActionTiming, so the tests also check
    // that each showing starts from the node's present values.
    if (!mDialog) mDialog = std::make_unique<RollingShutterPropertiesDialog>(*mNode, nullptr);
    mDialog->show();
    return *mDialog;
  }
  QSlider& rate() { return child<QSlider>(*mDialog, "rateSlider"); }
  QSpinBox& slices() { return child<QSpinBox>(*mDialog, "sliceCountSpinner"); }
  SliceRotations sliceRotations() const { return mNodes.sliceRotations(); }
  // True when four things are refused together: clearing the analysis, setting the properties,
  // removing the node from the analysis and removing the project's first child. False means that
  // at least one of them is allowed.
  bool commandsRefused() {
    framework::Command* clear = views::findPrototype<models::commands::ClearAnalysisCmd>(mAnalysis.get());
    framework::Command* properties =
        views::findPrototype<models::commands::SetRollingShutterPropertiesCmd>(mNode.get());
    auto set = std::dynamic_pointer_cast<models::commands::SetRollingShutterPropertiesCmd>(properties->clone());
    // The values differ from those the node has in the tests, so a refusal cannot come from there
    // being nothing to change.
    set->setToolSet(RollingShutterNode::ToolSet(3, 0.5));
    return clear != nullptr && !clear->clone()->canExecute() && !set->canExecute() &&
           !mAnalysis->canRemoveChild(mNode) && !mProject->canRemoveChild(mProject->child(0));
  }

  framework::Controller mController{20};
  testing::RollingShutterAnalysis mNodes{mController};
  std::shared_ptr<models::Project>& mProject = mNodes.mProject;
  std::shared_ptr<models::AnalysisNodeImpl>& mAnalysis = mNodes.mAnalysis;
  std::shared_ptr<models::RollingShutterNodeImpl>& mNode = mNodes.mNode;
  std::unique_ptr<RollingShutterPropertiesDialog> mDialog;
};

TEST_F(RollingShutterProperties, ShowsTheNodesValuesClampedIntoTheWidgetsWithoutWritingThemBack) {
  struct Case {
    RollingShutterNode::ToolSet stored;
    int position;
    int sliceCount;
  };
  // The slider shows the rate in hundredths, rounded: 0.375 becomes 38 and 0.374 becomes 37. Rates
  // outside 0 to 1 stop at the ends, and NaN is shown as 0. The slice count is held between 1 and
  // 47.
  const Case cases[] = {{{8, 1.0}, 100, 8},   {{8, 0.375}, 38, 8}, {{8, 0.374}, 37, 8},
                        {{0, -1.0}, 0, 1},    {{1000, 2.0}, 100, 47},
                        {{60, std::numeric_limits<double>::quiet_NaN()}, 0, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored.mSliceCount << " slices at " << c.stored.mRate);
    mNode->setToolSet(c.stored, false);
    open();
    EXPECT_EQ(c.position, rate().value());
    EXPECT_EQ(c.sliceCount, slices().value());
    EXPECT_EQ(c.stored.mSliceCount, mNode->getToolSet().mSliceCount);
    // NaN is unequal even to itself, so it is compared through isnan and left out of the plain
    // comparison that follows.
    EXPECT_EQ(std::isnan(c.stored.mRate), std::isnan(mNode->getToolSet().mRate));
    if (!std::isnan(c.stored.mRate)) {
      EXPECT_EQ(c.stored.mRate, mNode->getToolSet().mRate);
    }
    // Closing in each round lets the next showing read the next stored values; none of these
    // showings may leave an undo step.
    mDialog->reject();
  }
  EXPECT_FALSE(mController.canUndo());
}

TEST_F(RollingShutterProperties, ASliderMoveRemodelsEveryFrameAtOnceWhileTheNodeIsBusy) {
  EXPECT_FALSE(mNode->isBusy());
  // Checked before the dialog opens, so that the refusal found later can be put down to the
  // preview.
  EXPECT_FALSE(commandsRefused());
  const SliceRotations before = sliceRotations();
  open();
  EXPECT_TRUE(mNode->isBusy());
  EXPECT_TRUE(mAnalysis->isBusy());
  // Position 37 stands for the rate 0.37; the slice count stays at 8, as its box was not touched.
  rate().setValue(37);
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 0.37), mNode->getToolSet());
  const SliceRotations previewed = sliceRotations();
  ASSERT_EQ(before.size(), previewed.size());
  // The hand-made adjustment is gone and every frame's model is remade from the new rate.
  EXPECT_NE(before, previewed);
  EXPECT_TRUE(commandsRefused());
  slices().setValue(4);
  EXPECT_EQ(RollingShutterNode::ToolSet(4, 0.37), mNode->getToolSet());
  // The model is rebuilt with the new count at once: 4 slices in each of 4 frames make 16 entries.
  EXPECT_EQ(4u * 4u, sliceRotations().size());
  // The preview changes the node without a command, so nothing can be undone before OK.
  EXPECT_FALSE(mController.canUndo());
}

TEST_F(RollingShutterProperties, CancelPutsBackTheToolSetAndEveryFramesSlices) {
  mNode->setToolSet(RollingShutterNode::ToolSet(8, 0.5), false);
  // Read after the tool set is stored, so it is the state that the dialog finds when it opens, and
  // each way of closing must return to it.
  const SliceRotations before = sliceRotations();
  const std::vector<std::function<void(QDialog&)>>& ways = closingWays();
  for (std::size_t way = 0; way < ways.size(); ++way) {
    SCOPED_TRACE(way);
    open();
    // Rate and slice count are both changed, so restoring just one of them would leave either the
    // tool set or the slices different.
    rate().setValue(20);
    slices().setValue(3);
    ways[way](*mDialog);
    EXPECT_FALSE(mDialog->isVisible());
    EXPECT_EQ(RollingShutterNode::ToolSet(8, 0.5), mNode->getToolSet());
    EXPECT_EQ(before, sliceRotations());
    EXPECT_FALSE(mNode->isBusy());
    EXPECT_FALSE(mAnalysis->isBusy());
  }
  EXPECT_FALSE(mController.canUndo());
}

TEST_F(RollingShutterProperties, OkIsOneUndoStepAndTheNextShowingStartsFromItsResult) {
  const SliceRotations before = sliceRotations();
  open();
  rate().setValue(40);
  QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
  EXPECT_FALSE(mDialog->isVisible());
  EXPECT_FALSE(mNode->isBusy());
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 0.4), mNode->getToolSet());
  // Kept for the redo and for the cancelled showing further down, both of which must arrive at the
  // same slices and not just at the same tool set.
  const SliceRotations committed = sliceRotations();
  EXPECT_NE(before, committed);
  ASSERT_TRUE(mController.canUndo());
  mController.undo();
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 1.0), mNode->getToolSet());
  // The undo brings back the slices as they were, including an adjustment made by hand that the
  // rate alone could not reproduce.
  EXPECT_EQ(before, sliceRotations());
  EXPECT_FALSE(mController.canUndo());
  mController.redo();
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 0.4), mNode->getToolSet());
  EXPECT_EQ(committed, sliceRotations());

  // Shown again, the dialog saves the state OK made.
  open();
  EXPECT_EQ(40, rate().value());
  // A preview over the result of the OK. Cancel has to return to 0.4, not to the 1.0 from the
  // first showing.
  rate().setValue(90);
  mDialog->reject();
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 0.4), mNode->getToolSet());
  EXPECT_EQ(committed, sliceRotations());
}

TEST_F(RollingShutterProperties, ACountBeyondTheSpinBoxIsCommittedAsStoredUnlessTouched) {
  mNode->setToolSet(RollingShutterNode::ToolSet(60, 1.0), false);
  open();
  EXPECT_EQ(47, slices().value());
  // Just the rate is touched. The box shows 47 for the stored 60, and that displayed limit must
  // not be taken for the user's choice, so OK keeps 60.
  rate().setValue(50);
  QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
  EXPECT_EQ(RollingShutterNode::ToolSet(60, 0.5), mNode->getToolSet());

  open();
  // The box already stands at 47, and setting the same value emits no signal. Going through 46
  // makes 47 a real edit, which OK then stores.
  slices().setValue(46);
  slices().setValue(47);
  QTest::mouseClick(&okButton(*mDialog), Qt::LeftButton);
  EXPECT_EQ(RollingShutterNode::ToolSet(47, 0.5), mNode->getToolSet());
}

TEST_F(RollingShutterProperties, ADialogDestroyedOrLosingItsNodeTakesThePreviewBack) {
  const SliceRotations before = sliceRotations();
  open();
  rate().setValue(10);
  // The dialog is destroyed while open, with neither OK nor Cancel, and must still put back the
  // tool set and the slices and release the node.
  mDialog.reset();
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 1.0), mNode->getToolSet());
  EXPECT_EQ(before, sliceRotations());
  EXPECT_FALSE(mNode->isBusy());

  // Removed past the commands, which refuse while the node is busy: put back before it goes.
  open();
  rate().setValue(10);
  SliceRotations atRemoval;
  // Takes the slices while the node is still attached, so the test sees that they were restored
  // before the removal and not after it.
  QObject::connect(mAnalysis.get(), &framework::BaseNode::detaching,
                   [&] { atRemoval = sliceRotations(); });
  mAnalysis->removeChild(mNode);
  EXPECT_EQ(before, atRemoval);
  EXPECT_FALSE(mDialog->isVisible());
  EXPECT_FALSE(mAnalysis->isBusy());
  // Gives up the scene's pointer to the node; showing, rejecting and destroying the dialog
  // afterwards must leave the restored slices alone.
  mNode.reset();
  mDialog->show();
  mDialog->reject();
  mDialog.reset();
  EXPECT_EQ(before, sliceRotations());
}

TEST_F(RollingShutterProperties, OkOrCancelOfADialogNeverShownOnlyCloses) {
  RollingShutterPropertiesDialog dialog(*mNode, nullptr);
  // Without a showing there is no saved state and no preview, so accept has nothing to commit and
  // reject has nothing to put back.
  dialog.accept();
  dialog.reject();
  EXPECT_EQ(RollingShutterNode::ToolSet(8, 1.0), mNode->getToolSet());
  EXPECT_FALSE(mController.canUndo());
  EXPECT_FALSE(mNode->isBusy());
}

// --- Modal dialogs ---

TEST(StreamProperties, OpensOnTheStreamsMethodAndStoresTheChoiceOnOkOnly) {
  struct Case {
    int method;
    bool linear;
    bool splines;
    const char* click;  // a radio button to choose, or null
    bool ok;
    int stored;
  };
  // Method 1 checks the linear button and 2 the splines one, while 0 checks neither and passes
  // through OK unchanged. The last row clicks linear and cancels.
  const Case cases[] = {{2, false, true, nullptr, true, 2},
                        {0, false, false, nullptr, true, 0},
                        {1, true, false, "splinesRadioButton", true, 2},
                        {2, false, true, "linearRadioButton", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    StreamNode stream(c.method);
    models::commands::ConfigureStreamCmd command(stream);
    // -1 is none of the methods in the cases. If it is still there afterwards, the dialog did not
    // write to the command.
    command.setInterpolationMethod(-1);
    const bool accepted = whileModal(
        [&](QWidget& dialog) {
          EXPECT_EQ("Stream Properties", dialog.windowTitle().toStdString());
          EXPECT_EQ(c.linear, child<QRadioButton>(dialog, "linearRadioButton").isChecked());
          EXPECT_EQ(c.splines, child<QRadioButton>(dialog, "splinesRadioButton").isChecked());
          if (c.click != nullptr) child<QRadioButton>(dialog, c.click).click();
          QTest::mouseClick(c.ok ? &okButton(dialog) : &cancelButton(dialog), Qt::LeftButton);
        },
        [&] { return configureStream(command, nullptr); });
    EXPECT_EQ(c.ok, accepted);
    EXPECT_EQ(c.stored, command.getInterpolationMethod());
    // OK fills the command alone; the stream keeps its method because the command is not run here.
    EXPECT_EQ(c.method, stream.getInterpolationMethod());
  }
}

TEST(ExtendClip, KeepsFramesAndSecondsInStepThroughTheRate) {
  struct Case {
    double fps;
    const char* field;  // "frameCount" or "timeSecs", or null to read the opening state
    const char* typed;
    int frames;
    double seconds;
  };
  // Seconds are frames divided by the rate, shown with two decimals: 100 / 30 gives 3.33. The
  // other way 0.03 * 30 = 0.9 becomes 1 frame. A count of 0 is raised to 1, and 99999 s at 1000
  // fps stops at 1000000 frames while the seconds stay as typed.
  const Case cases[] = {{25.0, nullptr, nullptr, 1, 0.04},   {25.0, "timeSecs", "2", 50, 2.0},
                        {30.0, "timeSecs", "0.03", 1, 0.03}, {30.0, "frameCount", "100", 100, 3.33},
                        {30.0, "frameCount", "0", 1, 0.03},  {1000.0, "timeSecs", "99999", 1000000, 99999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fps << " fps, " << (c.typed ? c.typed : "opened"));
    ExtendClipDialog dialog(c.fps, nullptr);
    dialog.show();
    if (c.field != nullptr) {
      auto& field = child<QAbstractSpinBox>(dialog, c.field);
      field.setFocus();
      field.selectAll();
      QTest::keyClicks(&field, c.typed);
      // Leaving the field finishes the edit.
      child<QRadioButton>(dialog, "end").setFocus();
      // Return makes the spin box finish its edit too, so the other field is brought up to date
      // even if the focus change had no effect.
      QTest::keyClick(&field, Qt::Key_Return);
    }
    EXPECT_EQ(c.frames, dialog.getFrameCount());
    // The seconds are doubles, so they are compared within a small tolerance instead of for
    // equality.
    EXPECT_NEAR(c.seconds, child<QDoubleSpinBox>(dialog, "timeSecs").value(), 1e-9);
    EXPECT_TRUE(child<QDoubleSpinBox>(dialog, "timeSecs").isEnabled());
  }
}

TEST(ExtendClip, ARateThatIsNoPositiveNumberAsksForTheCountAlone) {
  // Each value fails in its own way: zero cannot be divided by, a negative rate gives negative
  // times, NaN fails every ordering test, and infinity passes a test for being positive.
  for (const double fps : {0.0, -25.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(fps);
    ExtendClipDialog dialog(fps, nullptr);
    auto& seconds = child<QDoubleSpinBox>(dialog, "timeSecs");
    EXPECT_FALSE(seconds.isEnabled());
    child<QSpinBox>(dialog, "frameCount").setValue(12);
    // Both handlers are called directly, as the time field is disabled and cannot be edited by
    // keys. Neither may change the count of 12 or put a value that is not finite into the seconds.
    dialog.handleFrameCountEdited();
    dialog.handleTimeEdited();
    EXPECT_EQ(12, dialog.getFrameCount());
    EXPECT_TRUE(std::isfinite(seconds.value()));
  }
}

// A camera move of 40 frames with control frames at 0, 10, 20 and 39 (indexes 0 to 3).
class ExtendCameraMoveDialog : public ::testing::Test {
 protected:
  ExtendCameraMoveDialog() {
    framework::Controller::setInstance(&mController);
    // The move starts with 11 frames, so its last index is 10. Adding 10 and then 19 frames puts
    // new last control frames at 20 and 39.
    mMove->extendAtEnd(10);
    mMove->extendAtEnd(19);
  }
  ~ExtendCameraMoveDialog() override { framework::Controller::setInstance(nullptr); }

  // The control frames after the dialog was driven and its command, when filled, was run.
  std::vector<int> extendWith(const char* position, int count, int currentFrame, bool ok) {
    // The player is placed before the dialog runs, since the choice "current" inserts at the
    // player's frame.
    models::findPlayable(mMove->getVideoClipModel())->seek(currentFrame, true, false);
    auto command = std::dynamic_pointer_cast<models::commands::ExtendCameraMove>(
        views::findPrototype<models::commands::ExtendCameraMove>(mMove.get())->clone());
    const bool filled = whileModal(
        [&](QWidget& dialog) {
          EXPECT_EQ("Extend Clip Length", dialog.windowTitle().toStdString());
          child<QRadioButton>(dialog, position).click();
          child<QSpinBox>(dialog, "frameCount").setValue(count);
          QTest::mouseClick(ok ? &okButton(dialog) : &cancelButton(dialog), Qt::LeftButton);
        },
        [&] { return extendClipLength(*command, nullptr); });
    EXPECT_EQ(ok, filled);
    // The command can be executed just when the dialog filled it, so a cancelled one would also be
    // refused by the controller.
    EXPECT_EQ(filled, mController.checkCanExecute(command));
    if (filled) mController.execute(command);
    return testing::controlFramePositions(*mMove);
  }

  framework::Controller mController{20};
  std::shared_ptr<CameraMoveNode> mMove = std::make_shared<CameraMoveNode>(320, 240, 11, 2.0, 25.0);
};

TEST_F(ExtendCameraMoveDialog, PutsTheFramesWhereTheUserChose) {
  ASSERT_EQ((std::vector<int>{0, 10, 20, 39}), testing::controlFramePositions(*mMove));
  struct Case {
    const char* position;
    int currentFrame;
    bool ok;
    std::vector<int> after;
  };
  // Five frames are put in. With "current" they go in before the player's frame, and control
  // frames from there on move by 5: at 10 the later ones become 15, 25 and 44. At 0 the old first
  // one moves to 5 and a new one stands at 0, the same as "beginning". With "end" 39 stays and 44
  // is added.
  const Case cases[] = {{"current", 25, true, {0, 10, 20, 44}},
                        {"current", 39, true, {0, 10, 20, 44}},
                        {"current", 0, true, {0, 5, 15, 25, 44}},
                        {"current", 10, true, {0, 15, 25, 44}},
                        {"beginning", 30, true, {0, 5, 15, 25, 44}},
                        {"end", 30, true, {0, 10, 20, 39, 44}},
                        {"end", 30, false, {0, 10, 20, 39}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << " at " << c.currentFrame);
    EXPECT_EQ(c.after, extendWith(c.position, 5, c.currentFrame, c.ok));
    // Undoing each executed case brings the move back to 40 frames for the next one. The cancelled
    // case ran nothing, so there is nothing to undo.
    if (c.ok) mController.undo();
    EXPECT_EQ((std::vector<int>{0, 10, 20, 39}), testing::controlFramePositions(*mMove));
  }
}

TEST(ClipDimensions, PresetsAndTypedSizesLeaveAsMultiplesOfSixteen) {
  struct Case {
    const char* preset;  // a tree item's first column, or null
    const char* width;   // typed over the width, or null
    const char* height;  // typed over the height, or null
    int widthOut;
    int heightOut;
  };
  // The width is rounded to a multiple of 16: 1001 / 16 = 62.56 gives 63 * 16 = 1008, and 1000 /
  // 16 = 62.5 goes to the even 62, giving 992. A width of 5 is raised to 16. The height leaves as
  // typed, such as 1080 or 5. Empty, zero, non-numeric and too large entries keep the old size, as
  // does the heading 4:3.
  const Case cases[] = {{"HD1080", nullptr, nullptr, 1920, 1080},
                        {"HD480", nullptr, nullptr, 848, 480},
                        {"4:3", nullptr, nullptr, 640, 360},
                        {nullptr, "1001", nullptr, 1008, 360},
                        {nullptr, "1000", nullptr, 992, 360},
                        {nullptr, "1008", nullptr, 1008, 360},
                        {nullptr, "", nullptr, 640, 360},
                        {nullptr, "0", "0", 640, 360},
                        {nullptr, "5", nullptr, 16, 360},
                        {nullptr, "abc", "-5", 640, 5},
                        {nullptr, "99999999", nullptr, 640, 360},
                        {nullptr, "1000000", "1000000", 1000000, 1000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.preset ? c.preset : "") << " " << (c.width ? c.width : "")
                                      << " " << (c.height ? c.height : ""));
    int width = 640;
    int height = 360;
    const bool accepted = whileModal(
        [&](QWidget& dialog) {
          EXPECT_EQ("Set Clip Dimensions", dialog.windowTitle().toStdString());
          auto& tree = child<QTreeWidget>(dialog, "commonDimensions");
          if (c.preset != nullptr) {
            // The sizes are children of the ratio headings, so the search is recursive. It must
            // find exactly one item, as the first match is the one used.
            const QList<QTreeWidgetItem*> found =
                tree.findItems(c.preset, Qt::MatchExactly | Qt::MatchRecursive, 0);
            ASSERT_EQ(1, found.size());
            // Making the item current is enough to fill in the fields; no click is needed.
            tree.setCurrentItem(found.front());
          }
          const std::pair<const char*, const char*> fields[] = {{"width", c.width}, {"height", c.height}};
          for (const auto& [name, text] : fields) {
            // Null leaves the field as the dialog filled it, while an empty text clears it and
            // types nothing, which is a case of its own.
            if (text == nullptr) continue;
            auto& field = child<QLineEdit>(dialog, name);
            field.clear();
            QTest::keyClicks(&field, text);
          }
          QTest::mouseClick(&okButton(dialog), Qt::LeftButton);
        },
        [&] { return setCameraMoveProperties(width, height, nullptr); });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(c.widthOut, width);
    EXPECT_EQ(c.heightOut, height);
  }
}

TEST(ClipDimensions, TheTreeListsTheCommonSizesInOrderAndCancelChangesNothing) {
  int width = 1280;
  int height = 720;
  const bool accepted = whileModal(
      [&](QWidget& dialog) {
        auto& tree = child<QTreeWidget>(dialog, "commonDimensions");
        // An ASSERT, because the text of items 0 to 3 is read next and topLevelItem gives null for
        // an index that does not exist.
        ASSERT_EQ(4, tree.topLevelItemCount());
        EXPECT_EQ("5:4 3:2 4:3 16:9",
                  (tree.topLevelItem(0)->text(0) + " " + tree.topLevelItem(1)->text(0) + " " +
                   tree.topLevelItem(2)->text(0) + " " + tree.topLevelItem(3)->text(0))
                      .toStdString());
        EXPECT_EQ(12, tree.topLevelItem(2)->childCount());
        QTreeWidgetItem* sxga = tree.topLevelItem(0)->child(0);
        EXPECT_EQ("SXGA 1280 1024",
                  (sxga->text(0) + " " + sxga->text(1) + " " + sxga->text(2)).toStdString());
        // Choosing a size fills the width field with 808, so the fields no longer hold the
        // caller's values when Cancel is pressed. Width and height must still be 1280 and 720
        // afterwards.
        tree.setCurrentItem(tree.topLevelItem(1)->child(2));
        EXPECT_EQ("808", child<QLineEdit>(dialog, "width").text().toStdString());
        QTest::mouseClick(&cancelButton(dialog), Qt::LeftButton);
      },
      [&] { return setCameraMoveProperties(width, height, nullptr); });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(1280, width);
  EXPECT_EQ(720, height);
}

}  // namespace
}  // namespace marquelle::app::handlers
