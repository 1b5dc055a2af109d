// The life cycle of the long commands whose node reports in records, through the controller: a
// scripted command on a scripted node whose records go out on the node's signal from a worker
// thread and reach the command queued. ThreadSanitizer runs these too.

#include "app/models/commands/worker_command.h"

#include <memory>
#include <thread>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "testing/signal_log.h"

namespace marquelle::app::models::commands {
namespace {

using framework::Command;
using framework::CommandPtr;

struct Record {
  int state;
  int percent;
  QString error;
};

// Stands in for a node whose worker reports: every record is sent from a thread of its own.
class RecordingNode : public QObject {
  Q_OBJECT

 public:
  // The join guarantees only that every record has been emitted; the receivers' slots are queued
  // and still have to run in the test's event loop.
  void sendFromWorker(const std::vector<Record>& records) {
    std::thread worker([this, records] {
      for (const Record& r : records) emit recorded(r.state, r.percent, r.error);
    });
    worker.join();
  }

 signals:
  void recorded(int state, int percent, QString error);
};

class ScriptedWorkerCommand : public WorkerCommand {
 public:
  explicit ScriptedWorkerCommand(RecordingNode& node) : mNode(&node) {
    setObjectName("worker");
    // With this command as the context of a queued connection, the lambda runs on the command's
    // thread although the signal is emitted on the worker's, and the connection ends with the
    // command.
    connect(mNode, &RecordingNode::recorded, this,
            [this](int state, int percent, const QString& error) {
              handleWorkerRecord(state, percent, error);
            },
            Qt::QueuedConnection);
  }
  bool canExecute() override { return isExecutable(); }
  bool isCancellable() override { return true; }
  CommandPtr clone() const override { return std::make_shared<ScriptedWorkerCommand>(*mNode); }
  framework::BaseSubject* subject() const override { return nullptr; }
  int doExecute() override { return beginWork(); }
  // Leaves the command waiting in Cancelling, so that the test's own records decide how it ends.
  int doCancel() override { return Cancelling; }

 private:
  RecordingNode* mNode;
};

class WorkerLifeCycle : public ::testing::Test {
 protected:
  WorkerLifeCycle() {
    mLog.watch(&mController, &framework::Controller::handling, "handling");
    mLog.watch(&mController, &framework::Controller::progressed, "progressed",
               [](const CommandPtr&, int percent) { return QString::number(percent); });
    mLog.watch(&mController, &framework::Controller::failed, "failed",
               [](const CommandPtr&, const QString& message) { return message; });
  }

  // Notes the bare state number at each finished signal, which is where the 1, 2, 3, 7 and 8 in
  // the expected logs come from. The connection is made before execute so that the first state is
  // logged too.
  CommandPtr start() {
    const CommandPtr command = std::make_shared<ScriptedWorkerCommand>(mNode);
    QObject::connect(command.get(), &Command::finished, &mContext,
                     [this](Command* c) { mLog.note(QString::number(c->getState())); });
    mController.execute(command);
    return command;
  }

  // Sends the records and processes events until they have all been handled.
  void deliver(const std::vector<Record>& records) {
    int handled = 0;
    QObject counter;
    // This connection is made after the command's own, so for each record the counter's event is
    // queued behind the command's. When the count reaches the number of records, the command has
    // therefore handled them all.
    QObject::connect(&mNode, &RecordingNode::recorded, &counter, [&] { ++handled; },
                     Qt::QueuedConnection);
    mNode.sendFromWorker(records);
    ASSERT_TRUE(marquelle::testing::processEventsUntil(
        [&] { return handled == static_cast<int>(records.size()); }));
  }

  std::string text() const { return mLog.text().toStdString(); }

  framework::Controller mController{10};
  RecordingNode mNode;
  marquelle::testing::SignalLog mLog;
  // Receiver of the finished connections. Declared after the log, it is destroyed first, so no
  // finished signal can write to a log that is gone.
  QObject mContext;
};

// Each case starts a new command, cancels it before any record if asked, and compares the whole
// log, so an extra or missing signal fails as well. In "stopped", the 50 percent arrives while
// cancelling and leaves no trace, record state 3 is ignored, and state 4 ends the command with 8.
// In "nothing after the end", state 5 ends it and the three later records add nothing.
TEST_F(WorkerLifeCycle, ARunStartsAtZeroAndEndsOnceByTheRecords) {
  const struct {
    const char* label;
    bool cancel;
    std::vector<Record> records;
    const char* log;  // after "progressed(0) 1 handling(worker)" (and "7 handling(worker)" when cancelled)
    int end;
  } cases[] = {
      {"running, complete", false, {{2, 66, ""}, {5, 0, ""}}, "progressed(66) 2",
       Command::Executed},
      {"failed", false, {{6, 0, "disk full"}}, "failed(disk full) 3", Command::ExecuteFailed},
      {"ignored while executing", false, {{4, 0, ""}, {3, 0, ""}, {1, 0, ""}, {5, 0, ""}}, "2",
       Command::Executed},
      {"stopped", true, {{2, 50, ""}, {3, 0, ""}, {4, 0, ""}}, "8", Command::Cancelled},
      {"complete while cancelling", true, {{5, 0, ""}}, "2", Command::Executed},
      {"failed while cancelling", true, {{6, 0, "disk full"}}, "failed(disk full) 3",
       Command::ExecuteFailed},
      {"nothing after the end", false, {{5, 0, ""}, {2, 10, ""}, {6, 0, "late"}, {4, 0, ""}}, "2",
       Command::Executed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The log is shared by all cases, so it must be emptied before start writes its first entries.
    mLog.clear();
    const CommandPtr command = start();
    // The trailing space separates this common beginning from the case's own part, which is
    // appended below.
    std::string expected = "progressed(0) 1 handling(worker) ";
    if (c.cancel) {
      ASSERT_TRUE(mController.isCancellable(command));
      mController.cancel(command);
      expected += "7 handling(worker) ";
    }
    deliver(c.records);
    EXPECT_EQ(expected + c.log, text());
    EXPECT_EQ(c.end, command->getState());
    EXPECT_TRUE(mController.isIdle());
  }
}

TEST_F(WorkerLifeCycle, IsNeverUndone) {
  const CommandPtr command = start();
  // The command is brought to Executed first, so the refusals below do not come merely from its
  // still running.
  deliver({{5, 0, ""}});
  EXPECT_FALSE(command->isUndoable());
  EXPECT_FALSE(command->canUndo());
  EXPECT_FALSE(mController.canUndo());
  EXPECT_EQ(Command::UndoFailed, command->doUndo());
}

}  // namespace
}  // namespace marquelle::app::models::commands

#include "worker_command_test.moc"
