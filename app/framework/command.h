#pragma once

// The base of every command of the application: a Qt object with an integer state, the
// operations the controller calls, and the signals through which a command reports progress,
// failure and every change of its state.
//
// Commands are owned through CommandPtr (the subjects' prototypes, the controller's lists) and
// live in the GUI thread: their state changes, progress reports and failures happen there. Long
// commands receive their workers' reports through queued connections and relay them from the
// GUI thread. Only the controller calls doExecute, doUndo and doCancel and applies their result
// with setState.

#include <cstdint>

#include <QObject>
#include <QString>

#include "app/framework/command_ptr.h"

namespace marquelle::app::framework {

class BaseSubject;

class Command : public QObject {
  Q_OBJECT

 public:
  enum State {
    Ready = 0,
    Executing = 1,  // a long command works after doExecute returned
    Executed = 2,
    ExecuteFailed = 3,
    Undoing = 4,  // a long undo works
    Undone = 5,
    UndoFailed = 6,
    Cancelling = 7,
    Cancelled = 8,
  };

  // Which command run a subject's change notice belongs to (Notice).
  struct Notice {
    std::uint64_t serial = 0;  // the command's serial; 0 outside a command's setState
    std::uint64_t call = 0;    // one number per setState or setStateAndNotify call; 0 outside
  };

  Command();
  ~Command() override;

  // May the command run now.
  virtual bool canExecute() = 0;
  // May the executed command be undone now.
  virtual bool canUndo() = 0;
  // May the running command be cancelled; false unless a long command says otherwise.
  virtual bool isCancellable();
  // A new, independent copy with the same parameters.
  virtual CommandPtr clone() const = 0;
  // Whether the controller records the command for undo; true by default.
  virtual bool isUndoable() const;
  // The user-visible name: the text of the command's action and of the undo and redo entries.
  virtual QString name() const;
  // The text shown while the command runs; its name by default.
  virtual QString progressText() const;
  // Why the command cannot run now, in the user's words, for the tooltip and status bar of its
  // refused action; asked only when canExecute is false. Empty (the default) when no reason is
  // worth telling.
  virtual QString refusal();
  // The subject the command acts on, or null.
  virtual BaseSubject* subject() const = 0;
  // Performs the command and returns the new state: Executed, or Executing for a long command.
  virtual int doExecute() = 0;
  // Asks a running command to stop and returns the new state; by default the current state.
  virtual int doCancel();
  // Reverts the command and returns the new state: Undone, or Undoing for a long undo.
  virtual int doUndo() = 0;

  int getState() const { return mState; }
  // Unique in the process: every command object, a clone too, has its own.
  std::uint64_t getSerial() const { return mSerial; }
  // While setState or setStateAndNotify emits (finished and the subject's notices), the running
  // call's serial and call number, so that whoever counts a subject's changes can tell a redo
  // of the command from a new change, and the two notices of one setStateAndNotify from two
  // changes; zeros otherwise. Calls nest: a command run from a slot publishes its own until its
  // call returns.
  static Notice currentNotice();
  // Ready, Undone or Cancelled.
  bool isExecutable() const;
  bool isExecuted() const { return mState == Executed; }

  // Stores the state and emits finished, also when the value does not change; then, for an
  // undoable command with a subject, Executed makes the subject announce a change and Undone an
  // undoing. Returns the state.
  int setState(int state);
  // setState, then, when notify is set and there is a subject, one more change announcement of
  // the subject, undoable command or not. Long commands finish through it.
  void setStateAndNotify(int state, bool notify);
  // Emits failed with the message, then sets ExecuteFailed.
  void fail(const QString& message);
  void reportProgress(int progress);

 signals:
  void finished(framework::Command* command);
  void progressed(framework::Command* command, int progress);
  void failed(framework::Command* command, QString message);

 protected:
  // For the subclasses' copy constructors, on which clone is built: a new Qt object without
  // parent, in the state of the original (prototypes are always Ready).
  Command(const Command& other);

 private:
  int applyState(int state);

  int mState = Ready;
  std::uint64_t mSerial;
};

}  // namespace marquelle::app::framework
