#pragma once

// Binds Qt actions to the prototype commands of the current subject and runs their clones through
// the controller. The subject follows the selection (or a tree view's context menu) and is let go
// when it goes: a node held by a tree as soon as its last owner lets it go, before any of its
// destructors runs (QObject::destroyed comes only after them), any other subject when it is
// destroyed; the handler keeps every handled action's enabled state in step with its
// command's canExecute, builds the action lists of menus and owns the Cancel action, which
// cancels the command in progress: the one it names, a cancellable running command whenever
// there is one (the newest when one ends, the subject's when its menu is built).
// Abstract: a concrete handler decides which action stands for which command kind and which
// subjects it handles. Created without a Qt parent by its owner (the main window); GUI thread only.

#include <map>
#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "app/framework/command_ptr.h"

class QAction;
class QWidget;

namespace marquelle::app::framework {
class BaseNode;
class BaseSubject;
class Command;
class Controller;
}  // namespace marquelle::app::framework

namespace marquelle::app::ui {

class CommandHandler : public QObject {
  Q_OBJECT

public:
  // Throws core::exception::Exception "failed to connect command handler signals" when a
  // connection to the controller fails.
  explicit CommandHandler(framework::Controller* controller);
  ~CommandHandler() override;

  // Makes the subject current (null for none): rebinds the subject actions and checks enablement.
  // Setting the current subject again does nothing.
  virtual void setSubject(framework::BaseSubject* subject);
  // Fills the list for a menu: Cancel first (standing for that command) while a cancellable
  // command runs on the subject, then the subject actions (all of them with includeDisabled, else
  // the enabled ones), then the extras. Without such a command the Cancel action keeps the
  // command it stands for.
  virtual void createActions(QList<QAction*>& actions, bool includeDisabled);
  // Adds the list of createActions to the widget.
  virtual void addActions(QWidget* widget, bool includeDisabled);
  // Whether this handler handles subjects of that kind (the tree views ask).
  virtual bool handlesSubject(framework::BaseSubject* subject) = 0;
  // The action that stands for the prototype, or null when the handler offers none.
  virtual QAction* findActionOfCommand(const framework::Command& command) = 0;
  // A fresh clone of the prototype bound to the action, or empty.
  virtual framework::CommandPtr findCommandOfAction(QAction* action);

  // Null once the subject has gone, even while it is still being destroyed.
  framework::BaseSubject* getSubject() const;
  QAction* getCancelAction() const { return mCancelAction; }

public slots:
  virtual void selectionChanged(framework::BaseNode* current, framework::BaseNode* previous);
  virtual void handling(const framework::CommandPtr& command);
  virtual void finished(const framework::CommandPtr& command);
  virtual void failed(const framework::CommandPtr& command, const QString& message);
  void handleCancel();
  // Runs the command bound to the sending action.
  void handle();
  virtual void checkActionEnablement();

protected:
  // Called last by createActions; nothing in the base.
  virtual void addExtraActions(QList<QAction*>& actions);
  virtual void appendAction(QList<QAction*>& actions, QAction* action);

  // Registers an action whose enabled state the handler maintains. While its command is refused
  // with a reason (Command::refusal), the action's tooltip and status tip say it; otherwise they
  // are those it had when registered.
  void addAction(QAction* action);
  void clearActions();
  void bindSubjectActions();
  // Hands the command to the controller; an empty pointer is ignored.
  void execute(const framework::CommandPtr& command);

  framework::Controller* getController() const { return mController; }

private:
  // The action's tooltip and status tip tell the reason, or are its own again without one.
  void tellRefusal(QAction* action, const QString& reason);
  // The Cancel action stands for the command: its name, enabled when it can be cancelled.
  void showCancelFor(const framework::CommandPtr& command);
  bool subjectGoing() const;
  // Drops a subject that is going, with its prototypes, before anything of it is read.
  void letGoOfGoingSubject();

  framework::Controller* mController;
  framework::BaseSubject* mSubject = nullptr;
  // The owner's entry of a node subject, when it has one: it expires before the node is torn down.
  std::weak_ptr<framework::BaseNode> mSubjectNode;
  bool mSubjectNodeHeld = false;
  QAction* mCancelAction;
  framework::CommandPtr mCurrentCommand;
  std::map<QAction*, const framework::Command*> mActionCommands;
  std::vector<QAction*> mHandledActions;
  // The tooltip of each handled action that had its own when registered (the others follow the
  // text), and its status tip.
  std::map<QAction*, QString> mOwnToolTips;
  std::map<QAction*, QString> mOwnStatusTips;
  std::vector<QAction*> mSubjectActions;
};

}  // namespace marquelle::app::ui
