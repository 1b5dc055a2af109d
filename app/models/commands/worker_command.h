#pragma once

// WorkerCommand: the base of the long commands whose node runs the work on worker threads and
// reports it in progress records (the render, write and conditioned-clip commands): it starts
// the run with a first progress of 0 and turns each record into the command's progress or its
// one end. The analyse commands are not among them (their node sets their end itself), nor the
// validation command (its records are of their own kind).
//
// A record acts by the command's state and the record's state (2 running, 4 stopped, 5 complete,
// 6 failed), and every other combination is ignored:
//   Executing,  running:   progressed with the record's percentage
//   Executing,  complete:  Executed
//   Executing,  failed:    fail with the record's text (ExecuteFailed)
//   Cancelling, stopped:   Cancelled
//   Cancelling, complete:  Executed, and Cancelling, failed: fail with the text. A worker may end
//                          before it sees the stop; ignoring that end would leave the command
//                          Cancelling for ever, since no stopped record follows it.
//
// GUI thread only: the subclasses connect their node's progress signal to their slot with a
// queued connection and hand each record to handleWorkerRecord there.

#include <QString>

#include "app/framework/command.h"

namespace marquelle::app::models::commands {

class WorkerCommand : public framework::Command {
 public:
  // The states of the workers' records.
  static constexpr int kRunning = 2;
  static constexpr int kStopped = 4;
  static constexpr int kComplete = 5;
  static constexpr int kFailed = 6;

  // Never recorded for undo.
  bool isUndoable() const override;
  bool canUndo() override;
  int doUndo() override;

 protected:
  WorkerCommand() = default;
  WorkerCommand(const WorkerCommand& other) : Command(other) {}

  // For doExecute once the node's work has started: the first progress (0), and Executing.
  int beginWork();
  // Applies the record by the table above; the percentage counts only for a running record, the
  // text only for a failed one.
  void handleWorkerRecord(int recordState, int percent, const QString& error);
};

}  // namespace marquelle::app::models::commands
