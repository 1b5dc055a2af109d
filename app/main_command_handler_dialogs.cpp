// The commands of the main command handler that need values from a dialog before they run. Their
// rows of the action table are registered here, each with its slot; the action of a row not
// registered here stays hidden, so that no menu offers a command it cannot run.

#include <memory>

#include <QAction>

#include "app/handlers/loggers_config_dialog.h"
#include "app/handlers/select_frames_dialog.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "core/exception/exception.h"
#include "ui_main_window.h"

namespace marquelle::app {

void MainCommandHandler::registerDialogActions() {
  using namespace models::commands;
  using H = MainCommandHandler;
  Ui_MainWindow& f = mMainWindow.getForm();
  registerAction<SelectSubsetCmd>(f.actionSelectFrames, &H::handleSelectFrames, false,
                                  EnableWhenExecutable, false);
  registerAction<ConfigureLoggersCmd>(f.actionConfigureDiagnostics, &H::handleConfigureDiagnostics,
                                      true, EnableUnmanaged, false);
  for (QAction* action :
       {f.actionConfigureAnalysis, f.actionCameraMoveProperties, f.actionExtend_Clip_Length,
        f.actionConfigureStream, f.actionSetOutputClipProperties,
        f.actionSetBackgroundClipProperties, f.actionSetForegroundClipProperties,
        f.actionAction_Timing, f.actionMakeMovie, f.actionMakeImages,
        f.actionCreateConditionedClip, f.actionSetConditionedClipProperties,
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

}  // namespace marquelle::app
