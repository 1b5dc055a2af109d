/*
 * Runs real child processes, mostly `/bin/sh` scripts, through `ProcessManager` and checks what it
 * reports about them. `RecordingManager` turns each hook call into an entry of a shared `Record`.
 * A test starts a command, lets Qt process events until the record shows the end, and then
 * compares record and manager with what the script must have produced. Later tests cover reuse,
 * timeouts, a refused second start and destruction during a run, using a long sleeper whose pid
 * shows whether the child is really gone.
 */
#include "app/common/process_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>

#include "testing/exception_expectations.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::common {
namespace {

using marquelle::testing::processEventsUntil;

// Generous limits: they bound a fault, they do not measure speed.
constexpr double kRunLimitSeconds = 120.0;
// In milliseconds, ten minutes: five times the 120 s a test waits, so a hung run fails the wait
// before this timeout could end it.
constexpr int kNoTimeout = 600000;

// What the hooks of one manager saw; outlives the manager so that a hook after its destruction
// would still be counted.
struct Record {
  // Grows over all runs of one manager, whereas `getStdOutText()` holds the latest run's text.
  QString out;
  QString err;
  QStringList ends;  // "success" or "failure(code)", with the error text at that moment
  // Parallel to `ends`: entry i is the error text that went with end i.
  QStringList errorTexts;
  int finishedSignals = 0;
  bool wrongThread = false;
};

class RecordingManager : public ProcessManager {
 public:
  RecordingManager(int timeout, std::shared_ptr<Record> record,
                   TimeoutKind kind = TimeoutKind::WholeRun)
      : ProcessManager(timeout, kind), mRecord(std::move(record)), mOwner(QThread::currentThread()) {
    // With `this` as context object, Qt drops the connection together with the manager and runs
    // the lambda in the manager's thread.
    connect(this, &ProcessManager::processFinished, this, [this] {
      check();
      ++mRecord->finishedSignals;
    });
  }

 protected:
  void handleStdOutText(const QString& text) override {
    check();
    mRecord->out += text;
  }
  void handleStdErrText(const QString& text) override {
    check();
    mRecord->err += text;
  }
  void handleSuccess() override {
    check();
    mRecord->ends << "success";
    mRecord->errorTexts << mErrorText;
  }
  void handleFailure(int exitCode) override {
    check();
    mRecord->ends << QString("failure(%1)").arg(exitCode);
    mRecord->errorTexts << mErrorText;
  }

 private:
  // Only sets the flag and never clears it, so one call from a foreign thread anywhere in the run
  // is still visible at the end.
  void check() {
    if (QThread::currentThread() != mOwner) mRecord->wrongThread = true;
  }
  std::shared_ptr<Record> mRecord;
  QThread* mOwner;
};

// Runs events until the run has reported its end and processFinished, then once more, so that a
// second report already on its way would be seen.
bool waitForEnd(const Record& record) {
  // Both signs are awaited because the end hook and the signal are separate notices; stopping at
  // the first could read the other too early.
  const bool ended = processEventsUntil(
      [&] { return !record.ends.isEmpty() && record.finishedSignals > 0; }, kRunLimitSeconds);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return ended;
}

// Signal 0 delivers nothing and only tests the pid. A refusal such as EPERM still means that the
// process exists; ESRCH alone means it is gone. A killed child that nobody has waited for still
// counts as existing, so a false result also shows that it was reaped.
bool processExists(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

struct RunCase {
  const char* label;
  QString program;
  // An empty list is not the same as none: it selects the two-argument `start`, which takes the
  // program path whole, blanks included.
  std::optional<QStringList> arguments;  // none: program is a whole command line
  int timeout;
  QString end;
  QString errorText;
  QString out;
  QString err;
};

TEST(ProcessManager, EachRunReportsItsOutputAndOneEndInTheManagersThread) {
  const QString sh = "/bin/sh";
  // A program whose path holds a blank, started without arguments.
  const marquelle::testing::TemporaryDirectory folder;
  std::filesystem::create_directory(folder.path() / "my tools");
  const std::string say = folder.write("my tools/say hi", "#!/bin/sh\nprintf hi\n");
  // The execute permission is needed because the script is started directly, through its `#!`
  // line.
  std::filesystem::permissions(say, std::filesystem::perms::owner_all);
  // The expected texts spell out the rules. A carriage return becomes a blank, so `a\r\nb` arrives
  // as `a \nb`, and text ends at a NUL, so `ab\0cd` arrives as `ab`. A run that did not start,
  // crashed or timed out ends as failure(1) with an error text, while a plain non-zero exit keeps
  // its code and leaves the text empty. In "arguments unchanged" the word `sh` becomes `$0`, so
  // `$@` begins at the argument after it.
  const RunCase cases[] = {
      {"exit 0", sh, QStringList{"-c", "exit 0"}, kNoTimeout, "success", "", "", ""},
      {"exit 3", sh, QStringList{"-c", "exit 3"}, kNoTimeout, "failure(3)", "", "", ""},
      {"carriage returns", sh, QStringList{"-c", "printf 'a\\r\\nb'"}, kNoTimeout, "success", "",
       "a \nb", ""},
      {"text up to a NUL", sh, QStringList{"-c", "printf 'ab\\000cd'"}, kNoTimeout, "success", "",
       "ab", ""},
      {"standard error", sh, QStringList{"-c", "printf x >&2"}, kNoTimeout, "success", "", "", "x"},
      {"missing program", "/nonexistent/prog", QStringList{"a", "b c"}, kNoTimeout, "failure(1)",
       "command \"/nonexistent/prog a \"b c\" \" failed to start", "", ""},
      {"crash", sh, QStringList{"-c", "kill -SEGV $$"}, kNoTimeout, "failure(1)",
       "command \"/bin/sh -c \"kill -SEGV $$\" \" crashed", "", ""},
      {"timeout", sh, QStringList{"-c", "sleep 30"}, 300, "failure(1)",
       "command \"/bin/sh -c \"sleep 30\" \" timed out", "", ""},
      {"arguments unchanged", sh,
       QStringList{"-c", "printf \"%s|\" \"$@\"", "sh", "a \"b\" c", "d e", "*"}, kNoTimeout,
       "success", "", "a \"b\" c|d e|*|", ""},
      {"one command line", "/bin/sh -c \"exit 4\"", std::nullopt, kNoTimeout, "failure(4)", "", "",
       ""},
      {"one command line, missing program", "/nonexistent/prog x", std::nullopt, kNoTimeout,
       "failure(1)", "command \"/nonexistent/prog x \" failed to start", "", ""},
      {"empty command line", "", std::nullopt, kNoTimeout, "failure(1)",
       "command \" \" failed to start", "", ""},
      {"a path with a blank, no arguments", QString::fromStdString(say), QStringList{}, kNoTimeout,
       "success", "", "hi", ""},
      // A child that reads its input (ffmpeg asking whether to overwrite) finds it closed; the
      // timeout only bounds the fault.
      {"input closed", sh, QStringList{"-c", "cat; printf done"}, 60000, "success", "", "done", ""},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto record = std::make_shared<Record>();
    RecordingManager manager(c.timeout, record);
    if (c.arguments)
      manager.start(c.program, *c.arguments);
    else
      manager.start(c.program);
    // Holds even for a missing program: the failure to start is reported later, through the event
    // loop, not from within `start`.
    EXPECT_TRUE(manager.isRunning());
    ASSERT_TRUE(waitForEnd(*record));
    // Comparing whole lists also catches a second end, not just a wrong first one.
    EXPECT_EQ(QStringList{c.end}, record->ends);
    EXPECT_EQ(QStringList{c.errorText}, record->errorTexts);
    EXPECT_EQ(1, record->finishedSignals);
    EXPECT_EQ(c.out, record->out);
    EXPECT_EQ(c.err, record->err);
    EXPECT_FALSE(record->wrongThread);
    EXPECT_FALSE(manager.isRunning());
    EXPECT_EQ(c.end == "success", manager.succeeded());
  }
}

TEST(ProcessManager, RunsTheEncoderFoundOnThePath) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not on the path";
  auto record = std::make_shared<Record>();
  RecordingManager manager(kNoTimeout, record);
  manager.start(ffmpeg, {"-hide_banner", "-version"});
  ASSERT_TRUE(waitForEnd(*record));
  EXPECT_EQ(QStringList{"success"}, record->ends);
  // Ties the test to ffmpeg 5.1: another version on the path fails here and is not skipped.
  EXPECT_TRUE(record->out.startsWith("ffmpeg version 5.1")) << record->out.toStdString();
  EXPECT_TRUE(manager.getStdOutText().size() > 0);
  EXPECT_FALSE(record->wrongThread);
}

TEST(ProcessManager, RunsAgainAfterARunHasEnded) {
  auto record = std::make_shared<Record>();
  RecordingManager manager(kNoTimeout, record);
  manager.start("/bin/sh", {"-c", "printf one; exit 2"});
  ASSERT_TRUE(waitForEnd(*record));
  EXPECT_FALSE(manager.succeeded());
  EXPECT_EQ("one", manager.getStdOutText());
  manager.start("/bin/sh", {"-c", "printf two"});
  // `waitForEnd` would return at once here, since the first run already left an end and a signal
  // in the record; the count of ends tells the second run apart.
  ASSERT_TRUE(processEventsUntil([&] { return record->ends.size() == 2; }, kRunLimitSeconds));
  QCoreApplication::processEvents();
  EXPECT_EQ((QStringList{"failure(2)", "success"}), record->ends);
  EXPECT_EQ("onetwo", record->out);
  // Each start begins with empty text, so the first run's "one" must be gone here.
  EXPECT_EQ("two", manager.getStdOutText());
  EXPECT_TRUE(manager.succeeded());
}

// Starts a shell that prints its pid and then becomes a long sleep, and waits for the pid.
qint64 startSleeper(ProcessManager& manager, const Record& record) {
  // `exec` replaces the shell by the sleep under the same pid, so the printed number is that of
  // the process that must die.
  manager.start("/bin/sh", {"-c", "echo $$; exec sleep 60"});
  // Waiting for the newline ensures that the whole number has arrived. On failure the result is 0,
  // which callers must reject before using it: to `kill`, pid 0 means the caller's own process
  // group.
  if (!processEventsUntil([&] { return record.out.contains('\n'); }, kRunLimitSeconds)) return 0;
  return record.out.trimmed().toLongLong();
}

TEST(ProcessManager, ATimedOutChildIsKilled) {
  auto record = std::make_shared<Record>();
  // Long enough for the shell to print its pid on a loaded machine, far shorter than the sleep.
  RecordingManager manager(5000, record);
  const qint64 pid = startSleeper(manager, *record);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForEnd(*record));
  EXPECT_EQ(QStringList{"failure(1)"}, record->ends);
  // `value(0)` gives an empty string if no end was recorded, where indexing would be out of range.
  EXPECT_TRUE(record->errorTexts.value(0).endsWith("\" timed out"));
  EXPECT_FALSE(processExists(pid));
}

TEST(ProcessManager, ASilenceBoundLetsAReportingChildOutliveItAndEndsAHungOne) {
  // Each pause of the talker is a tenth of the bound; its run is half as long again as the bound.
  const int bound = 2000;
  auto talker = std::make_shared<Record>();
  // Under `Silence` output restarts the clock, on standard error too. The 15 pauses of 0.2 s add
  // up to 3 s, beyond the 2 s bound, so a limit on the whole run would have ended this child.
  RecordingManager talking(bound, talker, ProcessManager::TimeoutKind::Silence);
  talking.start("/bin/sh", {"-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do "
                                  "printf x >&2; sleep 0.2; done"});
  ASSERT_TRUE(waitForEnd(*talker));
  EXPECT_EQ(QStringList{"success"}, talker->ends);
  EXPECT_EQ(QString(15, 'x'), talker->err);

  auto hung = std::make_shared<Record>();
  // The sleeper prints its pid once and then nothing for 60 s, so the bound expires after that
  // single line.
  RecordingManager silent(bound, hung, ProcessManager::TimeoutKind::Silence);
  const qint64 pid = startSleeper(silent, *hung);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForEnd(*hung));
  EXPECT_EQ(QStringList{"failure(1)"}, hung->ends);
  EXPECT_TRUE(hung->errorTexts.value(0).endsWith("\" timed out"));
  EXPECT_FALSE(processExists(pid));
}

TEST(ProcessManager, ASecondStartDuringARunIsRefused) {
  auto record = std::make_shared<Record>();
  RecordingManager manager(kNoTimeout, record);
  const qint64 pid = startSleeper(manager, *record);
  ASSERT_GT(pid, 0);
  // Both overloads must refuse by throwing and leave the first run untouched, as the checks below
  // confirm.
  marquelle::testing::expectThrowsMessage([&] { manager.start("/bin/sh", {"-c", "exit 0"}); },
                                          "process manager already running a command");
  marquelle::testing::expectThrowsMessage([&] { manager.start("/bin/true"); },
                                          "process manager already running a command");
  EXPECT_TRUE(manager.isRunning());
  EXPECT_TRUE(processExists(pid));
  EXPECT_TRUE(record->ends.isEmpty());
}

TEST(ProcessManager, DestroyingTheManagerMidRunKillsTheChildAndReportsNothing) {
  auto record = std::make_shared<Record>();
  qint64 pid = 0;
  {
    RecordingManager manager(kNoTimeout, record);
    pid = startSleeper(manager, *record);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(processExists(pid));
  }
  // No event has been processed since the destructor, so it must itself have killed the child and
  // waited for it.
  EXPECT_FALSE(processExists(pid));
  // Gives any call still queued for the dead manager a chance to arrive and be counted.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(record->ends.isEmpty());
  EXPECT_EQ(0, record->finishedSignals);
}

// Five rounds, as the moment at which destruction meets the starting child differs from one to the
// next.
TEST(ProcessManager, DestroyingTheManagerRightAfterTheStartEndsTheRun) {
  // No event is processed between start and destruction: the waiter may be anywhere.
  for (int i = 0; i < 5; ++i) {
    auto record = std::make_shared<Record>();
    { RecordingManager manager(kNoTimeout, record);
      manager.start("/bin/sh", {"-c", "printf x; exec sleep 60"}); }
    for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();
    EXPECT_TRUE(record->ends.isEmpty());
    // Even if the child got as far as printing its x, that text must not reach the hook.
    EXPECT_TRUE(record->out.isEmpty());
  }
}

TEST(ProcessManager, QuotesAndJoinsArgumentsForTexts) {
  // Quotes are added only around an argument with a blank; inner quotes are not escaped and an
  // empty argument stays invisible. The result is for messages, not for parsing back into
  // arguments.
  const struct {
    QString argument;
    QString quoted;
  } quotes[] = {{"a", "a"}, {"b c", "\"b c\""}, {"x\"y", "x\"y"}, {"", ""}, {" ", "\" \""}};
  for (const auto& q : quotes) EXPECT_EQ(q.quoted, ProcessManager::quoteArgument(q.argument));

  // Each argument is followed by a blank, the last one too, which explains the blank before the
  // closing quote in the error texts above.
  const struct {
    QStringList arguments;
    QString joined;
  } joins[] = {{{}, ""}, {{"a", "b c"}, "a \"b c\" "}, {{"-i", "in put.mov", "x"}, "-i \"in put.mov\" x "}};
  for (const auto& j : joins) EXPECT_EQ(j.joined, ProcessManager::joinArguments(j.arguments));
}

}  // namespace
}  // namespace marquelle::app::common
