#include "app/framework/command.h"

#include <QPointer>

#include "app/framework/base_subject.h"

namespace marquelle::app::framework {

namespace {

// Commands live in the GUI thread (command.h), so these need no lock.
std::uint64_t lastSerial = 0;
std::uint64_t lastCall = 0;
Command::Notice published;

// Publishes a call of the command for as long as it emits, then what was published before.
class Publishing {
 public:
  explicit Publishing(std::uint64_t serial) : mPrevious(published) {
    published = Command::Notice{serial, ++lastCall};
  }
  ~Publishing() { published = mPrevious; }
  Publishing(const Publishing&) = delete;
  Publishing& operator=(const Publishing&) = delete;

 private:
  Command::Notice mPrevious;
};

}  // namespace

Command::Command() : mSerial(++lastSerial) {}

Command::Command(const Command& other) : QObject(), mState(other.mState), mSerial(++lastSerial) {}

Command::Notice Command::currentNotice() { return published; }

Command::~Command() = default;

bool Command::isCancellable() { return false; }

bool Command::isUndoable() const { return true; }

QString Command::name() const { return QObject::tr("unnamed"); }

QString Command::progressText() const { return name(); }

QString Command::refusal() { return {}; }

int Command::doCancel() { return mState; }

bool Command::isExecutable() const {
  return mState == Ready || mState == Undone || mState == Cancelled;
}

int Command::setState(int state) {
  const Publishing publishing(mSerial);
  return applyState(state);
}

int Command::applyState(int state) {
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
  const Publishing publishing(mSerial);
  const QPointer<Command> alive(this);
  applyState(state);
  if (!alive || !notify) return;
  if (BaseSubject* changed = subject()) changed->notifyChanged();
}

void Command::fail(const QString& message) {
  emit failed(this, message);
  setState(ExecuteFailed);
}

void Command::reportProgress(int progress) { emit progressed(this, progress); }

}  // namespace marquelle::app::framework
