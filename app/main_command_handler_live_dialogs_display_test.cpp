// The main command handler's dialog-driven slots in the real main window on Xvfb, over a project
// made by the landed commands from the synthetic nodal clip (a validated and analysed clip, a
// scene with a camera move and two action streams, a rolling-shutter node): the modeless action
// timing and rolling-shutter dialogs across triggers, context menus, selections, removals and a
// save, and the modal stream, extend-clip and clip-dimension dialogs running their commands.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/framework/controller.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/selection.h"
#include "app/handlers/cue_action_dialog.h"
#include "app/handlers/rolling_shutter_properties_dialog.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/views/find_prototype.h"
#include "testing/display.h"
#include "testing/nodal_clip.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/while_modal.h"
#include "testing/written_once.h"
#include "ui_main_window.h"

namespace marquelle::app {
namespace {

namespace commands = models::commands;
using CueCard = models::CameraMoveNode::CueCard;
using marquelle::testing::processEventsUntil;

// Looks up the subject's command prototype of the kind and hands back a clone, so each caller runs
// a command of its own. The result is null both when there is no such prototype and when the clone
// is not of the kind; run() turns that null into a test failure.
template <class Kind>
std::shared_ptr<Kind> prototypeOf(const framework::BaseSubject& subject) {
  framework::Command* found = views::findPrototype<Kind>(&subject);
  return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
}

// Finds a widget by object name and type at any depth below the dialog. A missing one throws with
// its name, so a widget renamed in a form shows up as a named error instead of a null dereference.
template <class Widget>
Widget& child(QWidget& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(name);
  if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
  return *widget;
}

// The dialog must hold a button box named "buttonBox" with this standard button in it:
// QDialogButtonBox::button gives null for one it lacks, and the result is dereferenced unchecked.
QPushButton& button(QWidget& dialog, QDialogButtonBox::StandardButton which) {
  return *child<QDialogButtonBox>(dialog, "buttonBox").button(which);
}

// Runs drive on the modal dialog that the trigger opens, as soon as it is up.
void whileModal(const std::function<void(QWidget&)>& drive, const std::function<void()>& trigger) {
  // The shared helper takes a trigger that returns a value, while the window's slots return
  // nothing, hence the fixed true. The trigger does not return while the modal dialog runs, so
  // drive has to close the dialog itself, as each caller does with OK or Cancel.
  marquelle::testing::whileModal(drive, [&] {
    trigger();
    return true;
  });
}

// Gives each test its own window, settings folder and freshly built project. The tests change
// nodes through the dialogs and read the result back from the shared pointers below, so a check
// sees the node itself and not what a widget shows.
class LiveDialogsInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // QSettings::setPath affects only settings objects made afterwards, so both formats are
    // redirected before the window is constructed. Otherwise the window could read and write the
    // settings of the user who runs the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    const std::string frames = (mFiles.path() / "frames").string();
    // The same clip in every test: written once, copied for each.
    marquelle::testing::copyWrittenOnce(
        "live dialogs clip",
        [](const std::string& folder) {
          // The clip has 12 frames of 320 by 240. Its steps are written in degrees and passed in
          // radians: 0.1 degrees becomes about 0.00175.
          constexpr double kDegree = M_PI / 180.0;
          marquelle::testing::writeClip(
              marquelle::testing::makeSteadyClip(
                  320, 240, 12,
                  marquelle::testing::NodalPose{0.0, 0.0, 0.0,
                                                marquelle::testing::focalLengthForFieldOfView(53)},
                  1.0 * kDegree, 0.1 * kDegree, 0.05 * kDegree),
              folder, "frame");
        },
        frames);
    mWindow = std::make_unique<MainWindow>();
    ASSERT_TRUE(marquelle::testing::activate(*mWindow));
    // Comes last in SetUp because a fatal assertion in a helper leaves only that helper.
    // GoogleTest then skips the test body, so no test runs on a half-built project.
    buildProject(frames);
  }
  // Destroys the window while the fixture still holds its nodes. Left to the destructor, the
  // members would go in reverse order and the node pointers would be released before the window.
  void TearDown() override { mWindow.reset(); }

  framework::Controller& controller() { return mWindow->getController(); }
  Ui_MainWindow& form() { return mWindow->getForm(); }
  MainCommandHandler& handler() { return mWindow->getCommandHandler(); }

  // Runs the command to its end through the window's controller.
  void run(const framework::CommandPtr& command) {
    // Catches the null that prototypeOf gives for a missing command, before the controller sees
    // it.
    ASSERT_TRUE(command);
    ASSERT_TRUE(controller().checkCanExecute(command)) << command->name().toStdString();
    controller().execute(command);
    // A command may still be running when execute returns, so events are processed until its state
    // is neither Executing nor Cancelling, for at most 300 seconds. Waiting through Cancelling too
    // means that the state checked next is a final one.
    ASSERT_TRUE(processEventsUntil(
        [&] {
          return command->getState() != framework::Command::Executing &&
                 command->getState() != framework::Command::Cancelling;
        },
        300.0));
    // Having ended is not enough: a command that was cancelled or failed also leaves the loop
    // above, and only Executed passes here.
    ASSERT_EQ(framework::Command::Executed, command->getState()) << command->name().toStdString();
  }
  // Runs a command that makes a child node and returns that child as the kind asked for. A failed
  // assertion in run() does not stop this method, so the command is tested for null again, and
  // callers must check the result, which is also null for a child of another kind.
  template <class Node>
  std::shared_ptr<Node> create(const std::shared_ptr<framework::CreateChildNodeCmd>& command) {
    run(command);
    return command ? std::dynamic_pointer_cast<Node>(command->getChild()) : nullptr;
  }

  // Builds the tree from the top down, each step needing the node from the one before: imported
  // movie, project, validated clip, analysis, scene, camera move, two action streams, and last the
  // rolling-shutter node on the analysis.
  void buildProject(const std::string& frames) {
    auto& importRoot = dynamic_cast<models::ImportExportNode&>(*mWindow->getImportBinding().getRoot());
    auto import = prototypeOf<commands::FileImportCmd<commands::ImportType::ImageDirectory>>(importRoot);
    ASSERT_TRUE(import);
    import->setFile(frames);
    const auto imported = create<models::ImportedMovieNode>(import);
    ASSERT_TRUE(imported);
    mWindow->getImportBinding().getSelection().select(imported.get());
    // The project command is taken by position, as the last in the imported movie's list. Should
    // another command be appended there, the cast gives null and the run fails at its first
    // assertion.
    auto createProject = std::dynamic_pointer_cast<commands::CreateProjectCmd>(
        imported->command(imported->commandCount() - 1).clone());
    mProject = create<models::Project>(createProject);
    ASSERT_TRUE(mProject);
    const auto analysable = std::dynamic_pointer_cast<models::AnalysableNode>(mProject->child(0));
    ASSERT_TRUE(analysable);
    // This command is made directly on the clip node instead of being cloned from a prototype. The
    // analysis node is fetched, as the clip's first child, only after validation has ended.
    run(std::make_shared<commands::ValidateClipCmd>(*analysable));
    mAnalysis = std::dynamic_pointer_cast<models::AnalysisNodeImpl>(analysable->child(0));
    ASSERT_TRUE(mAnalysis);
    run(prototypeOf<commands::AnalyseCameraCmd>(*mAnalysis));
    mScene = create<models::SceneNode>(prototypeOf<commands::CreateSceneCmd<false>>(*mAnalysis));
    ASSERT_TRUE(mScene);
    mMove = create<models::CameraMoveNode>(prototypeOf<commands::CreateCameraMove>(*mScene));
    ASSERT_TRUE(mMove);
    models::StreamsNode* actions = mMove->findActionStreams();
    ASSERT_NE(nullptr, actions);
    // Each call clones the prototype anew, so the two streams come from two separate commands. Two
    // are needed to show that one timing value reaches every action stream of the move.
    mNear = create<models::StreamNode>(prototypeOf<commands::CreateStreamCmd>(*actions));
    mFar = create<models::StreamNode>(prototypeOf<commands::CreateStreamCmd>(*actions));
    ASSERT_TRUE(mNear && mFar);
    // This node hangs below the analysis and not below the move, so going from the move to it is a
    // real change of subject for the open dialogs.
    mRollingShutter =
        create<models::RollingShutterNodeImpl>(prototypeOf<commands::CreateRollingShutterCmd>(*mAnalysis));
    ASSERT_TRUE(mRollingShutter);
  }

  // What a context menu on the node makes of it, without the tree's selection (the views then
  // keep to what they show).
  void subjectOfContextMenu(framework::BaseNode& node) {
    handler().setSubject(&node);
    QApplication::processEvents();
  }
  // Goes through the project tree's selection, as a click in the tree would, where
  // subjectOfContextMenu speaks to the handler alone. Events are processed so that queued
  // reactions are done before the caller checks.
  void select(framework::BaseNode& node) {
    mWindow->getProjectBinding().getSelection().select(&node);
    QApplication::processEvents();
  }
  // The visible dialog of the kind, a child of the window.
  template <class Dialog>
  Dialog* shown() {
    // Hidden dialogs are passed over, so null means that none is on screen, not that none exists.
    // The rolling-shutter dialog, for one, stays alive but hidden after OK.
    for (Dialog* dialog : mWindow->findChildren<Dialog*>()) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  // Puts timing and freeze flag of both streams into one string, near stream first, so one
  // comparison covers all four values. Timings 3 and 0 with only the near one freezing before give
  // "3 before / 0".
  std::string cards() {
    const CueCard near = mMove->getCueCard(*mNear);
    const CueCard far = mMove->getCueCard(*mFar);
    return std::to_string(near.mTiming) + (near.mFreezeBefore ? " before" : "") + " / " +
           std::to_string(far.mTiming) + (far.mFreezeBefore ? " before" : "");
  }
  // Pending events are processed first so that the widget has painted its latest state. A failed
  // save is reported but does not end the test.
  void grab(QWidget& widget, const std::string& label) {
    QApplication::processEvents();
    const QImage picture = marquelle::testing::grabFromScreen(widget);
    EXPECT_FALSE(marquelle::testing::saveScreenshot(picture, label).empty());
  }

  // Both folders are declared before the window, so they are destroyed after it and stay there for
  // as long as it may use them.
  marquelle::testing::TemporaryDirectory mSettings;
  marquelle::testing::TemporaryDirectory mFiles;
  std::unique_ptr<MainWindow> mWindow;
  std::shared_ptr<models::Project> mProject;
  std::shared_ptr<models::AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<models::SceneNode> mScene;
  // Shared ownership keeps the move alive after it is taken out of the tree, so the removal test
  // can still read its parent and cards.
  std::shared_ptr<models::CameraMoveNode> mMove;
  std::shared_ptr<models::StreamNode> mNear;
  std::shared_ptr<models::StreamNode> mFar;
  std::shared_ptr<models::RollingShutterNodeImpl> mRollingShutter;
};

TEST_F(LiveDialogsInTheWindow, ActionTimingTwiceStartsAfreshFromTheNodesCards) {
  subjectOfContextMenu(*mMove);
  ASSERT_TRUE(form().actionAction_Timing->isVisible());
  ASSERT_TRUE(form().actionAction_Timing->isEnabled());
  form().actionAction_Timing->trigger();
  auto* first = shown<handlers::CueActionDialog>();
  ASSERT_NE(nullptr, first);
  grab(*first, "action_timing");
  grab(*mWindow, "window_with_action_timing");
  // The spin box writes to the node at once, before any OK, and to both streams: one value of 7
  // gives "7 / 7".
  child<QSpinBox>(*first, "relativeTimingSpinBox").setValue(7);
  ASSERT_EQ("7 / 7", cards());

  // The first dialog goes as a Cancel: the second one reads the cards from before it.
  form().actionAction_Timing->trigger();
  auto* second = shown<handlers::CueActionDialog>();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ("0 / 0", cards());
  EXPECT_EQ(0, child<QSpinBox>(*second, "relativeTimingSpinBox").value());
  // A cancel brings back what the dialog read when it opened. Had the second dialog opened over
  // the first one's 7, this Cancel would leave 7 instead of 0.
  child<QSpinBox>(*second, "relativeTimingSpinBox").setValue(3);
  QTest::mouseClick(&button(*second, QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_EQ("0 / 0", cards());

  form().actionAction_Timing->trigger();
  auto* third = shown<handlers::CueActionDialog>();
  ASSERT_NE(nullptr, third);
  child<QSpinBox>(*third, "relativeTimingSpinBox").setValue(4);
  QTest::mouseClick(&button(*third, QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ("4 / 4", cards());
  // The preview had already put 4 on the node before OK, so the command must remember the cards
  // from before the dialog. The undo proves it by going to 0 and not staying at 4.
  ASSERT_TRUE(controller().getUndoCommand());
  EXPECT_EQ("Cue Action...", controller().getUndoCommand()->name().toStdString());
  controller().undo();
  EXPECT_EQ("0 / 0", cards());
}

TEST_F(LiveDialogsInTheWindow, RollingShutterTwiceBringsTheSameDialogForward) {
  select(*mRollingShutter);
  ASSERT_TRUE(form().actionRollingShutterProperties->isEnabled());
  form().actionRollingShutterProperties->trigger();
  auto* dialog = shown<handlers::RollingShutterPropertiesDialog>();
  ASSERT_NE(nullptr, dialog);
  // The slider counts hundredths: 30 gives a rate of 0.3, set on the node while the dialog is
  // still open.
  child<QSlider>(*dialog, "rateSlider").setValue(30);
  EXPECT_DOUBLE_EQ(0.3, mRollingShutter->getToolSet().mRate);
  grab(*dialog, "rolling_shutter");
  grab(*mWindow, "window_with_rolling_shutter");
  // Unlike the action timing dialog, a second trigger here neither cancels nor reopens: the
  // pointer is the same and the edit of 30 survives.
  form().actionRollingShutterProperties->trigger();
  EXPECT_EQ(dialog, shown<handlers::RollingShutterPropertiesDialog>());
  EXPECT_EQ(30, child<QSlider>(*dialog, "rateSlider").value());
  EXPECT_DOUBLE_EQ(0.3, mRollingShutter->getToolSet().mRate);
  QTest::mouseClick(&button(*dialog, QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(0.3, mRollingShutter->getToolSet().mRate);
  // OK must also let go of the node; one left busy would go on refusing the commands that the
  // preview blocks.
  EXPECT_FALSE(mRollingShutter->isBusy());
  // Hidden after OK, the same dialog shows the committed values next time.
  form().actionRollingShutterProperties->trigger();
  EXPECT_EQ(dialog, shown<handlers::RollingShutterPropertiesDialog>());
  EXPECT_EQ(30, child<QSlider>(*dialog, "rateSlider").value());
  dialog->reject();
}

TEST_F(LiveDialogsInTheWindow, AContextMenuOnTheSelectedNodeKeepsTheDialogAndItsEdits) {
  subjectOfContextMenu(*mMove);
  form().actionAction_Timing->trigger();
  auto* timing = shown<handlers::CueActionDialog>();
  ASSERT_NE(nullptr, timing);
  child<QSpinBox>(*timing, "relativeTimingSpinBox").setValue(5);
  // What a tree view's context menu does on the node under the pointer.
  handler().setSubject(mMove.get());
  QMenu menu;
  handler().addActions(&menu, true);
  EXPECT_EQ(timing, shown<handlers::CueActionDialog>());
  EXPECT_EQ("5 / 5", cards());
  timing->reject();
  EXPECT_EQ("0 / 0", cards());

  select(*mRollingShutter);
  form().actionRollingShutterProperties->trigger();
  auto* rollingShutter = shown<handlers::RollingShutterPropertiesDialog>();
  ASSERT_NE(nullptr, rollingShutter);
  child<QSlider>(*rollingShutter, "rateSlider").setValue(60);
  handler().setSubject(mRollingShutter.get());
  EXPECT_EQ(rollingShutter, shown<handlers::RollingShutterPropertiesDialog>());
  EXPECT_DOUBLE_EQ(0.6, mRollingShutter->getToolSet().mRate);
  // Busy shows that the preview still holds the node, so the dialog has really stayed open and was
  // not closed and shown again.
  EXPECT_TRUE(mRollingShutter->isBusy());
  rollingShutter->reject();
}

TEST_F(LiveDialogsInTheWindow, SelectingAnotherNodeClosesEitherDialogAsACancel) {
  // Compared at the end with the command then on top of the undo stack: neither of the two cancels
  // may add an entry.
  const auto undoBefore = controller().getUndoCommand();
  subjectOfContextMenu(*mMove);
  form().actionAction_Timing->trigger();
  ASSERT_NE(nullptr, shown<handlers::CueActionDialog>());
  child<QSpinBox>(*shown<handlers::CueActionDialog>(), "relativeTimingSpinBox").setValue(5);
  // The two halves change the subject by different ways, here through the tree's selection and
  // below through the handler alone. Both must close the dialog.
  select(*mRollingShutter);
  EXPECT_EQ(nullptr, shown<handlers::CueActionDialog>());
  EXPECT_EQ("0 / 0", cards());

  form().actionRollingShutterProperties->trigger();
  ASSERT_NE(nullptr, shown<handlers::RollingShutterPropertiesDialog>());
  child<QSlider>(*shown<handlers::RollingShutterPropertiesDialog>(), "rateSlider").setValue(60);
  subjectOfContextMenu(*mMove);
  EXPECT_EQ(nullptr, shown<handlers::RollingShutterPropertiesDialog>());
  // 1.0 is the node's rate before the slider set it to 0.6.
  EXPECT_DOUBLE_EQ(1.0, mRollingShutter->getToolSet().mRate);
  EXPECT_FALSE(mRollingShutter->isBusy());
  EXPECT_EQ(undoBefore, controller().getUndoCommand());
}

// The open dialog holds the camera move: its deletion is refused until the dialog is cancelled.
// Then the move is deleted, the deletion undone and redone while the dialog lives, and the dialog
// touches nothing of the move afterwards (AddressSanitizer).
TEST_F(LiveDialogsInTheWindow, AMoveIsRemovedOnlyOnceItsDialogHasLetGoOfIt) {
  subjectOfContextMenu(*mMove);
  form().actionAction_Timing->trigger();
  auto* dialog = shown<handlers::CueActionDialog>();
  ASSERT_NE(nullptr, dialog);
  child<QSpinBox>(*dialog, "relativeTimingSpinBox").setValue(9);
  std::string atRemoval;
  // Records the cards at the moment the scene reports a detachment. A check after the removal
  // could not tell whether the preview was taken back before or after the move left the tree. The
  // slot reads mMove, which therefore stays set until the redo is done.
  QObject::connect(mScene.get(), &framework::BaseNode::detaching, [&] { atRemoval = cards(); });
  // Delete from the move's context menu: the window's selection then moves to the scene.
  subjectOfContextMenu(*mMove);
  ASSERT_TRUE(form().actionRemove->isVisible());
  EXPECT_FALSE(form().actionRemove->isEnabled()) << "the dialog holds the move";
  dialog->reject();
  EXPECT_EQ("0 / 0", cards());
  // The subject is set again after the cancel so that the actions are judged anew, now that
  // nothing holds the move.
  subjectOfContextMenu(*mMove);
  ASSERT_TRUE(form().actionRemove->isEnabled());
  form().actionRemove->trigger();
  ASSERT_EQ(nullptr, mMove->parent());
  EXPECT_EQ("0 / 0", atRemoval);
  EXPECT_EQ(nullptr, shown<handlers::CueActionDialog>());
  // Ends with the move outside the tree again, so the reset below drops the fixture's own
  // reference to a removed node.
  controller().undo();
  controller().redo();
  std::weak_ptr<models::CameraMoveNode> gone = mMove;
  mMove.reset();
  // Lets anything still queued for the dialog or the move run now, while the test can notice it.
  QApplication::processEvents();
  EXPECT_EQ(nullptr, shown<handlers::CueActionDialog>());
}

TEST_F(LiveDialogsInTheWindow, TheRollingShutterPreviewRefusesChangesAroundItAndIsNotSaved) {
  select(*mRollingShutter);
  form().actionRollingShutterProperties->trigger();
  auto* dialog = shown<handlers::RollingShutterPropertiesDialog>();
  ASSERT_NE(nullptr, dialog);
  child<QSlider>(*dialog, "rateSlider").setValue(20);
  // Node, analysis and the tree around them stay as they are while the preview holds.
  handler().checkActionEnablement();
  EXPECT_FALSE(form().actionRemoveRollingShutter->isEnabled());
  EXPECT_FALSE(prototypeOf<commands::DeleteRollingShutterCmd>(*mRollingShutter)->canExecute());
  EXPECT_FALSE(prototypeOf<commands::AnalyseCameraCmd>(*mAnalysis)->canExecute());
  // Choosing the parent analysis is enough to cancel the preview: the rate goes from 0.2 back to
  // 1.0.
  select(*mAnalysis);
  EXPECT_EQ(nullptr, shown<handlers::RollingShutterPropertiesDialog>());
  EXPECT_DOUBLE_EQ(1.0, mRollingShutter->getToolSet().mRate);

  // A save while the preview holds writes the node as it was.
  select(*mRollingShutter);
  form().actionRollingShutterProperties->trigger();
  dialog = shown<handlers::RollingShutterPropertiesDialog>();
  ASSERT_NE(nullptr, dialog);
  child<QSlider>(*dialog, "rateSlider").setValue(20);
  const QString file = QString::fromStdString((mFiles.path() / "saved.mqs").string());
  // Must be set up before the trigger, because the file dialog blocks inside it and nothing after
  // the trigger could answer it.
  const auto answer = marquelle::testing::fillNextFileDialog(file);
  form().actionFileSaveAs->trigger();
  EXPECT_TRUE(marquelle::testing::allAnswered());
  // The save may go on after the trigger returns, so the node is checked only once the controller
  // is idle, within 60 seconds.
  EXPECT_TRUE(processEventsUntil([&] { return controller().isIdle(); }, 60.0));
  EXPECT_FALSE(mRollingShutter->isBusy());
  EXPECT_DOUBLE_EQ(1.0, mRollingShutter->getToolSet().mRate);
  // The save ends the preview like a cancel, dialog included, and does not bring it back
  // afterwards.
  EXPECT_EQ(nullptr, shown<handlers::RollingShutterPropertiesDialog>());
}

TEST_F(LiveDialogsInTheWindow, TheModalSlotsRunTheirCommandsOnOkOnly) {
  // Stream properties: Cancel runs nothing, OK one undoable command.
  select(*mNear);
  const auto undoBefore = controller().getUndoCommand();
  whileModal(
      [](QWidget& dialog) {
        // The choice is changed before Cancel, so the Linear found below shows that the change was
        // dropped and not merely that none was made.
        child<QRadioButton>(dialog, "splinesRadioButton").click();
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
      },
      [&] { form().actionConfigureStream->trigger(); });
  EXPECT_EQ(undoBefore, controller().getUndoCommand());
  EXPECT_EQ(models::StreamNode::Linear, mNear->getInterpolationMethod());
  whileModal(
      [&](QWidget& dialog) {
        grab(dialog, "stream_properties");
        child<QRadioButton>(dialog, "splinesRadioButton").click();
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
      },
      [&] { form().actionConfigureStream->trigger(); });
  EXPECT_EQ(models::StreamNode::CubicSplines, mNear->getInterpolationMethod());
  EXPECT_NE(undoBefore, controller().getUndoCommand());

  // Extend: five frames at the end.
  subjectOfContextMenu(*mMove);
  const int frames = mMove->getFrameCount();
  whileModal(
      [&](QWidget& dialog) {
        grab(dialog, "extend_clip");
        child<QRadioButton>(dialog, "end").click();
        child<QSpinBox>(dialog, "frameCount").setValue(5);
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
      },
      [&] { form().actionExtend_Clip_Length->trigger(); });
  // The count is compared with the one read before, so a move of 12 frames has to end with 17.
  EXPECT_EQ(frames + 5, mMove->getFrameCount());

  // Dimensions: an unchanged size runs nothing; a new height runs with the old width.
  const int width = mMove->getFrameWidth();
  const int height = mMove->getFrameHeight();
  // Read after the extension, whose own entry is now on top; the older undoBefore would differ
  // whatever the dimension dialog did.
  const auto undoExtend = controller().getUndoCommand();
  whileModal(
      [&](QWidget& dialog) {
        grab(dialog, "clip_dimensions");
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
      },
      [&] { form().actionCameraMoveProperties->trigger(); });
  EXPECT_EQ(undoExtend, controller().getUndoCommand());
  whileModal(
      [&](QWidget& dialog) {
        auto& field = child<QLineEdit>(dialog, "height");
        // Typed keys are added to the text already there, so the old height has to go first. The
        // width field is left alone.
        field.clear();
        QTest::keyClicks(&field, "200");
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
      },
      [&] { form().actionCameraMoveProperties->trigger(); });
  EXPECT_EQ(width, mMove->getFrameWidth());
  EXPECT_EQ(200, mMove->getFrameHeight());
  EXPECT_NE(undoExtend, controller().getUndoCommand());
  // A single undo restores the height, so the OK made one command.
  controller().undo();
  EXPECT_EQ(height, mMove->getFrameHeight());
}

}  // namespace
}  // namespace marquelle::app
