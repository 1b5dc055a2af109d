/*
 * Turns the numbered records of a worker into state changes of a command, which stays Executing
 * until a record ends it.
 */
#include "app/models/commands/worker_command.h"

namespace marquelle::app::models::commands {

bool WorkerCommand::isUndoable() const { return false; }

bool WorkerCommand::canUndo() { return false; }

int WorkerCommand::doUndo() { return UndoFailed; }

int WorkerCommand::beginWork() {
  reportProgress(0);
  return Executing;
}

void WorkerCommand::handleWorkerRecord(int recordState, int percent, const QString& error) {
  const int state = getState();
  // Once an end has been set, this guard drops any later record, so a command cannot end twice.
  if (state != Executing && state != Cancelling) return;
  switch (recordState) {
    case kRunning:
      // Progress that arrives during a cancel is dropped.
      if (state == Executing) reportProgress(percent);
      break;
    case kComplete:
      setStateAndNotify(Executed, false);
      break;
    case kFailed:
      fail(error);
      break;
    case kStopped:
      if (state == Cancelling) setStateAndNotify(Cancelled, false);
      break;
    default:
      break;
  }
}

}  // namespace marquelle::app::models::commands
