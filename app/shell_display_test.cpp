#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QProcessEnvironment>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include <chrono>
#include <string>

#include "testing/demo_copy.h"
#include "testing/display.h"
#include "testing/temporary_directory.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string errors;
};

// The environment of a child run: its settings in a home of its own (the directory lives as long
// as the test program), and no leak check at its exit. What a sanitised program leaks on its way
// out of xcb and Mesa (from modules unloaded by then, so no suppression names them) would turn
// every exit status into LeakSanitizer's; the program's own code is checked for leaks in process
// by the shell's other tests.
QProcessEnvironment childEnvironment() {
  static const marquelle::testing::TemporaryDirectory home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
  environment.insert("HOME", QString::fromStdString(home.path().string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file("config")));
  return environment;
}

// Runs the program on the test's display and waits for it to end (generously: a sanitised start
// of Qt on a loaded machine is slow).
ProgramRun runProgram(const QStringList& arguments) {
  QProcess program;
  program.setProcessEnvironment(childEnvironment());
  program.start(MARQUELLE_PROGRAM, arguments);
  ProgramRun run;
  if (!program.waitForFinished(120000)) {
    program.kill();
    program.waitForFinished();
    run.errors = "did not end";
    return run;
  }
  run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.errors = program.readAllStandardError().toStdString();
  return run;
}

TEST(Program, ACommandLineErrorIsWrittenOnTheErrorStreamAndExitsWithOne) {
  const ProgramRun twice = runProgram({"/p/a.mqs", "/p/b.mqs"});
  EXPECT_EQ(1, twice.status) << twice.errors;
  EXPECT_NE(std::string::npos,
            twice.errors.find("option '--loadproject' cannot be specified more than once"))
      << twice.errors;

  const ProgramRun missingValue = runProgram({"--diags"});
  EXPECT_EQ(1, missingValue.status) << missingValue.errors;
  EXPECT_NE(std::string::npos, missingValue.errors.find("diags")) << missingValue.errors;
}

TEST(Program, AWellFormedCommandLineConfiguresTheLoggersAndOpensTheWindow) {
  QProcess program;
  program.setProcessEnvironment(childEnvironment());
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(MARQUELLE_PROGRAM, {"-d", "app.shell:info", "--unknown"});
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (output.find("diagnostics logger: app.shell") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline &&
         program.state() != QProcess::NotRunning) {
    program.waitForReadyRead(1000);
    output += program.readAll().toStdString();
  }
  EXPECT_NE(std::string::npos, output.find("diagnostics logger: app.shell")) << output;
  // The window waits for the user: the program is still running.
  EXPECT_FALSE(program.waitForFinished(2000)) << output;
  program.kill();
  program.waitForFinished();
}

// The smoke run, on a copy of the demo in a directory of its own (the demo's maker has a test of
// its own, and making it again in the child took a fifth of this program's time): opened by the
// real window, analysed again, a background frame rendered over the copy's, grabbed,
// saved and left through File > Exit.
TEST(Program, TheSmokeRunOpensAnalysesRendersAndExits) {
  marquelle::testing::TemporaryDirectory files;
  const std::filesystem::path directory =
      marquelle::testing::copyOfDemoProject(files.path() / "demo").parent_path();
  // The frame the run renders, the background clip's first ("01.tif" beside the clip's
  // description "%02d.tif.xml"), is written again: later than the copy made it.
  std::vector<std::filesystem::path> rendered;
  for (const auto& entry : std::filesystem::directory_iterator(directory / "background"))
    if (std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])))
      rendered.push_back(entry.path());
  ASSERT_FALSE(rendered.empty());
  const std::filesystem::path first = *std::min_element(rendered.begin(), rendered.end());
  const auto copied = std::filesystem::last_write_time(first);
  QProcess program;
  program.setProcessEnvironment(childEnvironment());
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(MARQUELLE_SMOKE, {QString::fromStdString(directory.string())});
  ASSERT_TRUE(program.waitForFinished(900000)) << "did not end";
  const std::string output = program.readAll().toStdString();
  EXPECT_EQ(QProcess::NormalExit, program.exitStatus()) << output;
  EXPECT_EQ(0, program.exitCode()) << output;
  for (const char* step : {"demo:", "open:", "analysis:", "render:", "save and exit:"})
    EXPECT_NE(std::string::npos, output.find(step)) << step << "\n" << output;
  const QImage grab(QString::fromStdString((directory / "smoke.png").string()));
  ASSERT_FALSE(grab.isNull()) << output;
  // The program's first window: a good share of the screen both share.
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_GE(grab.width(), available.width() * 3 / 4) << grab.width();
  EXPECT_GE(grab.height(), available.height() * 3 / 4) << grab.height();
  marquelle::testing::saveScreenshot(grab, "smoke");
  // The rendered background frame is in its clip's directory, written by the run.
  ASSERT_TRUE(std::filesystem::exists(first)) << first << "\n" << output;
  EXPECT_GT(std::filesystem::last_write_time(first), copied) << first << "\n" << output;
}

}  // namespace
