/*
 * Connects the actions of menus and windows with the commands of one current subject. setSubject
 * maps each command prototype of the subject to an action; a triggered action then clones its
 * prototype and gives the clone to the controller. The controller's signals come back to keep one
 * Cancel action on a running command and to refresh which actions are enabled. The prototypes
 * belong to the subject, so the bindings must be dropped before it goes.
 */
#include "app/ui/command_handler.h"

#include <QAction>
#include <QWidget>

#include "app/framework/base_node.h"
#include "app/framework/base_subject.h"
#include "app/framework/command.h"
#include "app/framework/controller.h"
#include "core/exception/exception.h"

namespace marquelle::app::ui {

using framework::CommandPtr;

CommandHandler::CommandHandler(framework::Controller* controller)
    : mController(controller), mCancelAction(new QAction(QObject::tr("Cancel"), this)) {
  // The chain stops at the first connection that fails, and the constructor then throws.
  const bool connected =
      connect(mCancelAction, &QAction::triggered, this, &CommandHandler::handleCancel) &&
      connect(mController, &framework::Controller::handling, this, &CommandHandler::handling) &&
      connect(mController, &framework::Controller::finished, this, &CommandHandler::finished) &&
      connect(mController, &framework::Controller::failed, this, &CommandHandler::failed);
  core::exception::throwUnless(connected, "failed to connect command handler signals");
}

CommandHandler::~CommandHandler() = default;

void CommandHandler::setSubject(framework::BaseSubject* subject) {
  // Comes before the comparison, so that a subject already being destroyed is not taken for an
  // unchanged one and its prototypes are not kept.
  letGoOfGoingSubject();
  if (subject == mSubject) return;
  if (mSubject) disconnect(mSubject, nullptr, this, nullptr);
  clearActions();
  mSubject = subject;
  mSubjectNode.reset();
  mSubjectNodeHeld = false;
  if (mSubject) {
    if (auto* node = dynamic_cast<framework::BaseNode*>(mSubject)) {
      mSubjectNode = node->getSharedPtr();
      // Remembers whether a shared pointer held the node at all. Without the flag, a node that
      // never had such an owner would look expired and be dropped at once.
      mSubjectNodeHeld = !mSubjectNode.expired();
    }
    const bool connected =
        connect(mSubject, &framework::BaseSubject::checkEnablement, this,
                &CommandHandler::checkActionEnablement) &&
        // A subject chosen by a context menu may go while it is current (its removal dropped from
        // the history): its prototypes go with it.
        connect(mSubject, &QObject::destroyed, this, [this](QObject* gone) {
          // Ignores a subject that has been replaced in the meantime.
          if (gone != mSubject) return;
          mSubject = nullptr;
          mSubjectNode.reset();
          mSubjectNodeHeld = false;
          clearActions();
          checkActionEnablement();
        });
    core::exception::throwUnless(connected, "failed to connect subject checkEnablement signal");
  }
  bindSubjectActions();
  checkActionEnablement();
}

framework::BaseSubject* CommandHandler::getSubject() const {
  return subjectGoing() ? nullptr : mSubject;
}

// The weak pointer expires when the last owner lets go, before the node's destructors run. The
// subject is thus known to be going earlier than its destroyed signal tells.
bool CommandHandler::subjectGoing() const { return mSubjectNodeHeld && mSubjectNode.expired(); }

void CommandHandler::letGoOfGoingSubject() {
  if (!mSubject || !subjectGoing()) return;
  // Its QObject part still stands while its destructors run, so its connections can be cut.
  disconnect(mSubject, nullptr, this, nullptr);
  mSubject = nullptr;
  mSubjectNode.reset();
  mSubjectNodeHeld = false;
  clearActions();
}

// The map holds plain pointers to prototypes inside the subject, so it must be emptied whenever
// the subject changes or goes.
void CommandHandler::clearActions() {
  mActionCommands.clear();
  mSubjectActions.clear();
}

void CommandHandler::bindSubjectActions() {
  if (!mSubject) return;
  for (int i = 0; i < mSubject->commandCount(); ++i) {
    const framework::Command& prototype = mSubject->command(i);
    QAction* action = findActionOfCommand(prototype);
    // A command without an action of its own is left out and gets no menu entry here.
    if (!action) continue;
    action->setText(prototype.name());
    mActionCommands[action] = &prototype;
    mSubjectActions.push_back(action);
  }
}

// Has to see the action before any refusal is shown on it, as the tips stored here are what
// tellRefusal later restores. For the text "&Open..." the derived tooltip is "Open", and only a
// different one is kept as the action's own.
void CommandHandler::addAction(QAction* action) {
  mHandledActions.push_back(action);
  // QAction answers its text, less ellipsis and ampersands, for a tooltip it was never given.
  const QString fromText =
      QString(action->text()).remove(QLatin1String("...")).remove(QLatin1Char('&')).trimmed();
  if (action->toolTip() != fromText) mOwnToolTips[action] = action->toolTip();
  mOwnStatusTips[action] = action->statusTip();
}

void CommandHandler::tellRefusal(QAction* action, const QString& reason) {
  if (reason.isEmpty()) {
    const auto own = mOwnToolTips.find(action);
    // An empty tooltip lets QAction derive it from its text again, so it follows a later change of
    // the text.
    action->setToolTip(own != mOwnToolTips.end() ? own->second : QString());
    action->setStatusTip(mOwnStatusTips[action]);
    return;
  }
  action->setToolTip(reason);
  action->setStatusTip(reason);
}

void CommandHandler::execute(const CommandPtr& command) {
  if (command) mController->execute(command);
}

CommandPtr CommandHandler::findCommandOfAction(QAction* action) {
  letGoOfGoingSubject();
  const auto found = mActionCommands.find(action);
  if (found == mActionCommands.end()) return {};
  // Each call gives a fresh copy, so running a command does not touch the prototype.
  return found->second->clone();
}

void CommandHandler::handle() {
  // Works only as a slot of an action's signal. Called directly, or for an action without a
  // command, it does nothing.
  if (auto* action = qobject_cast<QAction*>(sender())) execute(findCommandOfAction(action));
}

void CommandHandler::handleCancel() {
  if (mCurrentCommand) mController->cancel(mCurrentCommand);
}

void CommandHandler::selectionChanged(framework::BaseNode* current, framework::BaseNode*) {
  setSubject(current);
}

void CommandHandler::failed(const CommandPtr&, const QString&) {}

// Asks a fresh copy of each command whether it can run. An action without a command is disabled
// and gets its own tips back; one that refuses shows the reason as its tips.
void CommandHandler::checkActionEnablement() {
  letGoOfGoingSubject();
  for (QAction* action : mHandledActions) {
    const CommandPtr command = findCommandOfAction(action);
    if (!command) {
      action->setEnabled(false);
      tellRefusal(action, {});
      continue;
    }
    const bool executable = command->canExecute();
    // Only shows an action, never hides one: an action that cannot run keeps its visibility.
    if (executable && !action->isVisible()) action->setVisible(true);
    action->setEnabled(executable);
    tellRefusal(action, executable ? QString() : command->refusal());
  }
}

// Fills the list in a fixed order: Cancel if this subject has a cancellable command running, then
// the subject's actions in the order of its commands, then any extras.
void CommandHandler::createActions(QList<QAction*>& actions, bool includeDisabled) {
  actions.clear();
  letGoOfGoingSubject();
  if (mSubject) {
    // Another subject's menu leaves the Cancel action with the command it stands for.
    const CommandPtr running = mController->findRunningForSubject(mSubject);
    if (running && mController->isCancellable(running)) {
      showCancelFor(running);
      actions.append(mCancelAction);
    }
    for (QAction* action : mSubjectActions)
      if (includeDisabled || action->isEnabled()) appendAction(actions, action);
  }
  addExtraActions(actions);
}

void CommandHandler::addActions(QWidget* widget, bool includeDisabled) {
  QList<QAction*> actions;
  createActions(actions, includeDisabled);
  widget->addActions(actions);
}

void CommandHandler::addExtraActions(QList<QAction*>&) {}

void CommandHandler::appendAction(QList<QAction*>& actions, QAction* action) {
  actions.append(action);
}

void CommandHandler::showCancelFor(const CommandPtr& command) {
  mCurrentCommand = command;
  // Enabled according to the command itself, so a running command that cannot be cancelled still
  // names the action but leaves it grey.
  mCancelAction->setEnabled(command->isCancellable());
  mCancelAction->setText(QObject::tr("Cancel ") + command->name());
}

void CommandHandler::handling(const CommandPtr& command) {
  // A command that cannot be cancelled does not take the action from one that can and still runs.
  if (command->isCancellable() || !mController->isCancellable(mCurrentCommand))
    showCancelFor(command);
  checkActionEnablement();
}

void CommandHandler::finished(const CommandPtr& command) {
  // The end of another command leaves Cancel alone while the current one can still be cancelled.
  if (command == mCurrentCommand || !mController->isCancellable(mCurrentCommand)) {
    // The action passes to a cancellable command that still runs, if any.
    CommandPtr next;
    // With several candidates the last in the controller's list wins: of A and B, both
    // cancellable, B gets the action.
    for (const CommandPtr& running : mController->getRunningCommands())
      if (mController->isCancellable(running)) next = running;
    if (next) {
      showCancelFor(next);
    } else {
      mCurrentCommand.reset();
      mCancelAction->setEnabled(false);
      mCancelAction->setText(QObject::tr("Cancel"));
    }
  }
  // Runs for each finished command, as its end may change what the subject's other commands can
  // do.
  checkActionEnablement();
}

}  // namespace marquelle::app::ui
