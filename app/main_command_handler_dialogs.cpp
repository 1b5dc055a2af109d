// The commands of the main command handler that need values from a dialog before they run. Their
// rows of the action table are registered here, each with its slot; the action of a row not
// registered here stays hidden, so that no menu offers a command it cannot run.

#include <memory>

#include <QAction>
#include <QDialog>

#include "app/handlers/analysis_config_dialog.h"
#include "app/handlers/clip_dimensions_config_dialog.h"
#include "app/handlers/clip_properties_dialog.h"
#include "app/handlers/conditioned_clip_properties_dialog.h"
#include "app/handlers/cue_action_dialog.h"
#include "app/handlers/extend_clip_dialog.h"
#include "app/handlers/foreground_clip_properties_dialog.h"
#include "app/handlers/loggers_config_dialog.h"
#include "app/handlers/rolling_shutter_properties_dialog.h"
#include "app/handlers/select_frames_dialog.h"
#include "app/handlers/stream_config_dialog.h"
#include "app/handlers/write_images_dialog.h"
#include "app/handlers/write_movie_dialog.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/cue_action.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "core/exception/exception.h"
#include "ui_main_window.h"

namespace marquelle::app {

using framework::CommandPtr;
using namespace models::commands;
using H = MainCommandHandler;

// Each row ties a command class to its form action and to the slot that runs it. The way back from
// a command to its action takes the first row of the command's exact dynamic class, so a class
// should stand in one row. The last argument registers the action hidden.
void MainCommandHandler::registerDialogActions() {
  Ui_MainWindow& f = mMainWindow.getForm();
  registerAction<SelectSubsetCmd>(f.actionSelectFrames, &H::handleSelectFrames, false,
                                  EnableWhenExecutable, false);
  // Unmanaged, so the action stays usable with nothing selected; its slot makes a command itself
  // and does not look one up through this row.
  registerAction<ConfigureLoggersCmd>(f.actionConfigureDiagnostics, &H::handleConfigureDiagnostics,
                                      true, EnableUnmanaged, false);
  // EnableWhenSubjectIdle asks for a bound command and a subject that is not busy, not whether the
  // command can execute: the dialog supplies the values after enablement was decided.
  registerAction<ConfigureAnalysisCmd>(f.actionConfigureAnalysis, &H::handleConfigureAnalysis,
                                       false, EnableWhenSubjectIdle, true);
  // The three instantiations of this template are distinct types with distinct type_index values,
  // so each clip kind finds its own row and its own dialog.
  registerAction<SetOutputClipPropertiesCmd<models::OutputClipNode>>(
      f.actionSetOutputClipProperties, &H::handleSetOutputClipProperties, false,
      EnableWhenSubjectIdle, true);
  registerAction<SetOutputClipPropertiesCmd<models::BackgroundClipNode>>(
      f.actionSetBackgroundClipProperties, &H::handleSetBackgroundClipProperties, false,
      EnableWhenSubjectIdle, true);
  registerAction<SetOutputClipPropertiesCmd<models::ForegroundClipNode>>(
      f.actionSetForegroundClipProperties, &H::handleSetForegroundClipProperties, false,
      EnableWhenSubjectIdle, true);
  registerAction<WriteMovieCommand>(f.actionMakeMovie, &H::handleWriteMovie, false,
                                    EnableWhenExecutable, true);
  registerAction<WriteImagesCommand>(f.actionMakeImages, &H::handleWriteImages, false,
                                     EnableWhenExecutable, true);
  registerAction<CreateConditionedClipCmd>(f.actionCreateConditionedClip,
                                           &H::handleCreateConditionedClip, false,
                                           EnableWhenExecutable, true);
  registerAction<SetConditionedClipPropertiesCmd>(f.actionSetConditionedClipProperties,
                                                  &H::handleSetConditionedClipProperties, false,
                                                  EnableWhenSubjectIdle, true);
  registerAction<SetFrameSizeCmd>(f.actionCameraMoveProperties,
                                            &H::handleSetCameraMoveProperties, false,
                                            EnableWhenSubjectIdle, true);
  registerAction<ExtendCameraMove>(f.actionExtend_Clip_Length,
                                             &H::handleExtendClipLength, false,
                                             EnableWhenSubjectIdle, true);
  registerAction<ConfigureStreamCmd>(f.actionConfigureStream, &H::handleConfigureStream,
                                               false, EnableWhenSubjectIdle, true);
  // The command classes of this row and the next serve binding and enablement; the two slots open
  // a dialog on the node and do not fetch the command.
  registerAction<CueAction>(f.actionAction_Timing, &H::handleCueAction, false,
                                      EnableWhenSubjectIdle, true);
  registerAction<SetRollingShutterPropertiesCmd>(f.actionRollingShutterProperties,
                                                           &H::handleRollingShutter, false,
                                                           EnableWhenSubjectIdle, true);
}

// Rejects first, so that an open dialog gives up its uncommitted edits as on Cancel, then
// schedules the deletion and clears the pointer. A hidden dialog is deleted without a reject.
void MainCommandHandler::closeModelessDialogs() {
  // Later, not at once: a subject may change while one of the dialogs' own slots runs.
  if (mCueActionDialog) {
    if (mCueActionDialog->isVisible()) mCueActionDialog->reject();
    mCueActionDialog->deleteLater();
    // Cleared by hand because a QPointer turns null only when its object is destroyed, and
    // deleteLater leaves that to the event loop; until then the old dialog would still look
    // current.
    mCueActionDialog = nullptr;
  }
  if (mRollingShutterDialog) {
    if (mRollingShutterDialog->isVisible()) mRollingShutterDialog->reject();
    mRollingShutterDialog->deleteLater();
    mRollingShutterDialog = nullptr;
  }
}

// Unlike closeModelessDialogs this keeps the dialog objects and the pointers. A later request
// shows the same rolling-shutter dialog again, while a cue action request replaces its own.
void MainCommandHandler::endLivePreviews() {
  // What the live dialogs show is not yet the project's: a file written meanwhile would keep it
  // outside the undo history (and the rolling-shutter node busy).
  if (mCueActionDialog && mCueActionDialog->isVisible()) mCueActionDialog->reject();
  // Tested for the preview, not for visibility: an open dialog that previews nothing has nothing
  // to take back and stays open.
  if (mRollingShutterDialog && mRollingShutterDialog->isPreviewing()) {
    mRollingShutterDialog->reject();
  }
}

namespace {

// show() returns at once and does nothing for a dialog already visible, so raise() and
// activateWindow() are what bring one covered by other windows back to the user.
void showModeless(QDialog& dialog) {
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

}  // namespace

// Edits the node through the dialog, so no command is fetched from the table. A subject that is no
// camera move, or none at all, ends the flow without a message.
void MainCommandHandler::handleCueAction() {
  guarded(mMainWindow.getForm().actionAction_Timing->text(), [this] {
    auto* node = dynamic_cast<models::CameraMoveNode*>(getSubject());
    if (node == nullptr) return;
    // The dialog shown so far goes as a Cancel: its edits were never committed, and the new one
    // must find the cards as they were.
    if (mCueActionDialog) {
      if (mCueActionDialog->isVisible()) mCueActionDialog->reject();
      mCueActionDialog->deleteLater();
    }
    // The pointer moves to the new dialog while the old one still waits for its deferred deletion.
    mCueActionDialog = new handlers::CueActionDialog(*node, &mMainWindow);
    showModeless(*mCueActionDialog);
  });
}

void MainCommandHandler::handleRollingShutter() {
  guarded(mMainWindow.getForm().actionRollingShutterProperties->text(), [this] {
    auto* node = dynamic_cast<models::RollingShutterNode*>(getSubject());
    if (node == nullptr) return;
    // The node is used only for a new dialog. Reuse is right because closeModelessDialogs clears
    // the pointer when another subject takes over, so a dialog found here belongs to the current
    // node.
    if (!mRollingShutterDialog) {
      mRollingShutterDialog = new handlers::RollingShutterPropertiesDialog(*node, &mMainWindow);
    }
    showModeless(*mRollingShutterDialog);
  });
}

void MainCommandHandler::handleConfigureStream() {
  QAction* action = mMainWindow.getForm().actionConfigureStream;
  guarded(action->text(), [this, action] {
    // findCommandOfAction gives a fresh clone, so values typed into a cancelled dialog vanish with
    // it and leave the prototype as it was. The cast yields null both for no command and for one
    // of another class, and then no dialog opens.
    const auto command =
        std::dynamic_pointer_cast<models::commands::ConfigureStreamCmd>(findCommandOfAction(action));
    if (command && handlers::configureStream(*command, &mMainWindow)) execute(command);
  });
}

void MainCommandHandler::handleExtendClipLength() {
  QAction* action = mMainWindow.getForm().actionExtend_Clip_Length;
  guarded(action->text(), [this, action] {
    const auto command =
        std::dynamic_pointer_cast<models::commands::ExtendCameraMove>(findCommandOfAction(action));
    if (command && handlers::extendClipLength(*command, &mMainWindow)) execute(command);
  });
}

void MainCommandHandler::handleSetCameraMoveProperties() {
  QAction* action = mMainWindow.getForm().actionCameraMoveProperties;
  guarded(action->text(), [this, action] {
    const auto command =
        std::dynamic_pointer_cast<models::commands::SetFrameSizeCmd>(findCommandOfAction(action));
    if (!command) return;
    // The locals start at the current size and the dialog writes the user's choice back into them.
    // From 640 by 480, accepting untouched leaves both equal and ends the flow; changing the width
    // alone to 800 fails the first comparison and sets 800 by 480.
    int width = command->getCurrentWidth();
    int height = command->getCurrentHeight();
    if (!handlers::setCameraMoveProperties(width, height, &mMainWindow)) return;
    // An unchanged size adds nothing to the undo history.
    if (width == command->getCurrentWidth() && height == command->getCurrentHeight()) return;
    command->setFrameSize(width, height);
    execute(command);
  });
}

// The order matters: edits shown live by a dialog must be off the nodes before handle() starts the
// save.
void MainCommandHandler::handleSave() {
  endLivePreviews();
  handle();
}

void MainCommandHandler::handleSelectFrames() {
  QAction* action = mMainWindow.getForm().actionSelectFrames;
  guarded(action->text(), [&] {
    const auto command =
        std::dynamic_pointer_cast<models::commands::SelectSubsetCmd>(findCommandOfAction(action));
    // A trigger without a command is an error here, reported by guarded, where runDialog would
    // return silently.
    if (!command) throw core::exception::Exception("failed to get SelectSubsetCmd command");
    if (handlers::selectFrames(command.get())) execute(command);
  });
}

void MainCommandHandler::handleConfigureDiagnostics() {
  guarded(mMainWindow.getForm().actionConfigureDiagnostics->text(), [&] {
    // A command of its own, not the table's: it needs no subject.
    const auto command = std::make_shared<models::commands::ConfigureLoggersCmd>();
    if (handlers::configureDiagnostics(command.get())) execute(command);
  });
}

// Serves dialogs that take the command pointer alone and fill it in place; slots whose dialog also
// needs the parent window are written out above. The body stands in this source file, so slots
// that use it belong here too.
template <class CommandClass>
void MainCommandHandler::runDialog(QAction* action, bool (*run)(CommandClass*),
                                   bool importsWritten) {
  guarded(action->text(), [&] {
    const std::shared_ptr<CommandClass> command =
        std::dynamic_pointer_cast<CommandClass>(findCommandOfAction(action));
    if (!command) return;
    // Decided at compile time because setImportNode is called just for the two write commands and
    // classes derived from them; for other classes the branch is discarded and need not compile.
    if constexpr (std::is_base_of_v<WriteImagesCommand, CommandClass> ||
                  std::is_base_of_v<WriteMovieCommand, CommandClass>) {
      // What the node writes is imported under the import tree's root when asked for.
      if (importsWritten) command->setImportNode(mMainWindow.getImportBinding().getRoot());
    }
    if (run(command.get())) execute(command);
  });
}

void MainCommandHandler::handleConfigureAnalysis() {
  runDialog<ConfigureAnalysisCmd>(mMainWindow.getForm().actionConfigureAnalysis,
                                  &handlers::configureAnalysis);
}

void MainCommandHandler::handleSetOutputClipProperties() {
  runDialog<SetOutputClipPropertiesCmd<models::OutputClipNode>>(
      mMainWindow.getForm().actionSetOutputClipProperties, &handlers::setOutputClipProperties);
}

void MainCommandHandler::handleSetBackgroundClipProperties() {
  runDialog<SetOutputClipPropertiesCmd<models::BackgroundClipNode>>(
      mMainWindow.getForm().actionSetBackgroundClipProperties,
      &handlers::setBackgroundClipProperties);
}

void MainCommandHandler::handleSetForegroundClipProperties() {
  runDialog<SetOutputClipPropertiesCmd<models::ForegroundClipNode>>(
      mMainWindow.getForm().actionSetForegroundClipProperties,
      &handlers::setForegroundClipProperties);
}

void MainCommandHandler::handleSetConditionedClipProperties() {
  runDialog<SetConditionedClipPropertiesCmd>(
      mMainWindow.getForm().actionSetConditionedClipProperties,
      &handlers::setConditionedClipProperties);
}

void MainCommandHandler::handleWriteImages() {
  QAction* action = mMainWindow.getForm().actionMakeImages;
  // runDialog alone would pass over a wrong or absent command silently, so the check reports it
  // first. That clone serves the test alone; runDialog fetches its own. Its inner guarded reports
  // what the dialog throws, which leaves the outer one the failed check.
  guarded(action->text(), [&] {
    core::exception::throwUnless(
        std::dynamic_pointer_cast<WriteImagesCommand>(findCommandOfAction(action)) != nullptr,
        "failed to get write images command from action");
    runDialog<WriteImagesCommand>(action, &handlers::writeImages, true);
  });
}

void MainCommandHandler::handleWriteMovie() {
  QAction* action = mMainWindow.getForm().actionMakeMovie;
  guarded(action->text(), [&] {
    core::exception::throwUnless(
        std::dynamic_pointer_cast<WriteMovieCommand>(findCommandOfAction(action)) != nullptr,
        "failed to get write movie command from action");
    runDialog<WriteMovieCommand>(action, &handlers::writeMovie, true);
  });
}

void MainCommandHandler::handleCreateConditionedClip() {
  QAction* action = mMainWindow.getForm().actionCreateConditionedClip;
  guarded(action->text(), [&] {
    const CommandPtr command = findCommandOfAction(action);
    // dynamic_cast of a null pointer gives null, so one test covers both no command and a command
    // of another class. No dialog follows: the checked clone itself goes on to handleCreateDelete.
    core::exception::throwUnless(dynamic_cast<CreateConditionedClipCmd*>(command.get()) != nullptr,
                                 "handleCreateConditionedClip failed to get command from action");
    handleCreateDelete(command);
  });
}

}  // namespace marquelle::app
