/*
 * Exercises the program's start and settings, then makes a demo project and opens a copy of it.
 * The Shell fixture gives a test a live application object and a settings store of its own; the
 * command line and start-up tests need neither. Loggers, the diagnostics switch and the working
 * folder are global to the process, so tests that change them put them back or silence them
 * afterwards. The last test joins the parts: it makes, copies, loads, undoes and loads again, and
 * depends on that order.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo_maker.h"
#include "app/file_settings.h"
#include "app/framework/controller.h"
#include "app/framework/load_command.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/marquelle.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/scene_node.h"
#include "app/start_up.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"
#include "testing/nodal_clip.h"
#include "testing/stream_capture.h"
#include "testing/temporary_directory.h"

namespace {

using namespace marquelle::app;
namespace diagnostics = marquelle::core::diagnostics;

// Every test runs inside the program's own application object, with its settings in a fresh
// directory of the test's.
class Shell : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so the directory exists. setPath affects only
  // QSettings objects made later, hence it must come before the first one.
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettingsDirectory.path().string()));
    // A default-constructed QSettings takes its organisation and application names from the
    // application object's static properties, so this needs mApplication to be constructed
    // already.
    QSettings().clear();
  }
  // Runs before the members are destroyed, while the application and the settings directory still
  // exist.
  void TearDown() override { QSettings().clear(); }

  // The application object keeps a reference to the argument count for its whole life.
  inline static int sArgc = 1;
  // A writable array, because QApplication takes a char** and may rearrange the arguments it is
  // given.
  inline static char sName[] = "shell_test";
  inline static char* sArgv[] = {sName, nullptr};
  // Declared before the directory, so it is constructed first and destroyed last. Qt allows one
  // application object at a time; a test's object is gone before the next test makes its own.
  Marquelle mApplication{sArgc, sArgv};
  marquelle::testing::TemporaryDirectory mSettingsDirectory;
};

// Both ends are included, in ascending order. When first is greater than last the list is empty,
// which the history size test relies on for a limit of 0.
QStringList paths(int first, int last) {
  QStringList list;
  for (int i = first; i <= last; ++i) list.append(QString("/projects/p%1.mqs").arg(i));
  return list;
}

// Works on its own copy of the list. Paths added in ascending order are expected back newest
// first, so this turns the input order into the expected one.
QStringList reversed(QStringList list) {
  std::reverse(list.begin(), list.end());
  return list;
}

TEST_F(Shell, KeepsItsSettingsUnderTheMakersNameAndTheProgramsName) {
  FileSettings::setOpenDirectory("/home/u/projects");
  // Names the store explicitly instead of through the application object, so the value is found
  // only if both names agree with those FileSettings writes under.
  EXPECT_EQ("/home/u/projects",
            QSettings("Brenwick Labs", "Marquelle 1").value("OpenDirectory").toString());
}

TEST_F(Shell, FileSettingsAreEmptyUntilWrittenAndReadBackAsWritten) {
  EXPECT_TRUE(FileSettings::getOpenDirectory().isEmpty());
  EXPECT_TRUE(FileSettings::getImportDirectory().isEmpty());
  EXPECT_TRUE(FileSettings::getImportFilter().isEmpty());
  EXPECT_TRUE(FileSettings::getImportDialogGeometry().isEmpty());
  // With nothing stored the size is 10, not 0, so a history works before anyone sets a limit.
  EXPECT_EQ(10, FileSettings::getHistorySize());
  EXPECT_TRUE(FileSettings::getProjectHistory().isEmpty());
  EXPECT_TRUE(FileSettings::getImportHistory().isEmpty());

  // The explicit length matters: the data holds zero bytes, and without it QByteArray would stop
  // at the first one, after four bytes.
  const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8);
  FileSettings::setOpenDirectory("/home/u/Café");
  FileSettings::setImportDirectory("/home/u/clips");
  FileSettings::setImportFilter("Image directories");
  FileSettings::setImportDialogGeometry(geometry);
  EXPECT_EQ("/home/u/Café", FileSettings::getOpenDirectory());
  EXPECT_EQ("/home/u/clips", FileSettings::getImportDirectory());
  EXPECT_EQ("Image directories", FileSettings::getImportFilter());
  EXPECT_EQ(geometry, FileSettings::getImportDialogGeometry());
}

TEST_F(Shell, AHistoryKeepsTheTenNewestFirstAndAReopenMovesUp) {
  for (const QString& path : paths(1, 11)) FileSettings::addToProjectHistory(path);
  // Eleven additions to a list of ten push out the oldest, p1, leaving p11 down to p2.
  EXPECT_EQ(reversed(paths(2, 11)), FileSettings::getProjectHistory());

  // Reopening p5 moves it rather than adding it twice, so the list stays at ten and p2 remains the
  // last entry.
  FileSettings::addToProjectHistory("/projects/p5.mqs");
  QStringList expected = reversed(paths(2, 11));
  expected.removeAll("/projects/p5.mqs");
  expected.prepend("/projects/p5.mqs");
  EXPECT_EQ(expected, FileSettings::getProjectHistory());

  // Letter case tells paths apart; the import history is another list.
  FileSettings::addToProjectHistory("/projects/P5.mqs");
  // P5 is a new entry beside p5. It makes eleven, so p2 falls off the end and the size is still
  // ten.
  EXPECT_EQ("/projects/P5.mqs", FileSettings::getProjectHistory().value(0));
  EXPECT_EQ("/projects/p5.mqs", FileSettings::getProjectHistory().value(1));
  EXPECT_EQ(10, FileSettings::getProjectHistory().size());
  EXPECT_TRUE(FileSettings::getImportHistory().isEmpty());
  FileSettings::addToImportHistory("/clips/Café/frames");
  EXPECT_EQ(QStringList{"/clips/Café/frames"}, FileSettings::getImportHistory());
}

TEST_F(Shell, ARemovalDropsThePathAndLeavesTheRestInOrder) {
  for (const QString& path : paths(1, 4)) FileSettings::addToImportHistory(path);
  FileSettings::removeFromImportHistory("/projects/p3.mqs");
  // Removing a path that is not in the list changes nothing and raises no error.
  FileSettings::removeFromImportHistory("/projects/absent.mqs");
  EXPECT_EQ((QStringList{"/projects/p4.mqs", "/projects/p2.mqs", "/projects/p1.mqs"}),
            FileSettings::getImportHistory());
  for (const QString& path : paths(1, 4)) FileSettings::removeFromImportHistory(path);
  EXPECT_TRUE(FileSettings::getImportHistory().isEmpty());
  // Looks at the stored array itself: once the last path is removed its recorded length must be 0
  // too, not just the list the getter returns.
  EXPECT_EQ(0, QSettings().beginReadArray("ImportHistory"));
}

// The size is set by hand in the settings; it trims at the next addition, never at a removal.
TEST_F(Shell, TheHistorySizeTrimsAtTheNextAddition) {
  struct Case {
    // A QVariant, since one case stores text where a number belongs.
    QVariant size;
    int kept;
  };
  // A negative size acts as 0, text that is no number falls back to the default of 10, and 12
  // shows that a limit above the default is honoured.
  const std::vector<Case> cases{{3, 3}, {1, 1}, {0, 0}, {-5, 0}, {"abc", 10}, {12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.toString().toStdString());
    QSettings().clear();
    // Leaves room for all 13 paths, so that nothing is trimmed before the case's own size is
    // stored.
    QSettings().setValue("FileHistorySize", 20);
    for (const QString& path : paths(1, 13)) FileSettings::addToProjectHistory(path);
    ASSERT_EQ(13, FileSettings::getProjectHistory().size());

    QSettings().setValue("FileHistorySize", c.size);
    // Leaves p2 to p13, twelve entries, even where the new limit is lower.
    FileSettings::removeFromProjectHistory("/projects/p1.mqs");
    EXPECT_EQ(12, FileSettings::getProjectHistory().size());
    FileSettings::addToProjectHistory("/projects/p14.mqs");
    // With a limit of 3 the addition of p14 leaves paths(12, 14) reversed: p14, p13, p12. With 12
    // it leaves p14 down to p3. With 0 the range is paths(15, 14), which is empty, so not even the
    // new path is kept.
    EXPECT_EQ(reversed(paths(14 - c.kept + 1, 14)), FileSettings::getProjectHistory());
  }
}

TEST_F(Shell, AStoredHistorySizeIsAtMostTwenty) {
  // 50 comes back as 20, while 3, being within the limit, comes back unchanged.
  FileSettings::setHistorySize(50);
  EXPECT_EQ(20, FileSettings::getHistorySize());
  FileSettings::setHistorySize(3);
  EXPECT_EQ(3, FileSettings::getHistorySize());
}

// Entries written by another run come back as stored, an empty one included.
TEST_F(Shell, AHistoryIsReadInStoredOrderWithEmptyEntries) {
  {
    QSettings settings;
    // This is the layout the histories are stored in: an array named for the list, with the path
    // of an entry under "Filename". Changing either name would lose histories already on disk.
    settings.beginWriteArray("ProjectHistory");
    const QStringList stored{"/b.mqs", "", "/a.mqs"};
    for (int i = 0; i < stored.size(); ++i) {
      settings.setArrayIndex(i);
      settings.setValue("Filename", stored[i]);
    }
    // The array was begun without a size, so endArray is what records the number of entries; a
    // reader depends on it.
    settings.endArray();
  }
  EXPECT_EQ((QStringList{"/b.mqs", "", "/a.mqs"}), FileSettings::getProjectHistory());
  FileSettings::addToProjectHistory("/a.mqs");
  // The path re-added was last and moves to the front; the empty entry is neither dropped nor
  // merged.
  EXPECT_EQ((QStringList{"/a.mqs", "/b.mqs", ""}), FileSettings::getProjectHistory());
}

// Holds words as a C-style argument list, with a program name in front as main receives it. It
// owns the strings the pointers refer to, so it must outlive their use, and it is to be used in
// place: a copy's pointers would still refer to the first object's strings.
struct Arguments {
  explicit Arguments(std::vector<std::string> words) : mWords(std::move(words)) {
    mPointers.push_back("marquelle");
    // Takes the pointers from the member and not from the parameter, whose strings have been moved
    // away by now.
    for (const std::string& word : mWords) mPointers.push_back(word.c_str());
  }
  // Counts the program name too, so no words give 1. The pointer list has no null at its end; this
  // count is its only bound.
  int count() const { return static_cast<int>(mPointers.size()); }
  const char* const* values() const { return mPointers.data(); }

 private:
  std::vector<std::string> mWords;
  std::vector<const char*> mPointers;
};

// Parsing only collects: a value such as "a:info,c:detail" stays one string here, and is split
// when the loggers are configured. Separate options keep their order on the command line.
TEST(CommandLine, TakesLoggerSettingsInOrderAndOneProject) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> diags;
    std::string project;
  };
  const std::vector<Case> cases{
      {{}, {}, ""},
      {{"-d", "a:info", "-d", "b:warning"}, {"a:info", "b:warning"}, ""},
      {{"--diags", "b:warning", "--diags=a:info,c:detail"}, {"b:warning", "a:info,c:detail"}, ""},
      {{"/p/Café/a.mqs"}, {}, "/p/Café/a.mqs"},
      {{"--loadproject", "/p/a.mqs", "-d", "a:info"}, {"a:info"}, "/p/a.mqs"},
      {{"--loadproject=/p/a.mqs"}, {}, "/p/a.mqs"},
      // Unknown options are ignored, and a bare word after one is the project.
      {{"--unknown", "/p/a.mqs", "-x", "--other=1"}, {}, "/p/a.mqs"},
      // A relative name is made absolute against the working folder the program starts in.
      {{"demo/demo.mqs"}, {}, std::filesystem::current_path().string() + "/demo/demo.mqs"},
      {{"--loadproject=a.mqs"}, {}, std::filesystem::current_path().string() + "/a.mqs"},
  };
  for (const Case& c : cases) {
    const Arguments arguments(c.words);
    const CommandLine line = parseCommandLine(arguments.count(), arguments.values());
    EXPECT_EQ(c.diags, line.diags) << ::testing::PrintToString(c.words);
    EXPECT_EQ(c.project, line.loadProject) << ::testing::PrintToString(c.words);
  }
}

TEST(CommandLine, RefusesASecondProjectAndAnOptionWithoutItsValue) {
  // A bare word and --loadproject fill the same option, so mixing the two forms counts as giving
  // it twice, just as two bare words do.
  const std::vector<std::vector<std::string>> twice{
      {"/p/a.mqs", "/p/b.mqs"}, {"--loadproject", "/p/a.mqs", "/p/b.mqs"}};
  for (const auto& words : twice) {
    const Arguments arguments(words);
    EXPECT_THROW(parseCommandLine(arguments.count(), arguments.values()),
                 boost::program_options::multiple_occurrences)
        << ::testing::PrintToString(words);
  }
  const Arguments bare({"-d"});
  // Checked against the library's base error class, so the test does not depend on which of its
  // errors a missing value raises.
  EXPECT_THROW(parseCommandLine(bare.count(), bare.values()), boost::program_options::error);
}

TEST(CommandLine, ConfiguresTheNamedLoggersOntoTheLogStream) {
  // Static, so that the stream outlives the test body: the loggers directed to it are global and
  // remain reachable by name after the test.
  static std::ostringstream log;
  // Takes what is written to std::cerr while the loggers are configured, so that the order of the
  // settings can be checked from the echo.
  marquelle::testing::StreamCapture echo(std::cerr);
  const Arguments arguments({"-d", "shell.cla:info", "-d", "shell.clb:warning,shell.clc:detail"});
  const CommandLine line = readCommandLine(arguments.count(), arguments.values(), log);
  EXPECT_EQ(2u, line.diags.size());
  // The second option carries two settings separated by a comma, so two options configure three
  // loggers.
  EXPECT_EQ(diagnostics::level::Info, diagnostics::getLogger("shell.cla")->getLevel());
  EXPECT_EQ(diagnostics::level::Warning, diagnostics::getLogger("shell.clb")->getLevel());
  EXPECT_EQ(diagnostics::level::Detail, diagnostics::getLogger("shell.clc")->getLevel());
  const std::string echoed = echo.text();
  EXPECT_LT(echoed.find("shell.cla"), echoed.find("shell.clb")) << echoed;
  EXPECT_LT(echoed.find("shell.clb"), echoed.find("shell.clc")) << echoed;

  // The switch is shared by the whole process; its former value is kept and put back once the
  // report is made.
  const bool enabled = diagnostics::isEnabled();
  diagnostics::setEnabled(true);
  diagnostics::getLogger("shell.cla")->beginReport(diagnostics::level::Info) << "reached the log";
  diagnostics::getLogger("shell.cla")->endReport();
  diagnostics::setEnabled(enabled);
  // Silences the loggers again, as their levels would otherwise carry over into later tests.
  for (const char* name : {"shell.cla", "shell.clb", "shell.clc"})
    diagnostics::getLogger(name)->setLevel(diagnostics::level::Nothing);
  EXPECT_NE(std::string::npos, log.str().find("reached the log")) << log.str();

  // A malformed value reaches the caller, the settings before it applied.
  const Arguments malformed({"-d", "shell.cld:info,shell.cle\\q:info"});
  EXPECT_ANY_THROW(readCommandLine(malformed.count(), malformed.values(), log));
  // The list is applied from left to right without being undone: shell.cld has its level although
  // shell.cle\q, after it, is refused.
  EXPECT_EQ(diagnostics::level::Info, diagnostics::getLogger("shell.cld")->getLevel());
  diagnostics::getLogger("shell.cld")->setLevel(diagnostics::level::Nothing);
}

// What escapes the start is written as one line on the error stream and ends the program with 1.
TEST(StartUp, ReportsWhatEscapesAndExitsWithOne) {
  struct Case {
    std::string name;
    std::function<int()> body;
    int status;
    // The expected error text. When it ends with a newline it is the whole output; otherwise it is
    // a part that must occur in it.
    std::string written;
  };
  const Arguments twice({"/p/a.mqs", "/p/b.mqs"});
  const std::vector<Case> cases{
      {"normal run", [] { return 0; }, 0, ""},
      {"its own status", [] { return 7; }, 7, ""},
      {"engine exception",
       []() -> int {
         throw marquelle::core::exception::Exception("failed to connect main window signals");
       },
       1, "failed to connect main window signals\n"},
      {"standard exception", []() -> int { throw std::invalid_argument("bad"); }, 1, "bad\n"},
      {"anything else", []() -> int { throw 42; }, 1, "Unknown error\n"},
      {"command line",
       [&]() -> int {
         // Raises a real parsing error instead of a made-up one, so the message checked is the one
         // a user would see. The return only satisfies the lambda's type.
         parseCommandLine(twice.count(), twice.values());
         return 0;
       },
       1, "option '--loadproject' cannot be specified more than once"},
  };
  for (const Case& c : cases) {
    std::ostringstream errors;
    EXPECT_EQ(c.status, runReported(c.body, errors)) << c.name;
    // The empty test comes first because back() must not be called on an empty string. "bad\n" is
    // compared whole; the command line message, which has no newline here, is searched for, and
    // the output need only end with a line break.
    if (c.written.empty() || c.written.back() == '\n') {
      EXPECT_EQ(c.written, errors.str()) << c.name;
    } else {
      EXPECT_NE(std::string::npos, errors.str().find(c.written)) << c.name << ": " << errors.str();
      EXPECT_EQ('\n', errors.str().back()) << c.name;
    }
  }
}

// A receiver whose handler throws for one event type and counts the next one, so a test can tell
// whether delivery goes on after a failure.
class Throwing : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
    if (event->type() == QEvent::User + 1) ++mDelivered;
    return QObject::event(event);
  }
  int mDelivered = 0;
};

TEST_F(Shell, AnExceptionFromAnEventHandlerIsLoggedAndDropped) {
  static std::ostringstream log;
  const bool enabled = diagnostics::isEnabled();
  diagnostics::setEnabled(true);
  // Directs the logger to the test's stream, which is static so that it stays valid for as long as
  // a handler refers to it.
  diagnostics::setLoggerLevel("app.shell", diagnostics::level::Error,
                              std::make_shared<diagnostics::StreamHandler>(log));
  Throwing receiver;
  QEvent failing(QEvent::User);
  // The exception does not reach the caller of sendEvent; the event is reported as not handled.
  EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &failing));
  // A posted one goes through the event loop, which runs on.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  // Queued behind the failing event, so it can be counted only if the loop survives the exception.
  // Posted events belong to Qt, which deletes them, hence the heap; the one sent directly stays on
  // the stack.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 1)));
  QCoreApplication::processEvents();
  // Logging is put back before the checks, because a failing ASSERT leaves the test at once and
  // would skip it.
  diagnostics::setLoggerLevel("app.shell", diagnostics::level::Nothing, nullptr);
  diagnostics::setEnabled(enabled);
  EXPECT_EQ(1, receiver.mDelivered);
  const std::string text = log.str();
  const auto first = text.find("handler failed");
  ASSERT_NE(std::string::npos, first) << text;
  // The second search starts past the first match, so the message must have been logged twice: for
  // the event sent and for the one posted.
  EXPECT_NE(std::string::npos, text.find("handler failed", first + 1)) << text;
}

// Offscreen there is no OpenGL: the user is told so in the one critical message.
TEST_F(Shell, WithoutOpenGLOnlyTheCriticalMessageIsShown) {
  QString title, text;
  int boxes = 0;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QMessageBox::StandardButton> buttons;
  QTimer answer;
  int polls = 0;
  // checkOpenGL does not return while its message box is open, so the answer has to come from a
  // timer, which the box's own event loop keeps running.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // Gives up after a minute: the message never came, and the check below says so.
    if (++polls > 1200) answer.stop();
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Until a box is up there is nothing to answer, and the next tick tries again.
    if (!box) return;
    ++boxes;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (QAbstractButton* button : box->buttons()) buttons.push_back(box->standardButton(button));
    // Closes the box, which lets checkOpenGL return. A further box would be answered the same way
    // and counted, so the check for one box below also shows that no second message follows.
    box->button(QMessageBox::Ok)->click();
  });
  // A tick every 50 ms makes the limit of 1200 polls about 60 seconds.
  answer.start(50);
  EXPECT_FALSE(checkOpenGL());
  answer.stop();
  EXPECT_EQ(1, boxes);
  EXPECT_EQ("Marquelle", title);
  EXPECT_EQ(QMessageBox::Critical, icon);
  EXPECT_EQ(std::vector<QMessageBox::StandardButton>{QMessageBox::Ok}, buttons);
  EXPECT_TRUE(text.startsWith("We are sorry. Marquelle will not run on this computer because"))
      << text.toStdString();
  // Blank lines divide the message into three paragraphs.
  EXPECT_EQ(3, text.split("\n\n").size());
  EXPECT_TRUE(text.endsWith("manufacturer's web site.\n")) << text.toStdString();
}

// Collects the node itself, if it is of the kind, and then its descendants, child by child in tree
// order; it searches below a match too. Callers index the result, so this order matters. The
// pointers do not own the nodes and hold only while the tree keeps them.
template <class Kind>
std::vector<Kind*> nodesOfKind(marquelle::app::framework::BaseNode& node) {
  std::vector<Kind*> found;
  if (auto* kind = dynamic_cast<Kind*>(&node)) found.push_back(kind);
  for (int i = 0; i < node.childCount(); ++i) {
    for (Kind* below : nodesOfKind<Kind>(*node.child(i))) found.push_back(below);
  }
  return found;
}

// The working folder of the process, changed for the life of the guard.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder)
      : mPrevious(std::filesystem::current_path()) {
    // Throws if the folder cannot be entered; no destructor runs then, and the working folder is
    // still the old one.
    std::filesystem::current_path(folder);
  }
  // Uses the overload with an error code, since an exception leaving a destructor would end the
  // program.
  ~WorkingFolder() {
    std::error_code error;
    std::filesystem::current_path(mPrevious, error);
  }

 private:
  std::filesystem::path mPrevious;
};

// The demo, made from a relative folder name in one working folder, is copied elsewhere and the
// original removed; the copy is read back from another working folder, through a relative name,
// as the window's Open reads it: analysed, with its scene, its move and the background clip's
// frames all there, and its clip reading the copy's frames.
TEST_F(Shell, TheDemoMakerSavesAnAnalysedProjectWithItsBackgroundRendered) {
  namespace framework = marquelle::app::framework;
  namespace models = marquelle::app::models;
  namespace fs = std::filesystem;
  const marquelle::testing::TemporaryDirectory directory;
  for (const char* folder : {"made", "elsewhere"}) fs::create_directories(directory.path() / folder);
  fs::path file;
  {
    // Confined to this block so that the process has left the folder before it is removed further
    // down.
    const WorkingFolder made(directory.path() / "made");
    file = makeDemoProject("demo");
  }
  // The maker is given the relative name "demo" but returns an absolute path, which still holds
  // after the working folder has changed back.
  EXPECT_EQ(directory.path() / "made/demo/demo.mqs", file);
  ASSERT_TRUE(fs::is_regular_file(directory.path() / "made/demo/demo.mqs"));

  int frames = 0;
  for (const auto& entry : fs::directory_iterator(directory.path() / "made/demo/frames")) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(marquelle::testing::readPng(entry.path().string(), width, height, rgb))
        << entry.path();
    EXPECT_EQ(480, width);
    EXPECT_EQ(360, height);
    ++frames;
  }
  EXPECT_EQ(24, frames);
  fs::copy(directory.path() / "made/demo", directory.path() / "copy", fs::copy_options::recursive);
  // With the original gone, anything the project stored as an absolute path into it could no
  // longer be found, so the load succeeds only if the copy stands on its own.
  fs::remove_all(directory.path() / "made");
  // Declared after the temporary directory and so destroyed before it: the process leaves the
  // folder before the directory is cleared away.
  const WorkingFolder elsewhere(directory.path() / "elsewhere");

  framework::Controller controller(50);
  framework::Tree importTree(&controller, false);
  framework::Tree projectTree(&controller, false);
  // The wiring has an order: trees need the controller, a root node needs its tree, and Projects
  // needs the selection of the import tree besides its own tree.
  auto importRoot = std::make_shared<models::ImportExportNode>(&importTree);
  importTree.setRoot(importRoot);
  framework::Selection importSelection(&importTree);
  auto projects = std::make_shared<models::Projects>(&projectTree, &importSelection);
  projectTree.setRoot(projects);
  auto open = std::make_shared<framework::LoadCommand<models::Projects>>(*projects);
  open->setFilename("../copy/demo.mqs");
  // The command needs its file name before the check, and the check precedes execution; a refusal
  // prints the load error kept by the projects node.
  ASSERT_TRUE(controller.checkCanExecute(open)) << projects->getLoadError();
  controller.execute(open);
  ASSERT_EQ(1, projects->childCount());

  const auto analyses = nodesOfKind<models::AnalysisNodeImpl>(*projects);
  ASSERT_EQ(1u, analyses.size());
  EXPECT_TRUE(analyses[0]->hasAnalysisResults());
  EXPECT_TRUE(analyses[0]->isAnalysisComplete());
  // The scene comes with a move of its own; the demo's is the one made after it, which holds the
  // background clip.
  const auto scenes = nodesOfKind<models::SceneNode>(*projects);
  ASSERT_EQ(1u, scenes.size());
  const auto moves = nodesOfKind<models::CameraMoveNode>(*scenes[0]);
  ASSERT_EQ(2u, moves.size());
  EXPECT_TRUE(nodesOfKind<models::BackgroundClipNode>(*moves[0]).empty());
  // Relies on tree order: the move that came with the scene is first and has no background clip,
  // the demo's is second and has one.
  const auto backgrounds = nodesOfKind<models::BackgroundClipNode>(*moves[1]);
  ASSERT_EQ(1u, backgrounds.size());
  EXPECT_EQ("Nearest frame", backgrounds[0]->getProperties().mToolset.mStrategy.mName);
  EXPECT_TRUE(backgrounds[0]->hasFrames());
  EXPECT_TRUE(backgrounds[0]->isComplete());

  // The last frame read through the clip is the copy's last image.
  auto* clip = dynamic_cast<models::VideoClip*>(analyses[0]->getVideoClipModel());
  ASSERT_NE(nullptr, clip);
  ASSERT_EQ(24, clip->getFrameCount());
  std::error_code error;
  EXPECT_TRUE(fs::equivalent(directory.path() / "copy/frames", clip->getMovie()->getDirectory(),
                             error))
      << clip->getMovie()->getDirectory();
  // Frames count from 0, so 23 is the last of 24.
  ASSERT_TRUE(clip->positionMovie(23, true));
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(directory.path() / "copy/frames"))
    images.push_back(entry.path());
  // A directory is listed in no particular order; sorting by name puts the last frame's image at
  // the back.
  std::sort(images.begin(), images.end());
  ASSERT_EQ(24u, images.size());
  int width = 0, height = 0;
  std::vector<std::uint8_t> last;
  ASSERT_TRUE(marquelle::testing::readPng(images.back().string(), width, height, last));
  const unsigned char* read = clip->getMovie()->getVideoTrack().getRgbData();
  ASSERT_NE(nullptr, read);
  // The frame buffer is a bare pointer without a length, so the decoded image sets how many bytes
  // are compared.
  EXPECT_TRUE(std::equal(last.begin(), last.end(), read));

  // Its rendered background folder deleted, the copy opens with the clip to be rendered again.
  controller.undo();
  ASSERT_EQ(0, projects->childCount());
  fs::remove_all(directory.path() / "copy/background");
  // The second load is a new command, which reads the file again and so meets the missing folder.
  auto again = std::make_shared<framework::LoadCommand<models::Projects>>(*projects);
  again->setFilename("../copy/demo.mqs");
  ASSERT_TRUE(controller.checkCanExecute(again)) << projects->getLoadError();
  controller.execute(again);
  const auto unrendered = nodesOfKind<models::BackgroundClipNode>(*projects);
  ASSERT_EQ(1u, unrendered.size());
  // Missing frames do not make the load fail: the clip's node is there, but without frames and
  // marked as not complete.
  EXPECT_FALSE(unrendered[0]->hasFrames());
  EXPECT_FALSE(unrendered[0]->isComplete());
}

}  // namespace
