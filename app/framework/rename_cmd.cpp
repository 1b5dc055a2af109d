/*
 * Executing notes the subject's current name before setting the new one; undoing sets the noted
 * name back.
 */
#include "app/framework/rename_cmd.h"

#include "app/framework/named_subject.h"

namespace marquelle::app::framework {

RenameCmd::RenameCmd(NamedSubject& subject) : mSubject(&subject), mNewName(subject.name()) {}

RenameCmd::RenameCmd(const RenameCmd& other)
    : Command(other), mSubject(other.mSubject), mNewName(other.mNewName), mOldName(other.mOldName) {}

bool RenameCmd::canExecute() {
  return isExecutable() && !mSubject->isBusy() && mSubject->name() != mNewName;
}

bool RenameCmd::canUndo() { return isExecuted() && !mSubject->isBusy(); }

CommandPtr RenameCmd::clone() const { return std::make_shared<RenameCmd>(*this); }

QString RenameCmd::name() const { return QObject::tr("Rename %1").arg(mSubject->typeName()); }

BaseSubject* RenameCmd::subject() const { return mSubject; }

int RenameCmd::doExecute() {
  // Read at each execution, so that undoing a redo restores the name held just before that redo.
  mOldName = mSubject->name();
  mSubject->setName(mNewName);
  return Executed;
}

int RenameCmd::doUndo() {
  // Empty until doExecute has run, which is why canUndo asks for an executed command.
  mSubject->setName(mOldName);
  return Undone;
}

QString RenameCmd::getSubjectName() const { return mSubject->name(); }

}  // namespace marquelle::app::framework
