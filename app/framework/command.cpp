#include "app/framework/command.h"

#include <QPointer>

#include "app/framework/base_subject.h"

namespace marquelle::app::framework {

Command::Command() = default;

Command::Command(const Command& other) : QObject(), mState(other.mState) {}

Command::~Command() = default;

bool Command::isCancellable() { return false; }

bool Command::isUndoable() const { return true; }

QString Command::name() const { return QObject::tr("unnamed"); }

QString Command::progressText() const { return name(); }

int Command::doCancel() { return mState; }

bool Command::isExecutable() const {
  return mState == Ready || mState == Undone || mState == Cancelled;
}

int Command::setState(int state) {
  mState = state;
  // A slot may release the last owner of the command (the controller's list of finished
  // commands moves on when a slot runs another command).
  const QPointer<Command> alive(this);
  emit finished(this);
  if (!alive) return state;
  BaseSubject* changed = subject();
  if (changed != nullptr && isUndoable()) {
    if (state == Executed) {
      changed->notifyChanged();
    } else if (state == Undone) {
      changed->notifyUndone();
    }
  }
  return state;
}

void Command::setStateAndNotify(int state, bool notify) {
  const QPointer<Command> alive(this);
  setState(state);
  if (!alive || !notify) return;
  if (BaseSubject* changed = subject()) changed->notifyChanged();
}

void Command::fail(const QString& message) {
  emit failed(this, message);
  setState(ExecuteFailed);
}

void Command::reportProgress(int progress) { emit progressed(this, progress); }

}  // namespace marquelle::app::framework
