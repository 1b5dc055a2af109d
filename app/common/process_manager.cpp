/*
 * Runs one child process at a time, driven by the signals of a QProcess and a timer. Both start
 * methods record the command and hand over to startRun; the end arrives through
 * handleProcessFinished or handleProcessError, which drain the output, call endRun, set the exit
 * code, call one hook and emit processFinished. The flag mRunning guards these paths: it is set
 * before the launch and cleared by endRun, so later signals and a late timeout find it false and
 * do nothing.
 */
#include "app/common/process_manager.h"

#include <QMetaType>

#include "core/exception/exception.h"

namespace marquelle::app::common {
namespace {

// How long a killed child may take to be reaped.
constexpr int kKilledWaitMs = 30000;

}  // namespace

ProcessManager::ProcessManager(int timeout, TimeoutKind kind)
    : mTimeout(timeout), mTimeoutKind(kind) {
  // Registered by name so that these types can also travel through queued connections.
  qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
  qRegisterMetaType<QProcess::ProcessState>("QProcess::ProcessState");
  mTimer.setSingleShot(true);
  if (!connect(&mTimer, &QTimer::timeout, this, &ProcessManager::handleTimeout))
    throw core::exception::Exception("faied to connect process manager signals");
}

ProcessManager::~ProcessManager() {
  if (mProcess) {
    // Disconnecting comes first: killing the child raises signals, and by now the derived class
    // with its hooks is already destroyed. The wait below blocks until the child is reaped or the
    // limit has passed.
    mProcess->disconnect(this);
    if (mProcess->state() != QProcess::NotRunning) {
      mProcess->kill();
      mProcess->waitForFinished(kKilledWaitMs);
    }
  }
}

void ProcessManager::start(const QString& commandLine) {
  // Checked before any member changes, so a refused start leaves the running command's name and
  // arguments as they were.
  if (mRunning) throw core::exception::Exception("process manager already running a command");
  mProgram = commandLine;
  mArguments.clear();
  mIsCommandLine = true;
  startRun();
}

void ProcessManager::start(const QString& program, const QStringList& arguments) {
  if (mRunning) throw core::exception::Exception("process manager already running a command");
  mProgram = program;
  mArguments = arguments;
  mIsCommandLine = false;
  startRun();
}

void ProcessManager::startRun() {
  // The process of the previous run stays in mProcess until here, so its last signal handlers
  // could still use it.
  releaseProcess();
  mStdOutText.clear();
  mStdErrText.clear();
  mErrorText.clear();
  // Not 0, so that succeeded() is false while the run is under way.
  mExitCode = -1;

  // Program and arguments go to the program unchanged (the program is one path, blanks and all,
  // even without arguments); only a command line is split as a shell would quote it, without
  // running a shell.
  QString program = mProgram;
  QStringList arguments = mArguments;
  if (mIsCommandLine) {
    // A line such as ffmpeg -i "a b.mp4" gives the program ffmpeg and the arguments -i and a
    // b.mp4. A blank line gives no parts, hence an empty program, which is reported below as a
    // failure to start.
    arguments = QProcess::splitCommand(mProgram);
    program = arguments.isEmpty() ? QString() : arguments.takeFirst();
  }

  mProcess = std::make_unique<QProcess>();
  QProcess* process = mProcess.get();
  // Nobody writes to the child: a child that reads its input (ffmpeg asking whether to overwrite)
  // sees its end at once instead of waiting for the timeout.
  process->setStandardInputFile(QProcess::nullDevice());
  const bool connected =
      connect(process, &QProcess::readyReadStandardOutput, this,
              &ProcessManager::stdOutDataReady) &&
      connect(process, &QProcess::readyReadStandardError, this,
              &ProcessManager::stdErrDataReady) &&
      connect(process, &QProcess::errorOccurred, this, &ProcessManager::handleProcessError) &&
      connect(process, &QProcess::finished, this, &ProcessManager::handleProcessFinished);
  if (!connected) {
    releaseProcess();
    throw core::exception::Exception("failed to connect process signals");
  }
  // Must be set before the launch, as the handlers ignore whatever arrives while it is false, a
  // failure to start included.
  mRunning = true;
  if (mTimeout >= 0) mTimer.start(mTimeout);
  // A failure to start may be reported before QProcess::start returns; it reaches the hooks from
  // the event loop, like every other end, never from inside start.
  mInsideStart = true;
  if (program.isEmpty())
    mPendingError = QProcess::FailedToStart;
  else
    process->start(program, arguments, QIODevice::ReadWrite);
  mInsideStart = false;
  if (mPendingError) {
    const QProcess::ProcessError error = *mPendingError;
    mPendingError.reset();
    // With this object as context, the queued call is dropped if the manager is destroyed before
    // the event loop delivers it.
    QMetaObject::invokeMethod(
        this, [this, error] { handleProcessError(error); }, Qt::QueuedConnection);
  }
}

// Clears the flag and disconnects before killing, so that the crash caused by the kill is not
// reported as a second end. The process object is kept, since this may run inside one of its
// signals.
void ProcessManager::endRun() {
  mRunning = false;
  mTimer.stop();
  if (!mProcess) return;
  mProcess->disconnect(this);
  if (mProcess->state() != QProcess::NotRunning) {
    mProcess->kill();
    mProcess->waitForFinished(kKilledWaitMs);
  }
}

// The exit code stays at -1, so an abandoned run does not count as succeeded.
void ProcessManager::abandonRun() {
  if (mRunning) endRun();
}

void ProcessManager::releaseProcess() {
  // release() gives up ownership without deleting; the event loop deletes the object once no
  // signal of it is on the stack.
  if (mProcess) mProcess.release()->deleteLater();
}

QString ProcessManager::quoteArgument(const QString& argument) {
  if (!argument.contains(QLatin1Char(' '))) return argument;
  return QLatin1Char('"') + argument + QLatin1Char('"');
}

QString ProcessManager::joinArguments(const QStringList& arguments) {
  QString joined;
  for (const QString& argument : arguments) joined += quoteArgument(argument) + QLatin1Char(' ');
  return joined;
}

void ProcessManager::handleStdOutText(const QString&) {}
void ProcessManager::handleStdErrText(const QString&) {}
void ProcessManager::handleSuccess() {}
void ProcessManager::handleFailure(int) {}

// The bytes "ab\rc", NUL, "d" become "ab c". Latin-1 maps each byte to one character, so a chunk
// may be cut anywhere without a decoding error.
QString ProcessManager::chunkText(QByteArray bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  bytes.replace('\r', ' ');
  return QString::fromLatin1(bytes);
}

void ProcessManager::restartSilenceTimer() {
  // Starting a running timer restarts it from the full interval; for a whole-run bound it is left
  // alone.
  if (mTimeoutKind == TimeoutKind::Silence && mTimeout >= 0) mTimer.start(mTimeout);
}

void ProcessManager::stdOutDataReady() {
  if (!mRunning || !mProcess || !mProcess->isOpen()) return;
  const QByteArray bytes = mProcess->readAllStandardOutput();
  // An empty read calls no hook and does not count as a sign of life for the silence bound. It is
  // usual at the end of a run, when earlier signals have already emptied the buffer.
  if (bytes.isEmpty()) return;
  restartSilenceTimer();
  // Replaces the previous chunk, so the getter gives the latest chunk and not the whole output.
  mStdOutText = chunkText(bytes);
  handleStdOutText(mStdOutText);
}

void ProcessManager::stdErrDataReady() {
  if (!mRunning || !mProcess || !mProcess->isOpen()) return;
  const QByteArray bytes = mProcess->readAllStandardError();
  if (bytes.isEmpty()) return;
  restartSilenceTimer();
  mStdErrText = chunkText(bytes);
  handleStdErrText(mStdErrText);
}

void ProcessManager::handleProcessFinished(int exitCode, QProcess::ExitStatus status) {
  if (!mRunning) return;
  if (status == QProcess::CrashExit) {
    handleProcessError(QProcess::Crashed);
    return;
  }
  // Output still buffered reaches the hooks before the outcome.
  stdOutDataReady();
  stdErrDataReady();
  // The run is over before the hooks are called, so isRunning() is already false inside them.
  endRun();
  mExitCode = exitCode;
  if (mExitCode == 0)
    handleSuccess();
  else
    handleFailure(mExitCode);
  emit processFinished();
}

void ProcessManager::handleTimeout() {
  if (mRunning) handleProcessError(QProcess::Timedout);
}

void ProcessManager::handleProcessError(QProcess::ProcessError error) {
  if (!mRunning) return;
  if (mInsideStart) {
    // The first error reported during the launch is kept; startRun passes it on from the event
    // loop.
    if (!mPendingError) mPendingError = error;
    return;
  }
  // Output has to be read while mRunning is still set, as the readers return at once after endRun.
  stdOutDataReady();
  stdErrDataReady();
  endRun();
  QString text;
  switch (error) {
    case QProcess::FailedToStart:
      text = tr("command \"%1 %2\" failed to start");
      break;
    case QProcess::Crashed:
      text = tr("command \"%1 %2\" crashed");
      break;
    case QProcess::Timedout:
      text = tr("command \"%1 %2\" timed out");
      break;
    default:
      text = tr("command \"%1 %2\" failed");
      break;
  }
  // Both places are filled in one call, so a "%2" inside the program text is not taken for a
  // placeholder. For a command line %1 is the whole line and %2 is empty.
  mErrorText = text.arg(mProgram, joinArguments(mArguments));
  mExitCode = 1;
  handleFailure(1);
  emit processFinished();
}

}  // namespace marquelle::app::common
