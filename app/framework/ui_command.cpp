/*
 * Declines undo in each of the three places where a command is asked.
 */
#include "app/framework/ui_command.h"

namespace marquelle::app::framework {

bool UiCommand::canUndo() { return false; }

bool UiCommand::isUndoable() const { return false; }

int UiCommand::doUndo() { return UndoFailed; }

}  // namespace marquelle::app::framework
