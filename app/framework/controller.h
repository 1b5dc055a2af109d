#pragma once

// Runs every command of the application: asks whether it may run, records undoable commands in
// an undo list of bounded depth, moves them between the undo and redo lists, keeps the commands
// that are still running (long commands that finish later), relays their progress and failures,
// cancels them on request, and turns every exception a command throws into errorOccured.
//
// The main window owns the one controller and publishes it through setInstance for model code
// that runs commands by itself. GUI thread only: commands' signals reach the controller's slots
// directly, so a short command has finished, and finished has been emitted, before execute
// returns. No locks.

#include <deque>
#include <exception>
#include <set>
#include <vector>

#include <QObject>
#include <QString>

#include "app/framework/command.h"
#include "app/framework/command_ptr.h"

namespace marquelle::app::framework {

class BaseSubject;

class Controller : public QObject {
  Q_OBJECT

 public:
  enum Action { Execute = 0, Undo = 1, Cancel = 2 };

  explicit Controller(int undoLimit);
  ~Controller() override;

  // The application's controller, or null before the main window made it and after it went.
  static Controller* instance();
  static void setInstance(Controller* controller);

  // Runs the command; never throws. A command that cannot execute is refused with "Can't execute
  // command" (and becomes ExecuteFailed); a command that is still running is refused and left as
  // it is. An undoable one goes on the undo list, dropping the oldest past the limit, and empties
  // the redo list.
  void execute(const CommandPtr& command);
  // Asks a running, cancellable command to stop; otherwise does nothing.
  void cancel(const CommandPtr& command);
  // The command is cancellable and running. An exception becomes errorOccured and false.
  bool isCancellable(const CommandPtr& command);
  // The command's canExecute; an exception becomes errorOccured and false. Views and dialogs
  // enable their buttons with it.
  bool checkCanExecute(const CommandPtr& command);
  // No undo is running, the newest undoable command is Executed or Cancelled and its canUndo
  // agrees. An undo that is cancelled puts the command back on the undo list.
  bool canUndo();
  // The newest undone command is Undone and its canExecute agrees.
  bool canRedo();
  // The command undo (redo) would act on, or empty.
  CommandPtr getUndoCommand();
  CommandPtr getRedoCommand();
  // The first running command whose subject is the given one, or empty.
  CommandPtr findRunningForSubject(const BaseSubject* subject) const;
  std::vector<CommandPtr> getRunningCommands() const { return mRunning; }
  // The running entry of the command; throws std::invalid_argument "non existant command" (with
  // the throw location) when it is not running.
  CommandPtr find(const Command* command) const;
  // Moves the running entry of the command into `removed`; throws as find.
  void findAndRemove(const Command& command, CommandPtr& removed);
  // A new limit applies from the next execute on and does not shorten the list.
  void setUndoLimit(int limit) { mUndoLimit = limit; }
  int getUndoLimit() const { return mUndoLimit; }
  bool isIdle() const { return mRunning.empty(); }
  // Asks the undo and redo commands again and announces what changed (canUndo, canRedo, the
  // names). The controller does so after each of its own operations; whoever changes what a
  // command's canUndo or canExecute depends on outside them (a dialog marking its node busy) calls
  // it too, so that Edit > Undo and Redo follow.
  void updateUndoRedoState();

 signals:
  // A command's run ended (any state but Executing, Undoing and Cancelling).
  void finished(const framework::CommandPtr& command);
  // A command reported Executing, Undoing or Cancelling.
  void handling(const framework::CommandPtr& command);
  void progressed(const framework::CommandPtr& command, int progress);
  // A running command failed with the message; its run ends right after.
  void failed(const framework::CommandPtr& command, QString message);
  // Emitted only when the value changes.
  void canUndo(bool possible);
  void canRedo(bool possible);
  // An operation failed; the command concerned, or empty.
  void errorOccured(const framework::CommandPtr& command, QString message);
  // Emitted on every update, changed or not; empty when there is nothing to undo (redo).
  void undoName(QString name);
  void redoName(QString name);

 public slots:
  void undo();
  void redo();
  void handleFinished(framework::Command* command);
  void handleProgressed(framework::Command* command, int progress);
  void handleFailedCommand(framework::Command* command, QString message);

 private:
  // The failure state that guarded does not set.
  static constexpr int kNoFailureState = -1;

  void run(const CommandPtr& command, Action action);
  bool isRunning(const CommandPtr& command) const;
  // Runs the operation; an exception sets the failure state on the command (when there is one and
  // the state is not kNoFailureState) and becomes errorOccured.
  template <class Operation>
  void guarded(const CommandPtr& command, int failureState, Operation operation);
  // Inside a catch block: the text of the exception being handled.
  static QString currentErrorMessage();

  std::deque<CommandPtr> mUndoList;
  std::deque<CommandPtr> mRedoList;
  std::vector<CommandPtr> mRunning;
  // The running commands whose run is an undo.
  std::set<const Command*> mUndoing;
  CommandPtr mLastFinished;
  int mUndoLimit;
  bool mCanUndo = false;
  bool mCanRedo = false;
};

}  // namespace marquelle::app::framework
