// The about, welcome and help windows on Xvfb, and the select frames and diagnostics dialogs run
// from the main window's actions, each grabbed as the screen shows it. The main window is driven
// through its menus where the action stands in one; its dialogs are answered from a timer.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app/about_dialog.h"
#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/help/help_window.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/nodes/project.h"
#include "app/ui/tree_view.h"
#include "app/welcome_dialog.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "testing/display.h"
#include "testing/indexed_clip_directory.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/signal_log.h"
#include "testing/stream_capture.h"
#include "testing/temporary_directory.h"
#include "testing/url_catcher.h"
#include "testing/widget_child.h"
#include "ui_main_window.h"

namespace marquelle::app {
namespace {

using marquelle::testing::child;

// Pending events are handled first, so that painting already asked for reaches the screen before
// it is read. An empty result from saving counts as a failure, but the test goes on.
void grab(QWidget& window, const std::string& label) {
  QCoreApplication::processEvents();
  EXPECT_FALSE(testing::saveScreenshot(testing::grabFromScreen(window), label).empty());
}

// The dialog is shown with show(), not run as a modal loop, so the test can resize it, read its
// labels and click its button in plain sequence.
TEST(AboutDialogTest, ShowsVersionBuildAndTheLibrariesWithTheirLicencesAtAFixedSize) {
  QMainWindow parent;
  AboutDialog dialog(&parent);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ("About Marquelle", dialog.windowTitle());
  EXPECT_EQ(QSize(384, 468), dialog.size());
  EXPECT_EQ(QSize(384, 468), dialog.minimumSize());
  EXPECT_EQ(QSize(384, 468), dialog.maximumSize());
  // Equal minimum and maximum sizes clamp each resize: asking for 500 by 600 must leave 384 by
  // 468.
  dialog.resize(500, 600);
  EXPECT_EQ(QSize(384, 468), dialog.size());
  EXPECT_EQ("Version: 1.0.12", child<QLabel>(dialog, "versionLabel")->text());
  // Only the fixed words of the build label are compared, since number and date change from build
  // to build. A label that contains "unknown" fails.
  const QString build = child<QLabel>(dialog, "buildLabel")->text();
  EXPECT_TRUE(build.startsWith("Build number ")) << build.toStdString();
  EXPECT_TRUE(build.contains(" created on ")) << build.toStdString();
  EXPECT_FALSE(build.contains("unknown")) << build.toStdString();
  // The logo loads from the shell's resources.
  EXPECT_FALSE(QPixmap(":/images/marquellelogo360.jpg").isNull());
  const QString credits = child<QTextBrowser>(dialog, "textBrowser")->toPlainText();
  for (const char* text : {"Qt under the LGPLv3", "OpenSceneGraph project under the OpenSceneGraph license",
                           "FFmpeg project under the GPLv2+", "FreeType under the FreeType license"}) {
    EXPECT_TRUE(credits.contains(text)) << text << " in " << credits.toStdString();
  }
  EXPECT_FALSE(credits.contains("Nokia"));
  EXPECT_FALSE(credits.contains("LGPLv2.1"));
  EXPECT_TRUE(child<QLabel>(dialog, "eulaLabel")->text().contains("End User Licence Agreement"));
  grab(dialog, "about");
  QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
  // A dialog's result starts as Rejected, so Accepted here proves that the click on Ok reached the
  // button and closed the dialog.
  EXPECT_EQ(QDialog::Accepted, dialog.result());
}

// The constructor itself must throw, both for no parent and for a QMainWindow that is not the
// program's own. ADD_FAILURE is reached only when construction succeeds.
TEST(WelcomeDialogTest, RefusesAParentThatIsNoMainWindow) {
  QMainWindow other;
  // The casts give both list entries the type QWidget*, without which the range of the loop could
  // not be deduced.
  for (QWidget* parent : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&other)}) {
    try {
      WelcomeDialog dialog(parent);
      ADD_FAILURE() << "no exception";
    } catch (const core::exception::Exception& e) {
      EXPECT_STREQ("failed to initialise welcome dialog", e.what());
    }
  }
}


// Counts the modal widgets that come up while it lives and rejects each.
class ModalWatch {
 public:
  // The timer also fires inside the event loop of a modal dialog, so a dialog that would block the
  // test is rejected within a few milliseconds and the blocked call returns.
  ModalWatch() {
    mTimer.setInterval(5);
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
      // The cast lets only QDialogs count. Another kind of modal widget is neither counted nor
      // closed.
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++mSeen;
        dialog->reject();
      }
    });
    mTimer.start();
  }
  int seen() const { return mSeen; }

 private:
  QTimer mTimer;
  int mSeen = 0;
};

// The help files beside bin/ as the main window finds them, moved aside or replaced for a test
// and put back when it ends.
class HelpFilesChanged {
 public:
  // Goes up from the directory of the executable to its parent: for /x/bin the result is
  // /x/Resources.
  static QString resources() {
    return QFileInfo(QCoreApplication::applicationDirPath()).dir().filePath("Resources");
  }
  // The file keeps its content under the added suffix ".kept". Create this object before the main
  // window, which looks for the help files as it opens.
  explicit HelpFilesChanged(const QString& name) : mPath(QDir(resources()).filePath(name)) {
    EXPECT_TRUE(QFile::rename(mPath, mPath + ".kept"));
  }
  // QFile::rename does not overwrite, so a replacement written by the test has to go first. When
  // the test wrote none, the removal fails without effect.
  ~HelpFilesChanged() {
    QFile::remove(mPath);
    EXPECT_TRUE(QFile::rename(mPath + ".kept", mPath));
  }
  const QString& path() const { return mPath; }

 private:
  QString mPath;
};

// Each test gets its own settings directory and its own directory for clips, and opens the main
// window itself, so that it can first change what the window finds at its start.
class MainWindowWindows : public ::testing::Test {
 protected:
  // Must run before the window exists, because a new path applies only to QSettings objects made
  // later. Each test so starts with no stored settings and leaves those of the user alone.
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
  }
  // Destroys the window while both temporary directories still exist. A test that already reset
  // it, or never opened it, loses nothing.
  void TearDown() override { window.reset(); }

  // The new window is built before the assignment destroys an old one, so a test that imitates a
  // restart resets the window first. Otherwise two main windows would exist for a moment.
  MainWindow& open() {
    window = std::make_unique<MainWindow>();
    EXPECT_TRUE(testing::activate(*window));
    return *window;
  }
  // The reference belongs to the current window: fetch it again after a reset and a new open().
  Ui_MainWindow& form() { return window->getForm(); }

  // Opens the menu of the menu bar and clicks the action in it, as a user does.
  void clickMenu(QMenu* menu, QAction* action) {
    QMenuBar* bar = window->menuBar();
    // The click goes to the centre of the menu's title, in the coordinates of the menu bar. The
    // popup may appear later, hence the wait of up to 5 seconds.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    const bool shown = menu->actions().contains(action) && action->isVisible();
    // Closes the popup before a failing assertion leaves the function, since an open popup would
    // keep taking the mouse and keyboard input of what follows.
    if (!shown || !action->isEnabled()) menu->close();
    // A failed ASSERT returns from this helper only. The calling test goes on unless it wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(shown) << action->objectName().toStdString() << " is not in the menu";
    ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    grab(*menu, "menu_" + menu->title().toStdString());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
  }

  // The dialog's check box as the welcome window shows it, unticked or ticked by a click.
  static void setShowBox(QWidget& dialog, bool ticked) {
    auto* box = child<QCheckBox>(dialog, "showCheckBox");
    // Clicks only when the state differs, because a click toggles: a box already in the wanted
    // state would otherwise end in the opposite one.
    if (box->isChecked() != ticked) QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(ticked, box->isChecked());
  }
  // Gives an invalid QVariant while the key was never written, so a comparison with false also
  // proves that something was stored.
  static QVariant storedShowSetting() { return QSettings().value("ShowWelcomeOnStartup"); }

  testing::TemporaryDirectory mSettings;
  testing::TemporaryDirectory files;
  // Declared after the directories and therefore destroyed before them, even without TearDown.
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowWindows, AboutOpensFromTheHelpMenu) {
  open();
  testing::ModalAnswers answers;
  // The answer is queued before the menu click, because the modal dialog holds the control until
  // something closes it.
  answers.add([](QWidget* dialog) {
    EXPECT_EQ("About Marquelle", dialog->windowTitle());
    EXPECT_EQ("Version: 1.0.12", child<QLabel>(*dialog, "versionLabel")->text());
    grab(*dialog, "about_from_menu");
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  clickMenu(form().menuHelp, form().actionAboutMarquelle);
  // No pending answer means that the dialog came up and was dealt with. The next check makes sure
  // that no modal widget stayed behind.
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

// Follows the stored setting through three stages: the first start asks and stores false, the
// second start stays silent, and the menu action opens the window whatever is stored.
TEST_F(MainWindowWindows, WelcomeAtStartUpUntilUntickedAndTheActionStillOpensIt) {
  open();
  testing::ModalAnswers answers;
  answers.add([](QWidget* dialog) {
    EXPECT_TRUE(child<QCheckBox>(*dialog, "showCheckBox")->isChecked());
    EXPECT_EQ("Welcome to Marquelle!", child<QLabel>(*dialog, "welcomeLabel")->text());
    grab(*dialog, "welcome_at_start");
    setShowBox(*dialog, false);
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  window->showOnStartup();
  // Read without running further events: the start-up call must have shown the dialog and seen it
  // closed before it returned.
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(QVariant(false), storedShowSetting());

  // The next start does not open it.
  window.reset();
  {
    // A watch instead of a queued answer, since no dialog is expected. If one came up, it would be
    // rejected and counted, and the test would fail rather than hang.
    ModalWatch watch;
    open().showOnStartup();
    // Leaves the 5 ms timer about twenty ticks to notice a dialog that opens late from the event
    // loop.
    QTest::qWait(100);
    EXPECT_EQ(0, watch.seen());
  }

  // The action opens it unticked; Escape keeps the setting whatever the box says.
  answers.add([](QWidget* dialog) {
    EXPECT_FALSE(child<QCheckBox>(*dialog, "showCheckBox")->isChecked());
    // Ticked on purpose before Escape: if Escape stored the box, the setting would turn true and
    // the last check would fail.
    setShowBox(*dialog, true);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  clickMenu(form().menuHelp, form().actionWelcome);
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  EXPECT_EQ(QVariant(false), storedShowSetting());
}

TEST_F(MainWindowWindows, WelcomeButtonsOpenTheMakersPagesAndTheUserGuideOpensHelp) {
  open();
  // The catcher stands before the first click, so its list holds the three pages in the order of
  // the clicks.
  testing::UrlCatcher catcher;
  testing::ModalAnswers answers;
  answers.add([](QWidget* dialog) {
    for (const char* name : {"sampleProjectsPushButton", "tutorialsPushButton", "forumPushButton"}) {
      QTest::mouseClick(child<QPushButton>(*dialog, name), Qt::LeftButton);
      // The three page buttons must leave the dialog open, or the later clicks of the same answer
      // would find it hidden.
      EXPECT_TRUE(dialog->isVisible()) << name;
    }
    // Unticked just before the User Guide click. Nobody presses Ok here, so the stored false can
    // only come from that button.
    setShowBox(*dialog, false);
    QTest::mouseClick(child<QPushButton>(*dialog, "userGuidePushButton"), Qt::LeftButton);
  });
  clickMenu(form().menuHelp, form().actionWelcome);
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  // An ASSERT, because the lines after it index the list and need all three entries.
  ASSERT_EQ(3, catcher.urls().size());
  EXPECT_EQ("https://brenwick-labs.example/downloads/sample-projects.html", catcher.urls()[0].toString());
  EXPECT_EQ("https://brenwick-labs.example/support/tutorials.html", catcher.urls()[1].toString());
  EXPECT_EQ("https://brenwick-labs.example/forum.html", catcher.urls()[2].toString());
  // The User Guide button stored the box and opened the help window.
  EXPECT_EQ(QVariant(false), storedShowSetting());
  QWidget* help = nullptr;
  // The help window is a top-level widget, so it is searched for by type among all of them. A
  // hidden one does not count.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<help::HelpWindow*>(top) && top->isVisible()) help = top;
  }
  ASSERT_NE(nullptr, help);
  EXPECT_EQ("Marquelle Help", help->windowTitle());
}

TEST_F(MainWindowWindows, HelpOpensFromTheMenuAndSurvivesARefusedClose) {
  open();
  EXPECT_EQ("Help", form().actionHelp->text());
  clickMenu(form().menuHelp, form().actionHelp);
  // A QPointer turns null when its window is deleted, which lets the end of the test tell a help
  // window that was merely hidden from one that was destroyed.
  QPointer<help::HelpWindow> help;
  ASSERT_TRUE(testing::processEventsUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<help::HelpWindow*>(top); found && found->isVisible()) help = found;
    return help != nullptr;
  }));
  EXPECT_EQ("Marquelle Help", help->windowTitle());
  auto* browser = help->findChild<QTextBrowser*>("helpBrowser");
  // The page may load after the window is shown, so the test waits for a source before it compares
  // it with the start page.
  ASSERT_TRUE(testing::processEventsUntil([&] { return !browser->source().isEmpty(); }));
  EXPECT_EQ(help::startPageUrl(), browser->source());
  grab(*help, "help_window");

  // A project with unsaved changes, then a close refused at the question about it.
  const std::string frames = testing::writeIndexedClipDirectory(files.path(), "frames", 4, 64, 64);
  // Prepared before the trigger, as the file dialog has to be filled while the import action is
  // still running. The seen flag then proves that it opened.
  const auto dialog = testing::fillNextFileDialog(QString::fromStdString(frames));
  form().actionImportDirectory->trigger();
  ASSERT_TRUE(dialog->seen);
  ASSERT_TRUE(form().actionCreate_Project->isEnabled());
  form().actionCreate_Project->trigger();
  // Making the project runs through the controller. Only when that is idle are the project's
  // children and enabled actions settled enough to go on.
  ASSERT_TRUE(testing::processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  ASSERT_EQ(1, window->getProjectBinding().getRoot()->childCount());
  auto* project = dynamic_cast<models::Project*>(window->getProjectBinding().getRoot()->child(0).get());
  ASSERT_NE(nullptr, project);
  // Projects offer no rename: their clip does, and its new name is the project's change.
  window->getProjectBinding().getSelection().select(project->child(0).get());
  const auto rename = testing::fillNextInputDialog("Changed");
  form().actionRename->trigger();
  ASSERT_TRUE(rename->seen);
  // Needed for the next step: closing asks its question about unsaved projects, so without a
  // change there would be no box to answer.
  ASSERT_TRUE(project->isModified());
  const auto question = testing::answerNextBox(QMessageBox::Cancel);
  // Cancel at the question makes the window refuse the close event, and close() then returns
  // false.
  EXPECT_FALSE(window->close());
  ASSERT_TRUE(question->seen);
  EXPECT_EQ("Would you like to save your unsaved projects ?", question->text);
  EXPECT_TRUE(window->isVisible());
  // The help window closed with the main window but is kept: Help still opens it.
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->isVisible());
  EXPECT_TRUE(form().actionHelp->isEnabled());
  clickMenu(form().menuHelp, form().actionHelp);
  EXPECT_TRUE(testing::processEventsUntil([&] { return help && help->isVisible(); }));
}

TEST_F(MainWindowWindows, MissingOrDamagedHelpFilesLeaveHelpUnavailable) {
  {
    // Only one of the two files is moved away, yet the expected message names both paths. File and
    // capture are set up before open(), since the search happens while the window is built.
    HelpFilesChanged missing("marquelle.qch");
    testing::StreamCapture out(std::cout);
    open();
    EXPECT_EQ("Help (unavailable)", form().actionHelp->text());
    EXPECT_FALSE(form().actionHelp->isEnabled());
    const QDir resources(HelpFilesChanged::resources());
    EXPECT_EQ("failed to find help resources in \"" +
                  resources.filePath("marquelle.qhc").toStdString() + "\" and \"" +
                  resources.filePath("marquelle.qch").toStdString() + "\"\n",
              out.text());
    // Destroys the window before the file is put back and the capture of standard output ends.
    window.reset();
  }
  {
    HelpFilesChanged damaged("marquelle.qhc");
    {
      std::ofstream bytes(damaged.path().toStdString(), std::ios::binary);
      // Writes a fixed pattern, the same in each run: the first bytes are 13, 151 and 38. The file
      // exists but is no valid help collection. The inner block closes the stream, so all bytes
      // are on disk before the window opens.
      for (int i = 0; i < 4096; ++i) bytes.put(static_cast<char>((i * 7919 + 13) % 251));
    }
    testing::StreamCapture out(std::cout);
    open();
    EXPECT_EQ("Help (unavailable)", form().actionHelp->text());
    EXPECT_FALSE(form().actionHelp->isEnabled());
    EXPECT_NE(std::string::npos,
              out.text().find("Unable to load application help collection " +
                              damaged.path().toStdString()))
        << out.text();
    // Both files were found: the collection's own error is the one said.
    EXPECT_EQ(std::string::npos, out.text().find("failed to find help resources")) << out.text();
    // The program runs on: its menus still open.
    testing::ModalAnswers answers;
    answers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    clickMenu(form().menuHelp, form().actionAboutMarquelle);
    EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
    window.reset();
  }
}

// Runs the dialog three times on a clip of ten frames: cancelled, accepted with 3, and accepted
// with 4 from the context menu. Rows are compared after each run.
TEST_F(MainWindowWindows, SelectFramesFromTheEditMenuSelectsEveryNthFrameOnlyOnOk) {
  open();
  const std::string frames = testing::writeIndexedClipDirectory(files.path(), "frames", 10, 64, 64);
  const auto dialog = testing::fillNextFileDialog(QString::fromStdString(frames));
  form().actionImportDirectory->trigger();
  ASSERT_TRUE(dialog->seen);
  ASSERT_TRUE(testing::processEventsUntil([&] { return form().actionSelectFrames->isEnabled(); }));
  EXPECT_TRUE(form().actionSelectFrames->isVisible());
  const auto selection = form().clip->getSelectionModel();
  ASSERT_TRUE(selection);
  // Collects the selected rows in ascending order, because a selection lists its indexes in the
  // order of its ranges, not of the frames.
  const auto rows = [&] {
    std::vector<int> found;
    for (const QModelIndex& index : selection->selection().indexes()) found.push_back(index.row());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Text and state of Undo are kept for comparison, to show that neither Cancel nor Ok puts
  // anything on the undo history.
  const QString undoText = form().actionEditUndo->text();
  const bool couldUndo = form().actionEditUndo->isEnabled();

  testing::ModalAnswers answers;
  answers.add([](QWidget* dialog) {
    auto* spin = child<QSpinBox>(*dialog, "spinBox");
    // Selects the present number so that the typed digit replaces it instead of being added to its
    // digits.
    spin->selectAll();
    QTest::keyClicks(spin, "3");
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
  });
  clickMenu(form().menuEdit, form().actionSelectFrames);
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  // The number 3 was typed here too, so an empty selection shows that Cancel drops the input.
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(undoText, form().actionEditUndo->text());
  EXPECT_EQ(couldUndo, form().actionEditUndo->isEnabled());
  EXPECT_TRUE(form().actionSelectFrames->isEnabled());

  answers.add([](QWidget* dialog) {
    auto* spin = child<QSpinBox>(*dialog, "spinBox");
    spin->selectAll();
    QTest::keyClicks(spin, "3");
    grab(*dialog, "select_frames_from_menu");
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  clickMenu(form().menuEdit, form().actionSelectFrames);
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  // Every third of the rows 0 to 9, counted from the first: 0, 3, 6 and 9. The selection may
  // arrive after the dialog has closed, hence the wait.
  EXPECT_TRUE(testing::processEventsUntil([&] { return rows() == std::vector<int>({0, 3, 6, 9}); }));
  // Selecting frames is no change to undo.
  EXPECT_EQ(undoText, form().actionEditUndo->text());
  QTest::qWait(500);
  grab(*window, "main_window_frames_selected");

  // The movie's context menu offers the same action: its frames are added to the selection.
  answers.add([](QWidget* dialog) {
    auto* spin = child<QSpinBox>(*dialog, "spinBox");
    spin->selectAll();
    QTest::keyClicks(spin, "4");
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  ui::TreeView* tree = form().moviesTreeView;
  const QModelIndex movie = tree->model()->index(0, 0);
  ASSERT_TRUE(movie.isValid());
  // A step of 4 picks 0, 4 and 8. Joined with the earlier 0, 3, 6 and 9, this gives 0, 3, 4, 6, 8
  // and 9.
  EXPECT_TRUE(testing::clickInContextMenu(*tree, tree->visualRect(movie).center(), form().actionSelectFrames));
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  EXPECT_TRUE(testing::processEventsUntil(
      [&] { return rows() == std::vector<int>({0, 3, 4, 6, 8, 9}); }));
}

// The Help menu offers the diagnostics dialog, with nothing selected.
TEST_F(MainWindowWindows, ConfigureDiagnosticsRunsFromTheHelpMenuWithNothingSelectedAndUndoes) {
  testing::TemporaryDirectory home;
  // The dialog keeps its configurations in the home folder: a fresh one, put back however the
  // test ends.
  struct HomeKept {
    // Reads the old value when kept is constructed, so the object must be declared before HOME is
    // changed. Its destructor also runs when an ASSERT leaves the test early.
    QByteArray old = qgetenv("HOME");
    ~HomeKept() { qputenv("HOME", old); }
  } kept;
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  // The logger is made before the dialog opens, so that the dialog has a box of this name. Its
  // level Null is the state that undo must bring back.
  core::diagnostics::Logger* logger = core::diagnostics::getLogger("windowtest.loggers");
  logger->setLevel(core::diagnostics::level::Null);
  open();
  EXPECT_EQ(nullptr, window->getCurrentSelection());
  EXPECT_TRUE(form().actionConfigureDiagnostics->isEnabled());
  testing::ModalAnswers answers;
  answers.add([](QWidget* dialog) {
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
  });
  // Without this wrapper a menu that failed to open would end only clickMenu, and the test would
  // go on to wait for a dialog that never comes.
  ASSERT_NO_FATAL_FAILURE(clickMenu(form().menuHelp, form().actionConfigureDiagnostics));
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  // The window is new and Cancel ran no command, so there is nothing to undo.
  EXPECT_FALSE(form().actionEditUndo->isEnabled());

  answers.add([](QWidget* dialog) {
    // The box carries the name of its logger and sits in the content widget of the scroll area.
    auto* box = child<QComboBox>(*child<QScrollArea>(*dialog, "scrollArea")->widget(),
                                 "windowtest.loggers");
    box->setFocus();
    // The End key moves the combo box to its last entry, which the check after Ok expects to be
    // the level Nothing.
    QTest::keyClick(box, Qt::Key_End);  // "Off"
    grab(*dialog, "loggers_from_action");
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  ASSERT_NO_FATAL_FAILURE(clickMenu(form().menuHelp, form().actionConfigureDiagnostics));
  EXPECT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }));
  EXPECT_EQ(core::diagnostics::level::Nothing, logger->getLevel());
  EXPECT_EQ("&Undo Configure Diagnostics", form().actionEditUndo->text());
  form().actionEditUndo->trigger();
  // Undo must restore the level that was set before the dialog, not some default.
  EXPECT_EQ(core::diagnostics::level::Null, logger->getLevel());
}

}  // namespace
}  // namespace marquelle::app
