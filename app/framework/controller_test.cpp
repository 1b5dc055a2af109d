/*
 * Runs a Controller against scripted commands, whose script decides what a run returns or throws,
 * and checks the outcome mainly by the exact order of the signals. The fixture connects the
 * signals of the controller and of one shared subject to a single log that renders them as text; a
 * test clears the log to look at one operation alone. A command scripted to stay Executing or
 * Undoing is ended by the test itself, through setState, setStateAndNotify or fail. The last test
 * needs no controller: it checks the meta-type of the command pointer and its delivery through a
 * queued connection.
 */
#include "app/framework/controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <QMetaType>

#include "app/framework/meta_types.h"
#include "core/diagnostics/level.h"
#include "testing/captured_log.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"

namespace {

using marquelle::app::framework::BaseSubject;
using marquelle::app::framework::Command;
using marquelle::app::framework::CommandPtr;
using marquelle::app::framework::Controller;
using marquelle::testing::BusySubject;
using marquelle::testing::ScriptedCommand;
using Script = ScriptedCommand::Script;

// Reported both for a command that cannot execute and for one that is still running.
const char* const kRefusal =
    "Can't execute command";

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    watch(controller);
    // The formatter drops the subject and keeps the flag, so the log shows true after an undo and
    // false after an execute or redo.
    log.watch(&s, &BaseSubject::subjectChanged, "s.subjectChanged",
              [](const BaseSubject&, bool undone) { return marquelle::testing::describeArgument(undone); });
  }

  // Separate from the constructor so that a test with its own controller can log that one too,
  // from the moment it chooses.
  void watch(Controller& c) {
    log.watch(&c, &Controller::finished, "finished");
    log.watch(&c, &Controller::handling, "handling");
    log.watch(&c, &Controller::progressed, "progressed");
    log.watch(&c, &Controller::failed, "failed");
    // The name is shared by the query canUndo() and the signal canUndo(bool), so the overload must
    // be picked explicitly; the same holds for canRedo.
    log.watch(&c, qOverload<bool>(&Controller::canUndo), "canUndo");
    log.watch(&c, qOverload<bool>(&Controller::canRedo), "canRedo");
    log.watch(&c, &Controller::errorOccured, "errorOccured");
    log.watch(&c, &Controller::undoName, "undoName");
    log.watch(&c, &Controller::redoName, "redoName");
  }

  // The commands share the subject s, so findRunningForSubject(&s) can find them and their changes
  // reach the one watched subjectChanged.
  std::shared_ptr<ScriptedCommand> make(const QString& name, const Script& script = {}) {
    return std::make_shared<ScriptedCommand>(name, &s, script);
  }

  // A run that returns Executing leaves the command in the controller's running list until the
  // test moves it to a final state.
  static Script longCommand() {
    Script script;
    script.executeResult = Command::Executing;
    script.cancellable = true;
    return script;
  }

  // Runs both, and undoes b: a is on the undo list, b on the redo list.
  void fillBothLists(const CommandPtr& a, const CommandPtr& b) {
    controller.execute(a);
    controller.execute(b);
    controller.undo();
  }

  // Undoes until nothing is left; the names undone, newest first.
  QString undoAll() {
    QStringList names;
    // Ends because a successful undo takes the command off the undo list. The name has to be read
    // before undo, since afterwards getUndoCommand gives the next older command.
    while (controller.canUndo()) {
      names << controller.getUndoCommand()->name();
      controller.undo();
    }
    return names.join(",");
  }

  // Declared before the controller, and so destroyed after it: the commands kept in the
  // controller's lists point to this subject.
  BusySubject s;
  Controller controller{10};
  marquelle::testing::SignalLog log;
};

// An update comes before the run and another after it. The first command emits no canUndo(false),
// as the value was false already. For the second, canUndo drops to false while d is the newest
// undoable command but not yet Executed, then returns to true. The subject's change comes last,
// when the undo state is already up to date.
TEST_F(ControllerTest, ShortCommand) {
  const auto c = make("c");
  controller.execute(c);
  EXPECT_EQ("undoName(\"\") redoName(\"\") finished(c) canUndo(true) undoName(\"c\") redoName(\"\") "
            "s.subjectChanged(false)",
            log.text());
  EXPECT_EQ(Command::Executed, c->getState());
  EXPECT_TRUE(controller.isIdle());
  EXPECT_EQ(c, controller.getUndoCommand());

  log.clear();
  const auto d = make("d");
  controller.execute(d);
  EXPECT_EQ("canUndo(false) undoName(\"\") redoName(\"\") finished(d) canUndo(true) undoName(\"d\") "
            "redoName(\"\") s.subjectChanged(false)",
            log.text());
}

// Starting the command announces handling instead of finished, and the undo name stays empty until
// the run ends. Progress is passed on without an undo or redo update.
TEST_F(ControllerTest, LongCommandRunsUntilItFinishes) {
  const auto c = make("c", longCommand());
  controller.execute(c);
  EXPECT_EQ("undoName(\"\") redoName(\"\") handling(c) undoName(\"\") redoName(\"\")", log.text());
  EXPECT_FALSE(controller.isIdle());
  EXPECT_EQ(c, controller.findRunningForSubject(&s));
  EXPECT_EQ(nullptr, controller.findRunningForSubject(nullptr));
  ASSERT_EQ(1u, controller.getRunningCommands().size());
  EXPECT_TRUE(controller.isCancellable(c));

  log.clear();
  c->reportProgress(40);
  EXPECT_EQ("progressed(c,40)", log.text());

  log.clear();
  c->setStateAndNotify(Command::Executed, false);
  EXPECT_EQ("finished(c) canUndo(true) undoName(\"c\") redoName(\"\") s.subjectChanged(false)", log.text());
  EXPECT_TRUE(controller.isIdle());
  EXPECT_FALSE(controller.isCancellable(c));
}

TEST_F(ControllerTest, LongCommandThatFails) {
  const auto c = make("c", longCommand());
  controller.execute(c);
  log.clear();
  // The message comes before the end of the run. No canUndo appears because the value was false
  // before and stays so, and no subjectChanged because nothing was executed.
  c->fail("boom");
  EXPECT_EQ("failed(c,\"boom\") finished(c) undoName(\"\") redoName(\"\")", log.text());
  EXPECT_EQ(Command::ExecuteFailed, c->getState());
  EXPECT_FALSE(controller.canUndo());
  EXPECT_TRUE(controller.isIdle());
}

// The run is ended first, with finished and the update, and the message follows. An exception that
// is not of a known kind has no text to show, hence the fixed "Unknown error".
TEST_F(ControllerTest, ExceptionsOfDoExecuteBecomeErrors) {
  struct Case {
    const char* what;
    bool nonStandard;
    const char* message;
  } cases[] = {
      {"the program's exception", false, "boom"},
      {"anything else", true, "Unknown error"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    log.clear();
    Script script;
    script.throwInExecute = true;
    script.throwNonStandard = k.nonStandard;
    const auto c = make("c", script);
    controller.execute(c);
    EXPECT_EQ(QString("undoName(\"\") redoName(\"\") finished(c) undoName(\"\") redoName(\"\") "
                      "errorOccured(c,\"%1\")")
                  .arg(k.message),
              log.text());
    EXPECT_EQ(Command::ExecuteFailed, c->getState());
    EXPECT_TRUE(controller.isIdle());
  }
}

// A refusal comes before either list is touched, so the log holds errors only, with no undoName or
// redoName. When canExecute throws there are two: checkCanExecute reports "boom" and answers
// false, and that answer then causes the refusal.
TEST_F(ControllerTest, RefusedCommandOnlyReportsAndKeepsTheLists) {
  const auto a = make("a");
  const auto b = make("b");
  fillBothLists(a, b);
  struct Case {
    const char* what;
    bool throwInCanExecute;
    int errors;
  } cases[] = {{"canExecute false", false, 1}, {"canExecute throws", true, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    log.clear();
    Script script;
    script.executable = false;
    script.throwInCanExecute = k.throwInCanExecute;
    const auto c = make("c", script);
    controller.execute(c);
    // Must be an ASSERT: front and back below need a log that is not empty.
    ASSERT_EQ(k.errors, log.entries().size()) << log.text().toStdString();
    if (k.errors == 2) {
      EXPECT_EQ("errorOccured(c,\"boom\")", log.entries().front());
    }
    EXPECT_EQ(QString("errorOccured(c,\"") + kRefusal + "\")", log.entries().back());
    EXPECT_EQ(Command::ExecuteFailed, c->getState());
    EXPECT_EQ(0, c->executions);
    EXPECT_EQ(a, controller.getUndoCommand());
    EXPECT_EQ(b, controller.getRedoCommand());
  }
}

// The user reads the refusal's message alone; where it was thrown goes to the log.
TEST_F(ControllerTest, ARefusalShowsItsMessageAloneAndLogsWhereItCameFrom) {
  // Has to exist before execute to catch the entry. The file name checked below belongs to the
  // place of the throw, which must not reach the message shown to the user.
  const marquelle::testing::CapturedLog logged("app.framework.controller",
                                               marquelle::core::diagnostics::level::Info);
  Script script;
  script.executable = false;
  controller.execute(make("c", script));
  EXPECT_EQ("errorOccured(c,\"Can't execute command\")", log.text());
  EXPECT_NE(std::string::npos, logged.text().find("controller.cpp")) << logged.text();
  EXPECT_NE(std::string::npos, logged.text().find("Can't execute command")) << logged.text();
}

// Executing a command that still runs is refused and changes nothing: the command runs on and
// both lists stay.
TEST_F(ControllerTest, ExecuteOfARunningCommandChangesNothing) {
  const auto a = make("a");
  const auto b = make("b");
  fillBothLists(a, b);
  Script script = longCommand();
  // Started as an undoable command, it would empty the redo list and join the undo list, and the
  // check that both lists stay would prove nothing.
  script.undoable = false;
  const auto running = make("running", script);
  controller.execute(running);
  log.clear();
  controller.execute(running);
  ASSERT_EQ(1, log.entries().size()) << log.text().toStdString();
  EXPECT_EQ(QString("errorOccured(running,\"") + kRefusal + "\")", log.entries().front());
  EXPECT_EQ(Command::Executing, running->getState());
  EXPECT_EQ(1, running->executions);
  EXPECT_TRUE(controller.isCancellable(running));
  EXPECT_EQ(a, controller.getUndoCommand());
  EXPECT_EQ(b, controller.getRedoCommand());
  log.clear();
  // Ending the run emits the names again but neither canUndo nor canRedo, since both values are
  // what they were.
  running->setState(Command::Executed);
  EXPECT_EQ("finished(running) undoName(\"a\") redoName(\"b\")", log.text());
  EXPECT_TRUE(controller.isIdle());
}

// Each slot of finished sees the command that ended, also after an earlier slot ran another
// command, and a long command owned by nothing but its run outlives the signal.
TEST_F(ControllerTest, FinishedShowsEverySlotTheCommandThatEnded) {
  Script script = longCommand();
  script.undoable = false;
  Command* running = nullptr;
  {
    // The only shared pointer outside the controller goes away with this block. As the command is
    // not undoable, no undo list holds it either, so just the running entry keeps it alive.
    const auto owned = make("long", script);
    running = owned.get();
    controller.execute(owned);
  }
  Script quick;
  quick.undoable = false;
  QStringList seen;
  // Qt calls slots in the order of connection, so this one starts "quick" before the next slot has
  // heard of "long". The nested finished reaches both slots first, giving "quick,long". A
  // reference to storage that the nested run overwrites would give "quick,quick". The name test
  // stops "quick" from starting itself again.
  QObject::connect(&controller, &Controller::finished, &controller, [&](const CommandPtr& ended) {
    if (ended->name() == "long") controller.execute(make("quick", quick));
  });
  QObject::connect(&controller, &Controller::finished, &controller,
                   [&](const CommandPtr& ended) { seen << ended->name(); });
  // The raw pointer may dangle once this call returns, so it is not used again.
  running->setStateAndNotify(Command::Executed, true);
  EXPECT_EQ("quick,long", seen.join(","));
  EXPECT_TRUE(controller.isIdle());
}

// A cancel has two stages: the request leaves the command Cancelling and still running, and its
// own report of Cancelled ends the run. A cancelled command may have done part of its work, so it
// can be undone if its canUndo agrees.
TEST_F(ControllerTest, CancelOfALongCommand) {
  for (bool undoAllowed : {true, false}) {
    SCOPED_TRACE(undoAllowed);
    Controller fresh(10);
    log.clear();
    Script script = longCommand();
    script.undoAllowed = undoAllowed;
    const auto c = make("c", script);
    fresh.execute(c);
    // Watched only after execute, so that the log starts with the signals of the cancel.
    watch(fresh);
    fresh.cancel(c);
    EXPECT_EQ("undoName(\"\") redoName(\"\") handling(c) undoName(\"\") redoName(\"\")", log.text());
    EXPECT_EQ(Command::Cancelling, c->getState());
    EXPECT_EQ(1, c->cancels);

    log.clear();
    c->setStateAndNotify(Command::Cancelled, false);
    EXPECT_EQ(undoAllowed ? "finished(c) canUndo(true) undoName(\"c\") redoName(\"\")"
                          : "finished(c) undoName(\"\") redoName(\"\")",
              log.text());
    EXPECT_TRUE(fresh.isIdle());
    EXPECT_EQ(undoAllowed, fresh.canUndo());
  }
}

// The failed request is reported, but the command goes back to Executing and keeps its running
// entry; without that entry its later end would find nothing to finish.
TEST_F(ControllerTest, CancelThatThrowsLeavesTheCommandRunning) {
  Script script = longCommand();
  script.throwInCancel = true;
  const auto c = make("c", script);
  controller.execute(c);
  log.clear();
  controller.cancel(c);
  EXPECT_EQ("undoName(\"\") redoName(\"\") handling(c) undoName(\"\") redoName(\"\") errorOccured(c,\"boom\")",
            log.text());
  EXPECT_EQ(Command::Executing, c->getState());
  EXPECT_FALSE(controller.isIdle());
  // It can still finish normally.
  c->setStateAndNotify(Command::Executed, false);
  EXPECT_TRUE(controller.isIdle());
}

// Covers both conditions of cancel: one command is cancellable but not running, the other is
// running but not cancellable. Neither is an error, so nothing is reported.
TEST_F(ControllerTest, CancelOfACommandNotRunningOrNotCancellableDoesNothing) {
  const auto idle = make("idle", longCommand());
  Script notCancellable = longCommand();
  notCancellable.cancellable = false;
  const auto running = make("running", notCancellable);
  controller.execute(running);
  log.clear();
  controller.cancel(idle);
  controller.cancel(running);
  EXPECT_EQ("", log.text());
  EXPECT_EQ(0, idle->cancels + running->cancels);
}

// Redo executes the same object again, which is why its executions reach 2 while no second command
// appears. The command moves between the lists, and each direction switches one of canUndo and
// canRedo off before the run and the other on after it.
TEST_F(ControllerTest, UndoAndRedoRunTheSameCommand) {
  const auto c = make("c");
  controller.execute(c);
  log.clear();
  controller.undo();
  EXPECT_EQ("canUndo(false) undoName(\"\") redoName(\"\") finished(c) canRedo(true) undoName(\"\") "
            "redoName(\"c\") s.subjectChanged(true)",
            log.text());
  EXPECT_EQ(Command::Undone, c->getState());

  log.clear();
  controller.redo();
  EXPECT_EQ("canRedo(false) undoName(\"\") redoName(\"\") finished(c) canUndo(true) undoName(\"c\") "
            "redoName(\"\") s.subjectChanged(false)",
            log.text());
  EXPECT_EQ(2, c->executions);
  EXPECT_EQ(1, c->undos);
  EXPECT_EQ(c, controller.getUndoCommand());
}

// The command leaves the undo side when the undo starts but can be redone only from Undone, so for
// the length of the run neither direction is possible.
TEST_F(ControllerTest, LongUndoRunsUntilItFinishes) {
  Script script;
  script.undoResult = Command::Undoing;
  const auto c = make("c", script);
  controller.execute(c);
  log.clear();
  controller.undo();
  EXPECT_EQ("canUndo(false) undoName(\"\") redoName(\"\") handling(c) undoName(\"\") redoName(\"\")", log.text());
  EXPECT_FALSE(controller.isIdle());
  EXPECT_FALSE(controller.canRedo()) << "an undo still running cannot be redone";

  log.clear();
  c->setState(Command::Undone);
  EXPECT_EQ("finished(c) canRedo(true) undoName(\"\") redoName(\"c\") s.subjectChanged(true)", log.text());
  EXPECT_TRUE(controller.isIdle());
}

// While a long undo runs nothing else is undone; cancelled, the command is undoable again.
TEST_F(ControllerTest, ACancelledLongUndoCanBeUndoneAgain) {
  const auto older = make("older");
  Script script;
  script.undoResult = Command::Undoing;
  script.cancellable = true;
  const auto c = make("c", script);
  controller.execute(older);
  // With "older" below it on the list, the refusal further down comes from the running undo and
  // not from an empty list.
  controller.execute(c);
  controller.undo();
  ASSERT_EQ(Command::Undoing, c->getState());
  EXPECT_FALSE(controller.canUndo()) << "one undo at a time";
  log.clear();
  controller.undo();
  EXPECT_EQ("errorOccured(null,\"Can't undo\")", log.text());
  EXPECT_EQ(0, older->undos);

  controller.cancel(c);
  c->setState(Command::Cancelled);
  EXPECT_TRUE(controller.isIdle());
  EXPECT_EQ(c, controller.getUndoCommand());
  EXPECT_FALSE(controller.canRedo());
  // Makes the second undo a short one, so it ends within the call.
  c->script().undoResult = Command::Undone;
  controller.undo();
  EXPECT_EQ(Command::Undone, c->getState());
  EXPECT_EQ(c, controller.getRedoCommand());
  EXPECT_EQ(older, controller.getUndoCommand());
}

TEST_F(ControllerTest, UndoOrRedoOfNothingOnlyReports) {
  controller.undo();
  controller.redo();
  EXPECT_EQ("errorOccured(null,\"Can't undo\") errorOccured(null,\"Can't redo\")", log.text());
}

// The first command ran without trouble, yet it cannot be undone either: after a failed undo the
// state that older commands relied on is no longer certain, so both lists go.
TEST_F(ControllerTest, FailedUndoWipesTheLists) {
  const auto a = make("a");
  Script script;
  script.throwInUndo = true;
  const auto b = make("b", script);
  controller.execute(a);
  controller.execute(b);
  log.clear();
  controller.undo();
  EXPECT_EQ(Command::UndoFailed, b->getState());
  EXPECT_TRUE(log.text().endsWith("errorOccured(b,\"boom\")")) << log.text().toStdString();
  EXPECT_FALSE(controller.canUndo());
  EXPECT_FALSE(controller.canRedo());
}

// An execute drops one command at most. In the second case ten are listed when the limit falls to
// 3; command 11 pushes out 1 and command 12 pushes out 2, which leaves 3 to 12, still ten.
TEST_F(ControllerTest, UndoLimit) {
  struct Case {
    const char* what;
    int limit;
    int commands;
    int lowerTo;  // applied after the first `commands - 2`, when not 0
    const char* undone;
  } cases[] = {
      {"eleven with limit ten drop the first", 10, 11, 0, "11,10,9,8,7,6,5,4,3,2"},
      {"limit lowered to three while ten are listed", 10, 12, 3, "12,11,10,9,8,7,6,5,4,3"},
      {"limit zero keeps none", 0, 3, 0, ""},
      {"negative limit never drops", -1, 15, 0, "15,14,13,12,11,10,9,8,7,6,5,4,3,2,1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Controller c(k.limit);
    for (int i = 1; i <= k.commands; ++i) {
      // For 12 commands this is i = 11, just before the last two run.
      if (k.lowerTo != 0 && i == k.commands - 1) c.setUndoLimit(k.lowerTo);
      c.execute(make(QString::number(i)));
    }
    QStringList names;
    while (c.canUndo()) {
      names << c.getUndoCommand()->name();
      c.undo();
    }
    EXPECT_EQ(QString(k.undone), names.join(","));
  }
}

// Before the last command, a and b are on the undo list and d on the redo list. A failed run wipes
// both lists even if the command itself would never have been listed, whereas a refused one never
// ran and so changes neither.
TEST_F(ControllerTest, WhatKeepsAndWhatWipesTheLists) {
  struct Case {
    const char* what;
    Script last;
    bool undoKept;
    bool redoKept;
  } cases[] = {
      {"not undoable keeps both", [] { Script s; s.undoable = false; return s; }(), true, true},
      {"undoable empties the redo list", Script{}, true, false},
      {"failure of an undoable one wipes both", [] { Script s; s.throwInExecute = true; return s; }(), false, false},
      {"failure of one not undoable wipes both",
       [] { Script s; s.throwInExecute = true; s.undoable = false; return s; }(), false, false},
      {"refusal wipes nothing", [] { Script s; s.executable = false; return s; }(), true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Controller c(10);
    const auto a = make("a");
    const auto b = make("b");
    const auto d = make("d");
    c.execute(a);
    c.execute(b);
    c.execute(d);
    c.undo();
    c.execute(make("last", k.last));
    EXPECT_EQ(k.undoKept, c.canUndo());
    EXPECT_EQ(k.redoKept, c.canRedo());
    if (k.redoKept) {
      EXPECT_EQ(d, c.getRedoCommand());
    }
  }
}

TEST_F(ControllerTest, AnUndoableCommandEmptiesTheRedoList) {
  controller.execute(make("a"));
  controller.execute(make("b"));
  controller.undo();
  controller.undo();
  EXPECT_TRUE(controller.canRedo());
  // The undone a and b are dropped for good, so undoing everything afterwards yields c alone.
  controller.execute(make("c"));
  EXPECT_FALSE(controller.canRedo());
  EXPECT_EQ("c", undoAll());
}

TEST_F(ControllerTest, RunningCommandsAreFoundByAddress) {
  const auto c = make("c", longCommand());
  const auto other = make("other");
  controller.execute(c);
  EXPECT_EQ(c, controller.find(c.get()));
  // The casts give both elements one type, without which the braced list has no deducible type.
  // Null is looked up like any other address and is not found.
  for (const Command* missing : {static_cast<const Command*>(other.get()), static_cast<const Command*>(nullptr)}) {
    // Written out instead of EXPECT_THROW because the text matters too.
    try {
      controller.find(missing);
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ("non existant command", e.what());
    }
  }
  CommandPtr removed;
  EXPECT_THROW(controller.findAndRemove(*other, removed), std::invalid_argument);
  // Takes the entry out without ending the run: the controller is idle although the command has
  // not finished.
  controller.findAndRemove(*c, removed);
  EXPECT_EQ(c, removed);
  EXPECT_TRUE(controller.isIdle());
}

// The command is Executed and listed, but its own refusal makes canUndo false, getUndoCommand
// empty and undo an error without a command.
TEST_F(ControllerTest, CanUndoAsksTheCommandWhateverItsState) {
  Script script;
  script.undoAllowed = false;
  const auto c = make("c", script);
  controller.execute(c);
  EXPECT_FALSE(controller.canUndo());
  EXPECT_EQ(nullptr, controller.getUndoCommand());
  log.clear();
  controller.undo();
  EXPECT_EQ("errorOccured(null,\"Can't undo\")", log.text());
}

// Asking is free of side effects on the command: unlike a refused execute, which sets
// ExecuteFailed, it leaves the state at Ready.
TEST_F(ControllerTest, CheckCanExecuteReportsExceptions) {
  Script script;
  script.throwInCanExecute = true;
  const auto c = make("c", script);
  EXPECT_FALSE(controller.checkCanExecute(c));
  EXPECT_EQ("errorOccured(c,\"boom\")", log.text());
  EXPECT_EQ(Command::Ready, c->getState()) << "no state is set";
  EXPECT_TRUE(controller.checkCanExecute(make("fine")));
  EXPECT_FALSE(controller.checkCanExecute(nullptr));
}

TEST_F(ControllerTest, ProcessWidePointerStartsEmpty) {
  EXPECT_EQ(nullptr, Controller::instance());
  Controller::setInstance(&controller);
  EXPECT_EQ(&controller, Controller::instance());
  // The pointer outlives the test, and the first expectation here relies on every other test
  // leaving it null.
  Controller::setInstance(nullptr);
  EXPECT_EQ(nullptr, Controller::instance());
  EXPECT_EQ(10, controller.getUndoLimit());
}

// The destructor clears the pointer only if it points to the object being destroyed, so a second,
// temporary controller cannot take away the application's.
TEST_F(ControllerTest, ADestroyedProcessWideControllerIsNoLongerHandedOut) {
  {
    Controller shortLived(10);
    Controller::setInstance(&shortLived);
  }
  EXPECT_EQ(nullptr, Controller::instance());
  Controller::setInstance(&controller);
  { Controller other(10); }
  EXPECT_EQ(&controller, Controller::instance()) << "only the process's own controller clears it";
  Controller::setInstance(nullptr);
}

// A sender of commands through a queued connection, which needs the registered meta-type.
class Relay : public QObject {
  Q_OBJECT
 signals:
  // The body comes from moc, so the generated file is included at the end of this source.
  void sent(const marquelle::app::framework::CommandPtr& command);
};

TEST(CommandMetaType, RegisteredOnceAndTravelsQueued) {
  marquelle::app::framework::registerMetaTypes();
  // This is the spelling used in the controller's signal declarations; looking it up must lead to
  // the same type as the C++ alias.
  const QMetaType type = QMetaType::fromName("framework::CommandPtr");
  ASSERT_TRUE(type.isValid());
  EXPECT_EQ(QMetaType::fromType<CommandPtr>(), type);

  Relay relay;
  CommandPtr received;
  // Sender and receiver share a thread, where the default connection would call the slot directly;
  // the queued one must copy the pointer into an event.
  QObject::connect(&relay, &Relay::sent, &relay, [&](const CommandPtr& c) { received = c; },
                   Qt::QueuedConnection);
  BusySubject subject;
  const auto c = std::make_shared<ScriptedCommand>("c", &subject, Script{});
  emit relay.sent(c);
  EXPECT_EQ(nullptr, received) << "queued, not delivered at once";
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return received != nullptr; }));
  EXPECT_EQ(c, received);
}

}  // namespace

#include "controller_test.moc"
