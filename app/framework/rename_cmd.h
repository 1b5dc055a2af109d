#pragma once

// Renames a named subject: executing gives it the new name, undoing the old one. The subject
// belongs to its owner; the command points to it and must not outlive it. The caller sets the
// wanted name with setNewName before handing the command to the controller. GUI thread only.

#include <QString>

#include "app/framework/command.h"

namespace marquelle::app::framework {

class NamedSubject;

class RenameCmd : public Command {
 public:
  // The new name starts as the subject's current one.
  explicit RenameCmd(NamedSubject& subject);
  // Copies the state, the subject and both names.
  RenameCmd(const RenameCmd& other);

  // Executable, the subject not busy, and the new name differs from the current one.
  bool canExecute() override;
  bool canUndo() override;
  CommandPtr clone() const override;
  // "Rename <type name of the subject>".
  QString name() const override;
  BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  void setNewName(const QString& name) { mNewName = name; }
  QString getSubjectName() const;

 private:
  NamedSubject* mSubject;
  QString mNewName;
  QString mOldName;
};

}  // namespace marquelle::app::framework
