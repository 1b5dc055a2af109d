/*
 * Checks which signals a command and its subject send on each change of state, in what order, and
 * which notice is published meanwhile; the last tests cover the answers of UiCommand and
 * NodeCommand. Watched turns the signals into one line of text, so their order is part of each
 * expectation. Notices samples currentNotice inside the slot, because the value is withdrawn once
 * the call returns. The tables build new objects for each row, so no state carries over. No
 * controller takes part: the tests set the states themselves.
 */
#include "app/framework/command.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/framework/base_node.h"
#include "app/framework/node.h"
#include "app/framework/node_command.h"
#include "app/framework/ui_command.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"

namespace {

using marquelle::app::framework::BaseSubject;
using marquelle::app::framework::Command;
using marquelle::testing::BusySubject;
using marquelle::testing::ScriptedCommand;
using marquelle::testing::SignalLog;

// Logs the command's finished and failed signals and the subject's change notices, in order.
struct Watched {
  // Declared first because the command is built with its address; members are destroyed in reverse
  // order, so the log and the command go before the subject.
  BusySubject subject;
  ScriptedCommand command;
  SignalLog log;

  // Without withSubject the command gets null, but the subject is still watched, so a notice sent
  // by mistake would show up in the log.
  Watched(bool withSubject, bool undoable)
      : command("c", withSubject ? &subject : nullptr, script(undoable)) {
    log.watch(&command, &Command::finished, "finished");
    log.watch(&command, &Command::failed, "failed");
    log.watch(&command, &Command::progressed, "progressed");
    // The formatter leaves the subject out and keeps only the flag, which gives texts such as
    // s.subjectChanged(true).
    log.watch(&subject, &BaseSubject::subjectChanged, "s.subjectChanged",
              [](const BaseSubject&, bool undone) { return marquelle::testing::describeArgument(undone); });
  }

  static ScriptedCommand::Script script(bool undoable) {
    ScriptedCommand::Script s;
    s.undoable = undoable;
    return s;
  }
};

// A notice needs all three: a subject, an undoable command, and the state Executed or Undone. For
// Undone, applyState stores 5, emits finished, and only then calls notifyUndone, hence
// "finished(c) s.subjectChanged(true)".
TEST(Command, SetStateAnnouncesToTheSubjectOfUndoableCommandsOnly) {
  struct Case {
    const char* what;
    bool withSubject;
    bool undoable;
    int state;
    const char* log;
  } cases[] = {
      {"executed, undoable, subject", true, true, Command::Executed,
       "finished(c) s.subjectChanged(false)"},
      {"undone, undoable, subject", true, true, Command::Undone, "finished(c) s.subjectChanged(true)"},
      {"executed, not undoable", true, false, Command::Executed, "finished(c)"},
      {"undone, not undoable", true, false, Command::Undone, "finished(c)"},
      {"executed, no subject", false, true, Command::Executed, "finished(c)"},
      {"executing", true, true, Command::Executing, "finished(c)"},
      {"cancelled", true, true, Command::Cancelled, "finished(c)"},
      {"failed", true, true, Command::ExecuteFailed, "finished(c)"},
      {"ready again", true, true, Command::Ready, "finished(c)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w(c.withSubject, c.undoable);
    EXPECT_EQ(c.state, w.command.setState(c.state));
    EXPECT_EQ(c.state, w.command.getState());
    EXPECT_EQ(c.log, w.log.text());
  }
}

// Executing brings no notice from the subject, so the text holds nothing but the two finished
// signals.
TEST(Command, SetStateEmitsFinishedAlsoWhenTheStateStays) {
  Watched w(true, true);
  w.command.setState(Command::Executing);
  w.command.setState(Command::Executing);
  EXPECT_EQ("finished(c) finished(c)", w.log.text());
}

// The extra notice skips the checks on state and isUndoable, so a cancelled or non-undoable
// command still yields one. An executed undoable command yields two, the first from applyState and
// the second from setStateAndNotify itself. Both carry false.
TEST(Command, SetStateAndNotifyAddsOneNoticeWhenAsked) {
  struct Case {
    const char* what;
    bool withSubject;
    bool undoable;
    int state;
    bool notify;
    const char* log;
  } cases[] = {
      {"executed, notify", true, true, Command::Executed, true,
       "finished(c) s.subjectChanged(false) s.subjectChanged(false)"},
      {"executed, no notify", true, true, Command::Executed, false, "finished(c) s.subjectChanged(false)"},
      {"not undoable, notify", true, false, Command::Executed, true, "finished(c) s.subjectChanged(false)"},
      {"cancelled, notify", true, true, Command::Cancelled, true, "finished(c) s.subjectChanged(false)"},
      {"no subject, notify", false, true, Command::Executed, true, "finished(c)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w(c.withSubject, c.undoable);
    w.command.setStateAndNotify(c.state, c.notify);
    EXPECT_EQ(c.log, w.log.text());
  }
}

// Command's copy constructor draws the next number instead of copying mSerial. Only inequality is
// tested, since the counter runs on through the whole process and exact values depend on what ran
// before.
TEST(Command, EverySerialIsItsOwnAClonesToo) {
  ScriptedCommand first("c", nullptr, {});
  ScriptedCommand second("d", nullptr, {});
  const auto clone = first.clone();
  EXPECT_NE(first.getSerial(), second.getSerial());
  EXPECT_NE(first.getSerial(), clone->getSerial());
  EXPECT_NE(second.getSerial(), clone->getSerial());
}

// The notices a subject's watcher sees, each with the serial and call published at that moment.
struct Notices {
  std::vector<Command::Notice> seen;
  // The slot keeps this object's address and stays connected as long as the subject lives. A
  // Notices must therefore not be copied or moved, and the subject must not announce anything
  // after it is gone.
  explicit Notices(BaseSubject& subject) {
    QObject::connect(
        &subject, &BaseSubject::subjectChanged, &subject,
        [this](const BaseSubject&, bool) { seen.push_back(Command::currentNotice()); });
  }
};

TEST(Command, ItsSerialIsPublishedWhileItsSetStateEmitsAndOnlyThen) {
  BusySubject subject;
  Notices notices(subject);
  ScriptedCommand command("c", &subject, {});
  // Zero here also shows that calls made by tests run earlier in the process were withdrawn when
  // they returned.
  EXPECT_EQ(0u, Command::currentNotice().serial);
  command.setState(Command::Executed);
  command.setState(Command::Undone);
  subject.notifyChanged();  // no command is finishing
  ASSERT_EQ(3u, notices.seen.size());
  EXPECT_EQ(command.getSerial(), notices.seen[0].serial);
  EXPECT_EQ(command.getSerial(), notices.seen[1].serial);
  EXPECT_NE(notices.seen[0].call, notices.seen[1].call);  // two calls
  EXPECT_EQ(0u, notices.seen[2].serial);
  EXPECT_EQ(0u, notices.seen[2].call);
  EXPECT_EQ(0u, Command::currentNotice().call);
}

// setStateAndNotify publishes once and then calls applyState rather than setState, which would
// publish a second number for the first notice. If the last call number was 10, the four notices
// carry 11, 11, 12 and 12.
TEST(Command, BothNoticesOfOneSetStateAndNotifyAreOneCall) {
  BusySubject subject;
  Notices notices(subject);
  ScriptedCommand command("c", &subject, {});
  command.setStateAndNotify(Command::Executed, true);
  command.setStateAndNotify(Command::Executed, true);
  ASSERT_EQ(4u, notices.seen.size());
  EXPECT_EQ(notices.seen[0].call, notices.seen[1].call);
  EXPECT_EQ(notices.seen[2].call, notices.seen[3].call);
  EXPECT_NE(notices.seen[1].call, notices.seen[2].call);
  for (const Command::Notice& notice : notices.seen) EXPECT_EQ(command.getSerial(), notice.serial);
}

// The outer command emits finished before its subject's notice, so the inner setState runs to its
// end in between and its notice is seen first. Publishing then restores the outer values;
// resetting them to zero instead would leave the second notice without a serial.
TEST(Command, ACommandFinishingInsideAnothersSetStatePublishesItsOwnUntilItReturns) {
  BusySubject subject;
  Notices notices(subject);
  ScriptedCommand outer("outer", &subject, {});
  ScriptedCommand inner("inner", &subject, {});
  QObject::connect(&outer, &Command::finished, &subject,
                   [&inner] { inner.setState(Command::Executed); });
  outer.setState(Command::Executed);
  ASSERT_EQ(2u, notices.seen.size());
  EXPECT_EQ(inner.getSerial(), notices.seen[0].serial);
  EXPECT_EQ(outer.getSerial(), notices.seen[1].serial);
}

// The order matters to Controller: on ExecuteFailed its handleFinished disconnects the command and
// drops it from the running list, so a message emitted afterwards would not be relayed.
TEST(Command, FailReportsTheMessageBeforeFinishing) {
  Watched w(true, true);
  w.command.fail("boom");
  EXPECT_EQ("failed(c,\"boom\") finished(c)", w.log.text());
  EXPECT_EQ(Command::ExecuteFailed, w.command.getState());
}

// The negative value shows that progress is passed on as it is, without clamping.
TEST(Command, ReportProgressRelaysTheValue) {
  Watched w(true, true);
  w.command.reportProgress(40);
  w.command.reportProgress(-1);
  EXPECT_EQ("progressed(c,40) progressed(c,-1)", w.log.text());
}

TEST(Command, ExecutableAndExecutedByState) {
  struct Case {
    int state;
    bool executable;
    bool executed;
  } cases[] = {
      {Command::Ready, true, false},        {Command::Executing, false, false},
      {Command::Executed, false, true},     {Command::ExecuteFailed, false, false},
      {Command::Undoing, false, false},     {Command::Undone, true, false},
      {Command::UndoFailed, false, false},  {Command::Cancelling, false, false},
      {Command::Cancelled, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ScriptedCommand command("c", nullptr, {});
    // setState accepts any state from any other, so each row can jump straight from Ready to the
    // state it needs.
    command.setState(c.state);
    EXPECT_EQ(c.executable, command.isExecutable());
    EXPECT_EQ(c.executed, command.isExecuted());
  }
}

TEST(Command, Defaults) {
  // A command that overrides only what it must.
  struct Minimal : Command {
    bool canExecute() override { return true; }
    bool canUndo() override { return true; }
    marquelle::app::framework::CommandPtr clone() const override { return nullptr; }
    BaseSubject* subject() const override { return nullptr; }
    int doExecute() override { return Executed; }
    int doUndo() override { return Undone; }
  } command;
  EXPECT_EQ(QString("unnamed"), command.name());
  EXPECT_EQ(QString("unnamed"), command.progressText());
  EXPECT_FALSE(command.isCancellable());
  EXPECT_TRUE(command.isUndoable());
  // Leaves Ready first, so that doCancel is seen to return the current state and not a fixed
  // initial value.
  command.setState(Command::Executing);
  EXPECT_EQ(Command::Executing, command.doCancel());
  EXPECT_EQ(Command::Ready, Minimal().getState());
}

// Overrides nothing about undo, so the answers tested below come from UiCommand itself.
struct Ui : marquelle::app::framework::UiCommand {
  bool canExecute() override { return true; }
  marquelle::app::framework::CommandPtr clone() const override { return nullptr; }
  BaseSubject* subject() const override { return nullptr; }
  int doExecute() override { return Executed; }
};

// Executed is the state in which another command could be undone, so the refusals are due to the
// type. As isUndoable is false, Controller::execute does not put such a command on its undo list.
TEST(UiCommand, IsNeverUndone) {
  Ui command;
  command.setState(Command::Executed);
  EXPECT_FALSE(command.canUndo());
  EXPECT_FALSE(command.isUndoable());
  EXPECT_EQ(Command::UndoFailed, command.doUndo());
}

struct OnNode : marquelle::app::framework::NodeCommand {
  using NodeCommand::NodeCommand;
  OnNode(const OnNode& other) = default;
  // Copying runs down to Command's protected copy constructor, which carries the state over but
  // takes a new serial.
  marquelle::app::framework::CommandPtr clone() const override { return std::make_shared<OnNode>(*this); }
  int doExecute() override { return Executed; }
  int doUndo() override { return Undone; }
};

// The flag is a plain field so that each row can decide whether the node is held.
struct BusyNode : marquelle::app::framework::Node {
  BusyNode() : Node("Busy") {}
  bool isBusy() const override { return busy; }
  bool busy = false;
};

// A busy node blocks both directions: Ready normally allows execution and Executed allows undo,
// yet with busy set both answers are false. ExecuteFailed allows neither even on an idle node.
TEST(NodeCommand, AnswersFromStateAndBusyNode) {
  struct Case {
    int state;
    bool busy;
    bool canExecute;
    bool canUndo;
  } cases[] = {
      {Command::Ready, false, true, false},     {Command::Ready, true, false, false},
      {Command::Executed, false, false, true},  {Command::Executed, true, false, false},
      {Command::Undone, false, true, false},    {Command::Cancelled, false, true, false},
      {Command::ExecuteFailed, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    BusyNode node;
    node.busy = c.busy;
    OnNode command(node);
    command.setState(c.state);
    EXPECT_EQ(c.canExecute, command.canExecute());
    EXPECT_EQ(c.canUndo, command.canUndo());
    EXPECT_EQ(&node, command.subject());
  }
}

TEST(NodeCommand, CloneCarriesStateAndNodeButNoSelection) {
  BusyNode node;
  OnNode command(node);
  // The test only stores and compares this pointer, so it need not point to a real selection.
  auto* selection = reinterpret_cast<marquelle::app::framework::Selection*>(&node);  // any non-null
  command.setSelection(selection);
  // Undone differs from the initial Ready, so finding it in the clone proves that the state was
  // copied.
  command.setState(Command::Undone);
  const auto copy = std::static_pointer_cast<OnNode>(command.clone());
  EXPECT_EQ(nullptr, copy->getSelection());
  EXPECT_EQ(&node, &copy->getNode());
  EXPECT_EQ(Command::Undone, copy->getState());
  EXPECT_EQ(selection, command.getSelection());
}

}  // namespace
