#pragma once

// An observable model object that commands act on. It keeps the prototype commands that the user
// interface offers for it (clones it owns; the user interface clones them again to run them),
// announces its changes through subjectChanged, and says whether a long operation holds it.
//
// Subjects belong to the GUI thread: their signals are emitted there and delivered directly, and
// nothing guards the prototype list. Worker threads reach a subject only through queued signals
// of the objects that run the work.

#include <functional>
#include <vector>

#include <QObject>

#include "app/framework/command_ptr.h"

namespace marquelle::app::framework {

class Command;

class BaseSubject : public QObject {
  Q_OBJECT

 public:
  // Chooses prototypes; an empty predicate throws std::bad_function_call when called.
  using CommandPredicate = std::function<bool(const Command&)>;

  BaseSubject();
  ~BaseSubject() override;

  virtual int commandCount() const;
  // The prototype at the index; throws std::logic_error "BaseSubject invalid command index" when
  // the index is outside 0 to commandCount() - 1 (the count is the virtual one).
  virtual Command& command(int index) const;
  // Appends a clone of the command; the caller's object is not kept.
  virtual void addCommand(const Command& prototype);
  // Removes the first prototype that is this very object; false when there is none.
  virtual bool removeCommand(const Command* prototype);
  // Removes every prototype the predicate accepts; the others keep their order.
  virtual void removeCommands(const CommandPredicate& predicate);
  virtual void clearCommands();
  // The first prototype the predicate accepts, or null.
  virtual Command* findCommand(const CommandPredicate& predicate) const;
  // True while a long operation holds the subject; commands then refuse to act on it.
  virtual bool isBusy() const;

  // Emit subjectChanged with this subject and false (a change) or true (an undoing).
  void notifyChanged();
  void notifyUndone();

 signals:
  void subjectChanged(const framework::BaseSubject& subject, bool undone);
  // Asks the user interface to re-evaluate which actions are enabled.
  void checkEnablement();

 public slots:
  // Emits checkEnablement, so that one subject's signal can be chained to another's.
  void propagateEnablementCheck();

 private:
  std::vector<CommandPtr> mCommands;
};

}  // namespace marquelle::app::framework
