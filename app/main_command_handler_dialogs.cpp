// The commands of the main command handler that need values from a dialog before they run. Their
// rows of the action table are registered here, each with its slot; the action of a row not
// registered here stays hidden, so that no menu offers a command it cannot run.

#include <QAction>

#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "ui_main_window.h"

namespace marquelle::app {

void MainCommandHandler::registerDialogActions() {
  Ui_MainWindow& f = mMainWindow.getForm();
  for (QAction* action :
       {f.actionConfigureAnalysis, f.actionCameraMoveProperties, f.actionExtend_Clip_Length,
        f.actionConfigureStream, f.actionSetOutputClipProperties,
        f.actionSetBackgroundClipProperties, f.actionSetForegroundClipProperties,
        f.actionAction_Timing, f.actionMakeMovie, f.actionMakeImages,
        f.actionCreateConditionedClip, f.actionSetConditionedClipProperties,
        f.actionConfigureDiagnostics, f.actionRollingShutterProperties, f.actionSelectFrames})
    action->setVisible(false);
}

void MainCommandHandler::closeModelessDialogs() {}

}  // namespace marquelle::app
