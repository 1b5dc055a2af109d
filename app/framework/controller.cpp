#include "app/framework/controller.h"

#include <algorithm>
#include <stdexcept>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/throw_exception.hpp>

#include "core/diagnostics/level.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

namespace {

Controller* theController = nullptr;

void logDetails(const boost::exception& e) {
  static core::diagnostics::Logger* const logger =
      core::diagnostics::getLogger("app.framework.controller");
  if (core::diagnostics::isEnabled() && logger->isActive(core::diagnostics::level::Info)) {
    logger->beginReport(core::diagnostics::level::Info)
        << "command error: " << boost::diagnostic_information(e);
    logger->endReport();
  }
}

}  // namespace

Controller::Controller(int undoLimit) : mUndoLimit(undoLimit) {}

Controller::~Controller() {
  // Whoever asks for the process's controller after this one is gone must hear there is none,
  // not be handed a destroyed object.
  if (theController == this) theController = nullptr;
  for (const auto& command : mRunning) QObject::disconnect(command.get(), nullptr, this, nullptr);
}

Controller* Controller::instance() { return theController; }

void Controller::setInstance(Controller* controller) { theController = controller; }

QString Controller::currentErrorMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    // The user reads the message; where it was thrown (file, line, function, type) is for the
    // log.
    if (const auto* located = dynamic_cast<const boost::exception*>(&e)) logDetails(*located);
    return QString::fromUtf8(e.what());
  } catch (const boost::exception& e) {
    logDetails(e);
    return QObject::tr("Unknown error");
  } catch (...) {
    return QObject::tr("Unknown error");
  }
}

template <class Operation>
void Controller::guarded(const CommandPtr& command, int failureState, Operation operation) {
  QString message;
  try {
    operation();
    return;
  } catch (...) {
    message = currentErrorMessage();
  }
  // Setting the state may end the run in handleFinished, which can throw in its turn (a command
  // that ended twice); the first error is the one reported, so the run's end must not escape.
  try {
    if (command && failureState != kNoFailureState) command->setState(failureState);
  } catch (...) {
  }
  emit errorOccured(command, message);
}

bool Controller::isRunning(const CommandPtr& command) const {
  return std::find(mRunning.begin(), mRunning.end(), command) != mRunning.end();
}

void Controller::execute(const CommandPtr& command) {
  // A command still running is refused without touching it: a failure state would end the run
  // it is in and wipe both lists.
  const bool running = isRunning(command);
  guarded(command, running ? kNoFailureState : Command::ExecuteFailed, [&] {
    if (running || !checkCanExecute(command)) {
      BOOST_THROW_EXCEPTION(std::invalid_argument("Can't execute command"));
    }
    if (command->isUndoable()) {
      mUndoList.push_back(command);
      if (mUndoList.size() > static_cast<unsigned int>(mUndoLimit)) mUndoList.pop_front();
      while (!mRedoList.empty()) mRedoList.pop_back();
    }
    run(command, Execute);
  });
}

void Controller::undo() {
  if (!canUndo()) {
    emit errorOccured(CommandPtr(), "Can't undo");
    return;
  }
  const CommandPtr command = mUndoList.back();
  mUndoList.pop_back();
  mRedoList.push_back(command);
  guarded(command, Command::UndoFailed, [&] { run(command, Undo); });
}

void Controller::redo() {
  if (!canRedo()) {
    emit errorOccured(CommandPtr(), "Can't redo");
    return;
  }
  const CommandPtr command = mRedoList.back();
  mRedoList.pop_back();
  mUndoList.push_back(command);
  guarded(command, Command::ExecuteFailed, [&] { run(command, Execute); });
}

void Controller::cancel(const CommandPtr& command) {
  guarded(command, Command::Executing, [&] {
    if (isCancellable(command)) run(command, Cancel);
  });
}

bool Controller::isCancellable(const CommandPtr& command) {
  if (!command) return false;
  try {
    if (!command->isCancellable()) return false;
  } catch (...) {
    emit errorOccured(command, currentErrorMessage());
    return false;
  }
  return isRunning(command);
}

bool Controller::checkCanExecute(const CommandPtr& command) {
  if (!command) return false;
  try {
    return command->canExecute();
  } catch (...) {
    emit errorOccured(command, currentErrorMessage());
    return false;
  }
}

bool Controller::canUndo() {
  // One undo at a time: while a long undo runs, the command before it stays where it is.
  if (mUndoList.empty() || !mUndoing.empty()) return false;
  const CommandPtr& newest = mUndoList.back();
  const int state = newest->getState();
  try {
    const bool agrees = newest->canUndo();
    return (state == Command::Executed || state == Command::Cancelled) && agrees;
  } catch (...) {
    emit errorOccured(newest, currentErrorMessage());
    return false;
  }
}

bool Controller::canRedo() {
  if (mRedoList.empty()) return false;
  const CommandPtr& newest = mRedoList.back();
  const int state = newest->getState();
  try {
    const bool agrees = newest->canExecute();
    return state == Command::Undone && agrees;
  } catch (...) {
    emit errorOccured(newest, currentErrorMessage());
    return false;
  }
}

CommandPtr Controller::getUndoCommand() { return canUndo() ? mUndoList.back() : CommandPtr(); }

CommandPtr Controller::getRedoCommand() { return canRedo() ? mRedoList.back() : CommandPtr(); }

CommandPtr Controller::findRunningForSubject(const BaseSubject* subject) const {
  for (const auto& command : mRunning) {
    if (command->subject() == subject) return command;
  }
  return CommandPtr();
}

CommandPtr Controller::find(const Command* command) const {
  for (const auto& running : mRunning) {
    if (running.get() == command) return running;
  }
  BOOST_THROW_EXCEPTION(std::invalid_argument("non existant command"));
}

void Controller::findAndRemove(const Command& command, CommandPtr& removed) {
  const auto found = std::find_if(mRunning.begin(), mRunning.end(),
                                  [&command](const CommandPtr& c) { return c.get() == &command; });
  if (found == mRunning.end()) BOOST_THROW_EXCEPTION(std::invalid_argument("non existant command"));
  removed = *found;
  mRunning.erase(found);
}

void Controller::run(const CommandPtr& command, Action action) {
  updateUndoRedoState();
  Command* c = command.get();
  QObject::disconnect(c, nullptr, this, nullptr);
  const bool connected =
      connect(c, &Command::finished, this, &Controller::handleFinished) &&
      connect(c, &Command::progressed, this, &Controller::handleProgressed) &&
      connect(c, &Command::failed, this, &Controller::handleFailedCommand);
  if (!connected) throw core::exception::Exception("failed to connect command signals");
  if (action == Cancel) {
    c->setState(c->doCancel());
    return;
  }
  mRunning.push_back(command);
  if (action == Undo) mUndoing.insert(c);
  c->setState(action == Execute ? c->doExecute() : c->doUndo());
}

void Controller::handleFinished(Command* command) {
  const int state = command->getState();
  if (state == Command::Executing || state == Command::Cancelling || state == Command::Undoing) {
    emit handling(find(command));
  } else {
    QObject::disconnect(command, nullptr, this, nullptr);
    findAndRemove(*command, mLastFinished);
    // An undo that was cancelled leaves the command as it was before the undo: executed, and
    // undoable again.
    if (mUndoing.erase(command) != 0 && state == Command::Cancelled) {
      const auto redo = std::find(mRedoList.begin(), mRedoList.end(), mLastFinished);
      if (redo != mRedoList.end()) {
        mRedoList.erase(redo);
        mUndoList.push_back(mLastFinished);
      }
    }
    if (state == Command::ExecuteFailed || state == Command::UndoFailed) {
      mUndoList.clear();
      mRedoList.clear();
    }
    // A copy, so that a slot that runs another command (which replaces mLastFinished) neither
    // shows the later slots that command nor frees this one while the signal is delivered.
    const CommandPtr ended = mLastFinished;
    emit finished(ended);
  }
  updateUndoRedoState();
}

void Controller::handleProgressed(Command* command, int progress) {
  emit progressed(find(command), progress);
}

void Controller::handleFailedCommand(Command* command, QString message) {
  emit failed(find(command), message);
}

void Controller::updateUndoRedoState() {
  const bool undoPossible = canUndo();
  const bool redoPossible = canRedo();
  if (undoPossible != mCanUndo) {
    mCanUndo = undoPossible;
    emit canUndo(undoPossible);
  }
  if (redoPossible != mCanRedo) {
    mCanRedo = redoPossible;
    emit canRedo(redoPossible);
  }
  // The answers computed above pick the commands, so that each command is asked once.
  emit undoName(undoPossible ? mUndoList.back()->name() : QString(""));
  emit redoName(redoPossible ? mRedoList.back()->name() : QString(""));
}

}  // namespace marquelle::app::framework
