#pragma once

// Runs one external program as a child process without blocking the thread that owns the
// manager (the GUI thread): the QProcess lives in that thread and is driven by its own signals
// and a timer, so that no other thread ever touches it; the outcome reaches the virtual hooks,
// which a derived class (the movie writer) overrides to interpret the output.
//
// Threads: every call, every hook and processFinished belong to the thread that created the
// manager, which must run an event loop while a command runs.
//
// The child's standard input is the null device: nothing is ever written to it.
//
// A run ends once: exactly one of handleSuccess and handleFailure is called, after every output
// chunk of the run, followed by processFinished; whatever the process reports later changes
// nothing. A child still running when the run ends (a timeout, an error) is killed and reaped.
// Destroying the manager during a run kills the child and calls no hook.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace marquelle::app::common {

class ProcessManager : public QObject {
  Q_OBJECT

 public:
  // What the timeout bounds: the whole run, or each silence of the child (the time without an
  // output chunk), so that a long run that keeps reporting goes on while a hung one still ends.
  enum class TimeoutKind { WholeRun, Silence };

  // The timeout bounds the run in milliseconds; a child still running then is killed and the run
  // fails with "timed out". -1 waits without limit. Throws core::exception::Exception "faied to
  // connect process manager signals" when its timer cannot be connected.
  explicit ProcessManager(int timeout, TimeoutKind kind = TimeoutKind::WholeRun);
  ~ProcessManager() override;

  // Starts a command line, split into program and arguments as a shell would quote it (without
  // running a shell). Throws core::exception::Exception "process manager already running a
  // command" while a run is under way.
  void start(const QString& commandLine);
  // Starts the program with the arguments, each passed to it unchanged; the program is one path,
  // never split, also without arguments.
  void start(const QString& program, const QStringList& arguments);

  QString getStdOutText() const { return mStdOutText; }
  QString getStdErrText() const { return mStdErrText; }
  // The text of the last failure; empty after a success and after a non-zero exit code.
  QString getErrorText() const { return mErrorText; }
  // Whether the last run finished with exit code 0.
  bool succeeded() const { return mExitCode == 0; }
  // Whether a run has been started and has not yet reported its end.
  bool isRunning() const { return mRunning; }

  // For texts shown to the user only, never for building a command line: the argument in double
  // quotes when it holds a blank, else unchanged.
  static QString quoteArgument(const QString& argument);
  // Each argument through quoteArgument and followed by one blank.
  static QString joinArguments(const QStringList& arguments);

 signals:
  void processFinished();

 protected:
  // A chunk of standard output or standard error: carriage returns turned into blanks, the bytes
  // up to the first NUL as Latin-1. Chunks are not split into lines.
  virtual void handleStdOutText(const QString& text);
  virtual void handleStdErrText(const QString& text);
  // The program finished with exit code 0.
  virtual void handleSuccess();
  // The program failed to start, crashed, timed out (exit code 1, error text set) or finished with
  // a non-zero exit code (that code, error text empty).
  virtual void handleFailure(int exitCode);

  // Ends a run under way as destroying the manager does: the child is killed and reaped, and no
  // hook is called. For a derived class that removes the child's files in its destructor.
  void abandonRun();

  QString mErrorText;

 private slots:
  void stdOutDataReady();
  void stdErrDataReady();
  void handleProcessFinished(int exitCode, QProcess::ExitStatus status);
  void handleProcessError(QProcess::ProcessError error);
  void handleTimeout();

 private:
  void startRun();
  // Ends the run: no further signal of the process reaches the manager, and a child that still
  // runs is killed and reaped.
  void endRun();
  // Detaches the process object (deleted later, as this may run inside one of its signals).
  void releaseProcess();
  // An output chunk arrived: a silence bound starts again.
  void restartSilenceTimer();
  static QString chunkText(QByteArray bytes);

  QString mProgram;
  QStringList mArguments;
  // Whether mProgram is a whole command line (the one-argument start).
  bool mIsCommandLine = false;
  QString mStdOutText;
  QString mStdErrText;
  std::unique_ptr<QProcess> mProcess;
  QTimer mTimer;
  int mExitCode = -1;
  int mTimeout;
  TimeoutKind mTimeoutKind;
  bool mRunning = false;
  // While QProcess::start runs, and the error it reported meanwhile.
  bool mInsideStart = false;
  std::optional<QProcess::ProcessError> mPendingError;
};

}  // namespace marquelle::app::common
