// The commands of the main command handler that need values from a dialog before they run. Their
// rows of the action table are registered here, each with its slot; the action of a row not
// registered here stays hidden, so that no menu offers a command it cannot run.

#include <memory>

#include <QAction>

#include "app/handlers/analysis_config_dialog.h"
#include "app/handlers/clip_properties_dialog.h"
#include "app/handlers/conditioned_clip_properties_dialog.h"
#include "app/handlers/foreground_clip_properties_dialog.h"
#include "app/handlers/loggers_config_dialog.h"
#include "app/handlers/select_frames_dialog.h"
#include "app/handlers/write_images_dialog.h"
#include "app/handlers/write_movie_dialog.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/write_commands.h"
#include "core/exception/exception.h"
#include "ui_main_window.h"

namespace marquelle::app {

using framework::CommandPtr;
using namespace models::commands;
using H = MainCommandHandler;

void MainCommandHandler::registerDialogActions() {
  Ui_MainWindow& f = mMainWindow.getForm();
  registerAction<SelectSubsetCmd>(f.actionSelectFrames, &H::handleSelectFrames, false,
                                  EnableWhenExecutable, false);
  registerAction<ConfigureLoggersCmd>(f.actionConfigureDiagnostics, &H::handleConfigureDiagnostics,
                                      true, EnableUnmanaged, false);
  registerAction<ConfigureAnalysisCmd>(f.actionConfigureAnalysis, &H::handleConfigureAnalysis,
                                       false, EnableWhenSubjectIdle, true);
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
  for (QAction* action : {f.actionCameraMoveProperties, f.actionExtend_Clip_Length,
                          f.actionConfigureStream, f.actionAction_Timing,
                          f.actionRollingShutterProperties})
    action->setVisible(false);
}

void MainCommandHandler::closeModelessDialogs() {}

void MainCommandHandler::handleSelectFrames() {
  QAction* action = mMainWindow.getForm().actionSelectFrames;
  guarded(action->text(), [&] {
    const auto command =
        std::dynamic_pointer_cast<models::commands::SelectSubsetCmd>(findCommandOfAction(action));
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

template <class CommandClass>
void MainCommandHandler::runDialog(QAction* action, bool (*run)(CommandClass*),
                                   bool importsWritten) {
  guarded(action->text(), [&] {
    const std::shared_ptr<CommandClass> command =
        std::dynamic_pointer_cast<CommandClass>(findCommandOfAction(action));
    if (!command) return;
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
    core::exception::throwUnless(dynamic_cast<CreateConditionedClipCmd*>(command.get()) != nullptr,
                                 "handleCreateConditionedClip failed to get command from action");
    handleCreateDelete(command);
  });
}

}  // namespace marquelle::app
