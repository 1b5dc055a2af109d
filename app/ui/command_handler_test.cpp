#include "app/ui/command_handler.h"

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/framework/controller.h"
#include "app/framework/node.h"
#include "core/exception/exception.h"
#include "testing/scripted_command.h"

namespace marquelle::app::ui {
namespace {

using framework::Command;
using framework::CommandPtr;
using marquelle::testing::BusySubject;
using marquelle::testing::ScriptedCommand;

// Offers one action per command name; handles every subject.
class TestHandler : public CommandHandler {
public:
  explicit TestHandler(framework::Controller* controller) : CommandHandler(controller) {}

  QAction* add(const QString& commandName) {
    auto* action = new QAction("unbound " + commandName, this);
    connect(action, &QAction::triggered, this, &CommandHandler::handle);
    addAction(action);
    mActions[commandName] = action;
    return action;
  }

  bool handlesSubject(framework::BaseSubject*) override { return true; }
  QAction* findActionOfCommand(const Command& command) override {
    const auto found = mActions.find(command.name());
    return found == mActions.end() ? nullptr : found->second;
  }

  QList<QAction*> actions(bool includeDisabled) {
    QList<QAction*> list;
    createActions(list, includeDisabled);
    return list;
  }

  std::map<QString, QAction*> mActions;
};

ScriptedCommand::Script scripted(bool executable, bool cancellable = false) {
  ScriptedCommand::Script script;
  script.executable = executable;
  script.cancellable = cancellable;
  script.undoable = false;
  if (cancellable) script.executeResult = Command::Executing;
  return script;
}

class CommandHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    mRun = mHandler.add("run");
    mRefused = mHandler.add("refused");
    mAbsent = mHandler.add("absent");
    mSubject.addCommand(ScriptedCommand("run", &mSubject, scripted(true)));
    mSubject.addCommand(ScriptedCommand("refused", &mSubject, scripted(false)));
    mSubject.addCommand(ScriptedCommand("unoffered", &mSubject, scripted(true)));
  }

  framework::Controller mController{10};
  TestHandler mHandler{&mController};
  BusySubject mSubject;
  QAction* mRun = nullptr;
  QAction* mRefused = nullptr;
  QAction* mAbsent = nullptr;
};

TEST_F(CommandHandlerTest, EnablementFollowsTheSubjectsPrototypes) {
  mHandler.setSubject(&mSubject);
  EXPECT_TRUE(mRun->isEnabled());
  EXPECT_FALSE(mRefused->isEnabled());
  EXPECT_FALSE(mAbsent->isEnabled());
  EXPECT_EQ(mRun->text(), "run");
  EXPECT_EQ(mAbsent->text(), "unbound absent");
  EXPECT_EQ(mHandler.actions(true), (QList<QAction*>{mRun, mRefused}));
  EXPECT_EQ(mHandler.actions(false), QList<QAction*>{mRun});

  // Nothing selected: every handled action off, no subject actions.
  mHandler.setSubject(nullptr);
  for (QAction* action : {mRun, mRefused, mAbsent}) EXPECT_FALSE(action->isEnabled());
  EXPECT_TRUE(mHandler.actions(true).isEmpty());
}

TEST_F(CommandHandlerTest, HiddenActionsWhoseCommandCanRunAreShown) {
  mRun->setVisible(false);
  mRefused->setVisible(false);
  mHandler.setSubject(&mSubject);
  EXPECT_TRUE(mRun->isVisible());
  EXPECT_TRUE(mRun->isEnabled());
  EXPECT_FALSE(mRefused->isVisible());  // never hidden or shown for a refusal
}

TEST_F(CommandHandlerTest, SameSubjectAgainKeepsBindingsAndStates) {
  mHandler.setSubject(&mSubject);
  mRun->setEnabled(false);
  mHandler.setSubject(&mSubject);
  EXPECT_FALSE(mRun->isEnabled());
  // The subject asking for a check re-evaluates.
  emit mSubject.checkEnablement();
  EXPECT_TRUE(mRun->isEnabled());
}

TEST_F(CommandHandlerTest, TheLaterOfTwoPrototypesOnOneActionIsBound) {
  ScriptedCommand::Script refusing = scripted(false);
  mSubject.addCommand(ScriptedCommand("run", &mSubject, refusing));
  mHandler.setSubject(&mSubject);
  EXPECT_EQ(mHandler.actions(true), (QList<QAction*>{mRun, mRefused, mRun}));
  // The later prototype refuses, so the action is off.
  EXPECT_FALSE(mRun->isEnabled());
  const CommandPtr bound = mHandler.findCommandOfAction(mRun);
  ASSERT_TRUE(bound);
  EXPECT_NE(bound.get(), &mSubject.command(3));
  EXPECT_FALSE(bound->canExecute());
}

TEST_F(CommandHandlerTest, TriggeringRunsAFreshCloneThroughTheController) {
  int finished = 0;
  QObject::connect(&mController, &framework::Controller::finished,
                   [&finished](const CommandPtr& c) { finished += c->getState() == 2; });
  mHandler.setSubject(&mSubject);
  const CommandPtr first = mHandler.findCommandOfAction(mRun);
  EXPECT_NE(first, mHandler.findCommandOfAction(mRun));
  EXPECT_EQ(first->getState(), Command::Ready);
  mRun->trigger();
  mRun->trigger();
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(mSubject.command(0).getState(), Command::Ready);  // the prototype never runs

  // An unbound action, or a sender that is not an action, runs nothing.
  mAbsent->setEnabled(true);
  mAbsent->trigger();
  QObject other;
  QObject::connect(&other, &QObject::objectNameChanged, &mHandler, &CommandHandler::handle);
  other.setObjectName("x");
  EXPECT_EQ(finished, 2);
  EXPECT_FALSE(mHandler.findCommandOfAction(nullptr));
}

TEST_F(CommandHandlerTest, CancelFollowsTheRunningCommand) {
  auto longPrototype = ScriptedCommand("long", &mSubject, scripted(true, true));
  mSubject.addCommand(longPrototype);
  mHandler.add("long");
  mHandler.setSubject(&mSubject);
  QAction* cancel = mHandler.getCancelAction();
  EXPECT_EQ(cancel->text(), "Cancel");

  // Not running on the subject: no Cancel entry, the action untouched.
  EXPECT_EQ(mHandler.actions(false), (QList<QAction*>{mRun, mHandler.mActions["long"]}));

  auto running = std::static_pointer_cast<ScriptedCommand>(mSubject.command(3).clone());
  mController.execute(running);
  ASSERT_FALSE(mController.isIdle());
  EXPECT_EQ(cancel->text(), "Cancel long");
  EXPECT_TRUE(cancel->isEnabled());

  cancel->setEnabled(false);
  cancel->setText("stale");
  const QList<QAction*> menu = mHandler.actions(false);
  ASSERT_FALSE(menu.isEmpty());
  EXPECT_EQ(menu.front(), cancel);
  EXPECT_EQ(cancel->text(), "Cancel long");
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_EQ(menu.mid(1), (QList<QAction*>{mRun, mHandler.mActions["long"]}));

  cancel->trigger();
  EXPECT_EQ(running->cancels, 1);
  EXPECT_EQ(running->getState(), Command::Cancelling);

  running->setState(Command::Cancelled);
  EXPECT_EQ(cancel->text(), "Cancel");
  EXPECT_FALSE(cancel->isEnabled());
  cancel->setEnabled(true);
  cancel->trigger();  // no command current: nothing
  EXPECT_EQ(running->cancels, 1);
}

TEST_F(CommandHandlerTest, HandlingTellsWhetherTheCommandCanBeCancelled) {
  mHandler.setSubject(&mSubject);
  QAction* cancel = mHandler.getCancelAction();
  struct Case {
    bool cancellable;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    auto command = std::make_shared<ScriptedCommand>("job", nullptr, scripted(true, true));
    command->script().cancellable = c.cancellable;
    mController.execute(command);
    EXPECT_EQ(cancel->text(), "Cancel job");
    EXPECT_EQ(cancel->isEnabled(), c.cancellable);
    // Another command's end leaves it with a cancellable command that still runs, and resets it
    // otherwise.
    auto other = std::make_shared<ScriptedCommand>("quick", nullptr, scripted(true));
    mController.execute(other);
    EXPECT_EQ(cancel->text(), c.cancellable ? "Cancel job" : "Cancel");
    EXPECT_EQ(cancel->isEnabled(), c.cancellable);
    command->setState(Command::Executed);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_FALSE(cancel->isEnabled());
  }
}

// A subject destroyed while current (a node chosen by right click, then freed when its removal
// leaves the history) takes its actions with it.
TEST_F(CommandHandlerTest, ASubjectDestroyedWhileCurrentIsLetGo) {
  auto subject = std::make_unique<BusySubject>();
  subject->addCommand(ScriptedCommand("run", subject.get(), scripted(true)));
  mHandler.setSubject(subject.get());
  ASSERT_TRUE(mRun->isEnabled());
  subject.reset();
  EXPECT_FALSE(mRun->isEnabled());
  EXPECT_FALSE(mHandler.findCommandOfAction(mRun));
  EXPECT_TRUE(mHandler.actions(true).isEmpty());
  mRun->setEnabled(true);
  mRun->trigger();
  EXPECT_TRUE(mController.isIdle());
  mHandler.setSubject(&mSubject);
  EXPECT_TRUE(mRun->isEnabled());
}

// A node kind whose last act while it goes (a part of it shutting down) asks for an enablement
// check, after its state is gone and long before QObject::destroyed, and a prototype that reads
// that state, as the commands of the real node kinds read theirs.
class PartingNode : public framework::Node {
public:
  PartingNode() : Node("Parting") {}
  bool isBusy() const override { return mBusy[0] != 0; }

private:
  struct Announcer {
    PartingNode& node;
    ~Announcer() { emit node.checkEnablement(); }
  };
  Announcer mAnnouncer{*this};
  std::vector<char> mBusy = std::vector<char>(1, 0);
};

class IdleOnlyCommand : public ScriptedCommand {
public:
  using ScriptedCommand::ScriptedCommand;
  bool canExecute() override { return !subject()->isBusy() && ScriptedCommand::canExecute(); }
  CommandPtr clone() const override { return std::make_shared<IdleOnlyCommand>(*this); }
};

// A node chosen by a context menu, taken out of its tree by a command run past the handler (or
// undone) and then freed while still current: nothing of it, nor its prototypes, is read while it
// goes, and the next subject binds as usual.
TEST_F(CommandHandlerTest, ANodeFreedWhileCurrentIsNotReadAsItGoes) {
  auto parent = std::make_shared<framework::Node>("Parent");
  auto node = std::make_shared<PartingNode>();
  node->addCommand(IdleOnlyCommand("run", node.get(), scripted(true)));
  parent->addChild(node);
  mHandler.setSubject(node.get());
  ASSERT_TRUE(mRun->isEnabled());
  parent->removeChild(node);
  ASSERT_EQ(mHandler.getSubject(), node.get());
  std::weak_ptr<PartingNode> alive = node;
  node.reset();
  ASSERT_TRUE(alive.expired());
  EXPECT_EQ(mHandler.getSubject(), nullptr);
  EXPECT_FALSE(mRun->isEnabled());
  EXPECT_FALSE(mHandler.findCommandOfAction(mRun));
  EXPECT_TRUE(mHandler.actions(true).isEmpty());
  mHandler.setSubject(&mSubject);
  EXPECT_TRUE(mRun->isEnabled());
}

// Building another subject's menu, or a long command that cannot be cancelled, leaves the Cancel
// action with the cancellable command that runs.
TEST_F(CommandHandlerTest, CancelStaysWithTheCancellableCommandThatRuns) {
  mHandler.setSubject(&mSubject);
  QAction* cancel = mHandler.getCancelAction();
  auto running = std::make_shared<ScriptedCommand>("job", &mSubject, scripted(true, true));
  mController.execute(running);
  BusySubject other;
  other.addCommand(ScriptedCommand("run", &other, scripted(true)));
  mHandler.setSubject(&other);
  EXPECT_EQ(mHandler.actions(true), QList<QAction*>{mRun});
  ScriptedCommand::Script slowScript = scripted(true);
  slowScript.executeResult = Command::Executing;
  auto slow = std::make_shared<ScriptedCommand>("slow", &other, slowScript);
  mController.execute(slow);
  EXPECT_EQ(cancel->text(), "Cancel job");
  ASSERT_TRUE(cancel->isEnabled());
  cancel->trigger();
  EXPECT_EQ(running->cancels, 1);
  running->setState(Command::Cancelled);
  EXPECT_FALSE(cancel->isEnabled());
  slow->setState(Command::Executed);
}

TEST_F(CommandHandlerTest, AddActionsFillsAWidget) {
  mHandler.setSubject(&mSubject);
  QMenu menu;
  mHandler.addActions(&menu, true);
  EXPECT_EQ(menu.actions(), (QList<QAction*>{mRun, mRefused}));
  QMenu enabledOnly;
  mHandler.addActions(&enabledOnly, false);
  EXPECT_EQ(enabledOnly.actions(), QList<QAction*>{mRun});
}

TEST(CommandHandlerConstruction, FailsWithoutAController) {
  try {
    TestHandler handler(nullptr);
    FAIL() << "nothing thrown";
  } catch (const core::exception::Exception& e) {
    EXPECT_STREQ(e.what(), "failed to connect command handler signals");
  }
}

}  // namespace
}  // namespace marquelle::app::ui
