#pragma once

// The base of commands that act only on the user interface: never undone, never recorded for
// undo. GUI thread only, like every command.

#include "app/framework/command.h"

namespace marquelle::app::framework {

class UiCommand : public Command {
 public:
  UiCommand() = default;

  bool canUndo() override;
  bool isUndoable() const override;
  // Always UndoFailed.
  int doUndo() override;

 protected:
  UiCommand(const UiCommand& other) = default;
};

}  // namespace marquelle::app::framework
