/*
 * A rename is made by cloning the subject's prototype or directly, then run by hand or through a
 * Controller. doExecute and doUndo return the new state without storing it, so the tests that run
 * a command by hand call setState themselves. A subject with a switchable busy flag serves the
 * checks of when executing and undoing are refused.
 */
#include "app/framework/rename_cmd.h"

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/named_subject.h"
#include "testing/signal_log.h"

namespace {

using marquelle::app::framework::BaseSubject;
using marquelle::app::framework::Command;
using marquelle::app::framework::Controller;
using marquelle::app::framework::NamedSubject;
using marquelle::app::framework::RenameCmd;

class Busy : public NamedSubject {
 public:
  using NamedSubject::NamedSubject;
  bool isBusy() const override { return busy; }
  bool busy = false;
};

std::shared_ptr<RenameCmd> renameTo(NamedSubject& subject, const QString& name) {
  // Relies on the rename prototype being the subject's first command: static_pointer_cast checks
  // nothing, and using another type through it would be undefined behaviour.
  auto command = std::static_pointer_cast<RenameCmd>(subject.command(0).clone());
  command->setNewName(name);
  return command;
}

TEST(RenameCmd, RenamesUndoesAndRedoesThroughTheController) {
  NamedSubject subject("Shot", "first");
  Controller controller(10);
  marquelle::testing::SignalLog log;
  log.watch(&subject, &BaseSubject::subjectChanged, "changed",
            [&subject](const BaseSubject&, bool undone) {
              // The name is read while the signal is delivered, so the log proves that it had
              // already changed by then.
              return subject.name() + "," + marquelle::testing::describeArgument(undone);
            });
  const auto rename = renameTo(subject, "second");
  EXPECT_EQ(QString("Rename Shot"), rename->name());
  EXPECT_EQ(QString("first"), rename->getSubjectName());
  controller.execute(rename);
  EXPECT_EQ(QString("second"), subject.name());
  controller.undo();
  EXPECT_EQ(QString("first"), subject.name());
  controller.redo();
  EXPECT_EQ(QString("second"), subject.name());
  EXPECT_EQ("changed(second,false) changed(first,true) changed(second,false)", log.text());
}

TEST(RenameCmd, RefusedWhenNothingWouldChangeOrTheSubjectIsBusy) {
  struct Case {
    const char* what;
    const char* newName;
    bool busy;
    int state;
    bool canExecute;
  } cases[] = {
      {"new name", "b", false, Command::Ready, true},
      {"same name", "a", false, Command::Ready, false},
      {"busy subject", "b", true, Command::Ready, false},
      {"already executed", "b", false, Command::Executed, false},
      {"undone", "b", false, Command::Undone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Busy subject("Shot", "a");
    subject.busy = c.busy;
    const auto rename = renameTo(subject, c.newName);
    // Only the state is set, nothing is executed: the subject is still "a" in the executed case,
    // so the refusal of "b" comes from the state alone.
    rename->setState(c.state);
    EXPECT_EQ(c.canExecute, rename->canExecute());
  }
}

TEST(RenameCmd, UndoNeedsAnExecutedCommandAndAnIdleSubject) {
  Busy subject("Shot", "a");
  const auto rename = renameTo(subject, "b");
  EXPECT_FALSE(rename->canUndo());
  EXPECT_EQ(Command::Executed, rename->doExecute());
  rename->setState(Command::Executed);
  EXPECT_TRUE(rename->canUndo());
  // Nothing else changes between the two checks, so the refusal comes from the busy flag.
  subject.busy = true;
  EXPECT_FALSE(rename->canUndo());
}

TEST(RenameCmd, RefusalThroughTheControllerLeavesTheName) {
  NamedSubject subject("Shot", "a");
  Controller controller(10);
  const auto rename = renameTo(subject, "a");
  controller.execute(rename);
  EXPECT_EQ(Command::ExecuteFailed, rename->getState());
  EXPECT_EQ(QString("a"), subject.name());
  EXPECT_FALSE(controller.canUndo());
}

TEST(RenameCmd, CloneCopiesStateSubjectAndNames) {
  NamedSubject subject("Shot", "a");
  RenameCmd rename(subject);
  rename.setNewName("b");
  rename.doExecute();
  rename.setState(Command::Executed);
  // Cloned after executing, so the copy holds the old name "a" as well as the new name "b" and can
  // undo what the original did.
  const auto copy = std::static_pointer_cast<RenameCmd>(rename.clone());
  EXPECT_EQ(Command::Executed, copy->getState());
  EXPECT_EQ(&subject, copy->subject());
  copy->doUndo();
  EXPECT_EQ(QString("a"), subject.name()) << "the copy kept the old name";
  copy->setState(Command::Undone);
  EXPECT_TRUE(copy->canExecute());
  copy->doExecute();
  EXPECT_EQ(QString("b"), subject.name()) << "the copy kept the new name";
}

TEST(RenameCmd, NameWithTheTypeNameShown) {
  NamedSubject subject("Project", "a");
  // name() is now "Project:a", and that is what the command keeps as the old name; setName has to
  // take the prefix off again, or undoing would leave "Project:a" as the plain name.
  subject.setNameIncludesTypeName(true);
  Controller controller(10);
  const auto rename = renameTo(subject, "Project:b");
  controller.execute(rename);
  EXPECT_EQ(QString("b"), subject.getPlainName());
  controller.undo();
  EXPECT_EQ(QString("a"), subject.getPlainName());
  EXPECT_EQ(QString("Project:a"), subject.name());
}

}  // namespace
