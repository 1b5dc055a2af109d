// The main window driven as the user drives it: its actions triggered, its dialogs and boxes
// answered, its trees and settings read back. Each test has a window of its own on settings of its
// own.

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/file_settings.h"
#include "app/find_node.h"
#include "app/framework/controller.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/save_command.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/ui/progress_delegate.h"
#include "app/ui/tree_view.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "app/views/frames/frame.h"
#include "app/views/imagesequenceviewer/frame_selector.h"
#include "core/movie/movie.h"
#include "testing/context_menu.h"
#include "testing/demo_copy.h"
#include "testing/display.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/nodal_clip.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "ui_main_window.h"

namespace {

using namespace marquelle::app;
using marquelle::testing::allAnswered;
using marquelle::testing::answerNextBox;
using marquelle::testing::fillNextFileDialog;
using marquelle::testing::fillNextInputDialog;
using marquelle::testing::processEventsUntil;
using marquelle::testing::TemporaryDirectory;

// Frames of a small clip, a gradient that moves, as numbered PNG files of the directory.
void writeFrames(const std::string& directory, int count) {
  std::filesystem::create_directories(directory);
  for (int frame = 0; frame < count; ++frame) {
    std::vector<std::uint8_t> rgb(64 * 48 * 3);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        std::uint8_t* pixel = &rgb[(y * 64 + x) * 3];
        pixel[0] = static_cast<std::uint8_t>((x * 4 + frame * 8) % 256);
        pixel[1] = static_cast<std::uint8_t>(y * 5);
        pixel[2] = 128;
      }
    char name[32];
    std::snprintf(name, sizeof name, "/frame%04d.png", frame + 1);
    marquelle::testing::writePng(directory + name, 64, 48, rgb);
  }
}

// What the menu, opened from the menu bar as a user opens it (through its parent menu for a
// submenu), shows of the action: "enabled", "disabled" or "not shown", followed by ": " and the
// tooltip that the pointer resting on the entry brings up, when one comes. The screen is grabbed
// under the label with the menu and the tooltip open.
std::string shownInMenu(QMainWindow& window, QMenu& menu, QAction& action, const std::string& label) {
  QMenuBar* bar = window.menuBar();
  auto* parentMenu = qobject_cast<QMenu*>(menu.parentWidget());
  QMenu& top = parentMenu != nullptr ? *parentMenu : menu;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    bar->actionGeometry(top.menuAction()).center());
  if (!QTest::qWaitFor([&] { return top.isVisible(); }, 5000)) return "no menu";
  if (parentMenu != nullptr) {
    if (!menu.menuAction()->isVisible() || !menu.menuAction()->isEnabled()) {
      top.close();
      return "not shown";
    }
    QTest::mouseClick(parentMenu, Qt::LeftButton, Qt::NoModifier,
                      parentMenu->actionGeometry(menu.menuAction()).center());
    if (!QTest::qWaitFor([&] { return menu.isVisible(); }, 5000)) return "no submenu";
  }
  const bool shown = menu.actions().contains(&action) && action.isVisible() &&
                     !menu.actionGeometry(&action).isEmpty();
  QString tip;
  if (shown) {
    QToolTip::hideText();
    const QPoint at = menu.actionGeometry(&action).center();
    QHelpEvent rest(QEvent::ToolTip, at, menu.mapToGlobal(at));
    QApplication::sendEvent(&menu, &rest);
    QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000);
    tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    // Drawn before the grab. The tip deletes itself when it hides, which it may do while the
    // wait runs its events, so the wait holds it by a guarded pointer.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->inherits("QTipLabel") || !widget->isVisible()) continue;
      const QPointer<QWidget> label(widget);
      QTest::qWaitFor(
          [&] { return !label || (label->windowHandle() && label->windowHandle()->isExposed()); },
          5000);
    }
  }
  QCoreApplication::processEvents();
  if (QScreen* screen = window.screen())
    marquelle::testing::saveScreenshot(screen->grabWindow(0).toImage(), label);
  QToolTip::hideText();
  menu.close();
  top.close();
  QCoreApplication::processEvents();
  if (!shown) return "not shown";
  return std::string(action.isEnabled() ? "enabled" : "disabled") +
         (tip.isEmpty() ? "" : ": " + tip.toStdString());
}

// Selects the rows of the frame selector's clip, as a click and a shift-click on them do.
void selectFrames(MainWindow& window, int first, int last) {
  const std::shared_ptr<QItemSelectionModel> selection = window.getForm().clip->getSelectionModel();
  ASSERT_TRUE(selection);
  QAbstractItemModel* clip = selection->model();
  ASSERT_NE(nullptr, clip);
  selection->select(QItemSelection(clip->index(first, 0), clip->index(last, 0)),
                    QItemSelectionModel::ClearAndSelect);
  QCoreApplication::processEvents();
}

// A menu path a page names ("Edit > Create > Create Project"), with the page it is on.
struct NamedMenuPath {
  std::string page;
  std::string path;
};

QString readText(const QString& file) {
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(input.readAll());
}

// The menu paths of a page, each written in bold: "<b>Edit &gt; Drop Frames</b>" in a help page,
// "**Edit > Drop Frames**" in the README. A ">" between words outside bold, where a reader takes
// it for a path too, is named as "not in bold: ..." so that the test reports it.
std::vector<NamedMenuPath> menuPathsOfPage(const QString& file, const std::string& page) {
  const bool html = file.endsWith(".html");
  QString text = readText(file);
  if (text.isEmpty()) return {{page, "(the page could not be read)"}};
  if (!html) {
    text.remove(QRegularExpression("```.*?```", QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression("`[^`]*`"));
  }
  text.replace(QRegularExpression("\\s+"), " ");
  const QRegularExpression bold(html ? "<b>(.*?)</b>" : "\\*\\*(.*?)\\*\\*");
  const QString arrow = html ? "&gt;" : ">";
  std::vector<NamedMenuPath> paths;
  for (const QRegularExpressionMatch& match : bold.globalMatch(text)) {
    QString path = match.captured(1);
    if (!path.contains(arrow)) continue;
    path.replace("&gt;", ">").replace("&amp;", "&");
    paths.push_back({page, path.trimmed().toStdString()});
  }
  const QString outside = QString(text).remove(bold);
  const QRegularExpression loose("[\\w.)]+ " + arrow + " \\w[\\w ]*");
  for (const QRegularExpressionMatch& match : loose.globalMatch(outside))
    paths.push_back({page, "not in bold: " + match.captured(0).toStdString()});
  return paths;
}

// Every path through the menu bar as the window shows it now ("File > Import > Movie"), the
// menus' own paths among them, with accelerator marks and outer spaces dropped; entries hidden
// for the selection are not shown. An entry that names the node it serves ("Close frames",
// "Rename Analysis") also gives its path without that name ("File > Close"), as the pages
// write it: the names are in the subject's line, its name, plain name and type name.
void addMenuPaths(const QList<QAction*>& actions, const QString& prefix,
                  const QStringList& subjectNames, std::set<std::string>& paths) {
  for (const QAction* action : actions) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString text = QString(action->text()).remove(QLatin1Char('&')).trimmed();
    const QString path = prefix.isEmpty() ? text : prefix + " > " + text;
    paths.insert(path.toStdString());
    for (const QString& name : subjectNames)
      if (!name.isEmpty() && path.endsWith(" " + name))
        paths.insert(path.chopped(name.size() + 1).toStdString());
    if (action->menu()) addMenuPaths(action->menu()->actions(), path, subjectNames, paths);
  }
}

// The names an entry serving the node may carry: the node's and its ancestors'.
QStringList namesOfLine(framework::BaseNode* node) {
  QStringList names;
  for (; node != nullptr; node = node->parent())
    names << node->name() << node->getPlainName() << node->typeName();
  return names;
}

void addNodes(framework::BaseNode& node, std::vector<framework::BaseNode*>& nodes) {
  for (int i = 0; i < node.childCount(); ++i) {
    nodes.push_back(node.child(i).get());
    addNodes(*node.child(i), nodes);
  }
}

// How far two grabs of the window may part and still be one picture: a sanitizer build and a
// Release build place the analysed frames' edges a pixel apart in the 3-D panel and round the
// rendered background by one or two, where a changed word, row or button changes hundreds of
// pixels.
constexpr marquelle::testing::PixelTolerance kSamePicture{8, 0.0001};

bool isSamePicture(const QImage& one, const QImage& other) {
  if (one.size() != other.size()) return false;
  long apart = 0;
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x) {
      const QRgb a = one.pixel(x, y);
      const QRgb b = other.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > kSamePicture.perChannel ||
          std::abs(qGreen(a) - qGreen(b)) > kSamePicture.perChannel ||
          std::abs(qBlue(a) - qBlue(b)) > kSamePicture.perChannel)
        ++apart;
    }
  return apart <= kSamePicture.failingFraction * one.width() * one.height();
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
  }
  void TearDown() override {
    EXPECT_TRUE(allAnswered(0.0)) << "a box or dialog the test answered did not open";
    window.reset();
  }

  // Settings written before the window reads them.
  void setSetting(const QString& key, const QVariant& value) {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("Marquelle 1");
    QSettings().setValue(key, value);
  }

  MainWindow& open() {
    window = std::make_unique<MainWindow>();
    EXPECT_TRUE(marquelle::testing::activate(*window));
    return *window;
  }
  Ui_MainWindow& form() { return window->getForm(); }
  MainCommandHandler& handler() { return window->getCommandHandler(); }
  framework::BaseNode& importRoot() { return *window->getImportBinding().getRoot(); }
  models::Projects& projects() {
    return dynamic_cast<models::Projects&>(*window->getProjectBinding().getRoot());
  }

  // Imports the directory through Import > Directory and its dialog.
  void importDirectory(const std::string& directory) {
    const auto dialog = fillNextFileDialog(QString::fromStdString(directory));
    form().actionImportDirectory->trigger();
    ASSERT_TRUE(dialog->seen);
    EXPECT_EQ("Select a directory containing numbered image files", dialog->title);
  }

  // Imports the frames and makes a project of them; the validation's report, if any, answered
  // and returned.
  models::Project* createProject(const std::string& directory) {
    importDirectory(directory);
    EXPECT_TRUE(form().actionCreate_Project->isVisible());
    EXPECT_TRUE(form().actionCreate_Project->isEnabled());
    form().actionCreate_Project->trigger();
    if (projects().childCount() == 0) return nullptr;
    auto* project = dynamic_cast<models::Project*>(projects().child(0).get());
    EXPECT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
    return project;
  }

  // A project of six frames whose clip was renamed "Changed", so that it has unsaved changes;
  // null if it could not be made.
  models::Project* modifiedProject() {
    writeFrames(files.file("frames"), 6);
    open();
    models::Project* project = createProject(files.file("frames"));
    if (project == nullptr) return nullptr;
    window->getProjectBinding().getSelection().select(project->child(0).get());
    fillNextInputDialog("Changed");
    form().actionRename->trigger();
    EXPECT_TRUE(project->isModified());
    return project;
  }

  TemporaryDirectory mSettings;
  TemporaryDirectory files;
  std::unique_ptr<MainWindow> window;
};

TEST_F(Window, WithEmptySettingsItHasItsFormMenusDocksAndAnUndoLimitOf50) {
  open();
  EXPECT_EQ("Marquelle", window->windowTitle());
  // The first size is a good share of the screen, not the form's 960 by 720.
  const QRect available = window->screen()->availableGeometry();
  EXPECT_GE(window->width(), available.width() * 3 / 4) << window->width();
  EXPECT_GE(window->height(), available.height() * 3 / 4) << window->height();
  EXPECT_LE(window->width(), available.width());
  EXPECT_LE(window->height(), available.height());
  QStringList menus;
  for (QAction* action : window->menuBar()->actions()) menus << action->text();
  EXPECT_EQ(QStringList({"File", "Edit", "Clip", "View", "Window", "Help"}), menus);
  for (QDockWidget* dock :
       {form().projectDockWidget, form().importExportDockWidget, form().frameSelectorDockWidget})
    EXPECT_TRUE(dock->isVisible()) << dock->windowTitle().toStdString();
  EXPECT_EQ("Projects", form().projectDockWidget->windowTitle());
  EXPECT_EQ("Imported movies", form().importExportDockWidget->windowTitle());
  EXPECT_EQ("Frame Selector", form().frameSelectorDockWidget->windowTitle());
  EXPECT_EQ(200, form().projectTreeView->columnWidth(0));
  EXPECT_EQ(160, form().moviesTreeView->columnWidth(0));
  EXPECT_EQ(50, window->getController().getUndoLimit());
  EXPECT_TRUE(form().actionViewStatusBar->isChecked());
  // Replaced shortcuts; the rolling shutter's delete keeps the form's.
  EXPECT_EQ(QKeySequence("Ctrl+Y"), form().actionEditRedo->shortcut());
  EXPECT_EQ(QKeySequence(Qt::Key_Delete), form().actionRemove->shortcut());
  EXPECT_EQ(QKeySequence("Ctrl+Backspace"), form().actionRemoveRollingShutter->shortcut());
  EXPECT_EQ(form().actionFileExit, form().menuFile->actions().last());
  marquelle::testing::saveScreenshot(window->grab().toImage(), "empty_window");

  // The widths of the tree columns are kept when the window closes.
  form().projectTreeView->setColumnWidth(0, 123);
  form().moviesTreeView->setColumnWidth(0, 77);
  window->close();
  QSettings settings;
  EXPECT_EQ(123, settings.value("WindowGeom/ProjectTreeCol1Width").toInt());
  EXPECT_EQ(77, settings.value("WindowGeom/ImportAreaCol1Width").toInt());
  EXPECT_TRUE(settings.contains("WindowState"));
}

// Later runs keep the size the user gave the window.
TEST_F(Window, TheSizeTheUserChoseIsKeptForTheNextRun) {
  open();
  window->resize(900, 650);
  ASSERT_TRUE(processEventsUntil([&] { return window->size() == QSize(900, 650); }, 10.0));
  window->close();
  window.reset();
  open();
  EXPECT_EQ(QSize(900, 650), window->size());
}

// While a command runs on a node, the project tree shows its text and percentage whole.
TEST_F(Window, ARunningCommandsTextAndPercentageReadWholeInTheProjectTree) {
  writeFrames(files.file("frames"), 4);
  open();
  models::Project* project = createProject(files.file("frames"));
  ASSERT_NE(nullptr, project);
  framework::BaseNode* clip = project->child(0).get();
  marquelle::testing::ScriptedCommand::Script script;
  script.executeResult = framework::Command::Executing;
  auto running = std::make_shared<marquelle::testing::ScriptedCommand>("Analysing Camera", clip, script);
  window->getController().execute(running);
  running->reportProgress(37);
  QCoreApplication::processEvents();
  ui::TreeView& view = *form().projectTreeView;
  const QModelIndex cell = window->getProjectBinding().getTree().indexOf(clip, 1);
  ASSERT_TRUE(cell.isValid());
  view.expand(cell.parent());
  view.scrollTo(cell);
  QCoreApplication::processEvents();
  const int needed = QFontMetrics(QApplication::font()).horizontalAdvance("Analysing Camera") +
                     ui::ProgressDelegate::kPercentTextWidth;
  EXPECT_GE(view.visualRect(cell).width(), needed);
  EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(cell))) << "the cell is cut";
  marquelle::testing::saveScreenshot(marquelle::testing::grabFromScreen(*form().projectDockWidget),
                                     "running_command");
  running->setState(framework::Command::Executed);
}

TEST_F(Window, TheStoredUndoLimitIsKeptAndADamagedOneIs50) {
  const std::pair<QVariant, int> cases[] = {{3, 3},     {-1, 50},          {0, 50},
                                            {"abc", 50}, {1000000000, 50}, {10000, 10000}};
  for (const auto& [stored, limit] : cases) {
    setSetting("CommandStackLimit", stored);
    EXPECT_EQ(limit, readUndoLimit()) << stored.toString().toStdString();
  }
  setSetting("CommandStackLimit", 3);
  open();
  EXPECT_EQ(3, window->getController().getUndoLimit());
  marquelle::testing::BusySubject subject;
  for (int i = 0; i < 5; ++i)
    window->getController().execute(std::make_shared<marquelle::testing::ScriptedCommand>(
        QString("step %1").arg(i), &subject, marquelle::testing::ScriptedCommand::Script{}));
  int undone = 0;
  while (window->getController().canUndo() && undone < 10) {
    window->getController().undo();
    ++undone;
  }
  EXPECT_EQ(3, undone);
}

TEST_F(Window, WithoutSubjectOnlyTheSixUnmanagedActionsAreEnabledAndHiddenRowsAreInvisible) {
  open();
  Ui_MainWindow& f = form();
  for (QAction* action : {f.actionImportMovie, f.actionImportDirectory, f.actionImportImages,
                          f.actionFileOpen, f.actionFileSaveAll})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(f.actionConfigureDiagnostics->isEnabled());
  for (QAction* action : {f.actionPlay, f.actionRewind, f.actionFfwd, f.actionGoLastFrame,
                          f.actionSelectAll, f.actionRename, f.actionFileSave,
                          f.actionFileSaveAs, f.actionClose, f.actionEditCopy, f.actionEditCut,
                          f.actionEditPaste})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  for (QAction* action : {f.actionRemove, f.actionCreate_Subclip, f.actionCreate_Project,
                          f.actionStartAnalysis, f.actionRender, f.actionConfigureAnalysis,
                          f.actionAction_Timing, f.actionCreate_Control_Frame})
    EXPECT_FALSE(action->isVisible()) << action->objectName().toStdString();
  EXPECT_FALSE(f.actionCreate->isEnabled());
  EXPECT_FALSE(f.menuCreate->isEnabled());
  // A slot that finds no command reports it instead of letting it out.
  const auto oops = answerNextBox(QMessageBox::Ok);
  handler().handleSelectFrames();
  EXPECT_EQ("Oops! Sorry, but an error has occured.", oops->text);
  EXPECT_EQ("The error message is: failed to get SelectSubsetCmd command", oops->detailedText);
  auto* chooser = f.editToolbar->findChild<QComboBox*>();
  ASSERT_NE(nullptr, chooser);
  EXPECT_EQ(0, chooser->count());
  EXPECT_FALSE(chooser->isEnabled());
}

TEST_F(Window, AnImportedDirectoryIsSelectedAndRememberedAndSelectingItClearsTheProjectTree) {
  writeFrames(files.file("frames"), 6);
  open();
  ASSERT_NO_FATAL_FAILURE(importDirectory(files.file("frames")));
  ASSERT_EQ(1, importRoot().childCount());
  auto* movie = dynamic_cast<models::ImportedMovieNode*>(importRoot().child(0).get());
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(movie, handler().getSubject());
  EXPECT_EQ(QStringList({QString::fromStdString(files.file("frames"))}),
            FileSettings::getImportHistory());
  ASSERT_EQ(1, form().menuRecentImports->actions().size());
  EXPECT_EQ("frames", form().menuRecentImports->actions().first()->text());
  // The movie's project commands and its player.
  EXPECT_TRUE(form().actionCreate_Project->isVisible());
  EXPECT_TRUE(form().actionPlay->isEnabled());

  // A project made of it is selected in the project tree; selecting the movie again clears that
  // tree, raises the import dock and announces the selection once.
  form().actionCreate_Project->trigger();
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  ASSERT_EQ(1, projects().childCount());
  EXPECT_EQ(&window->getProjectBinding().getSelection(), window->getCurrentSelection());
  QSignalSpy selections(window.get(), &MainWindow::selectionChanged);
  QSignalSpy models(window.get(), &MainWindow::selectionModelChanged);
  window->getImportBinding().getSelection().select(movie);
  EXPECT_EQ(1, selections.count());
  EXPECT_EQ(1, models.count());
  EXPECT_EQ(&window->getImportBinding().getSelection(), window->getCurrentSelection());
  EXPECT_FALSE(window->getProjectBinding().getSelection().hasSelection());
  EXPECT_TRUE(form().importExportDockWidget->isVisible());
  marquelle::testing::saveScreenshot(window->grab().toImage(), "imported_and_project");
}

// The frames selected in the frame selector are what Edit > Drop Frames drops and Edit > Create >
// Create Subclip makes a clip of, for an imported movie and for a project's clip; both are in the
// frame selector's menu too, and a refusal says why.
TEST_F(Window, DropFramesAndCreateSubclipAreInTheirMenusForTheSelectedFrames) {
  writeFrames(files.file("frames"), 6);
  open();
  ASSERT_NO_FATAL_FAILURE(importDirectory(files.file("frames")));
  auto* movie = dynamic_cast<models::ImportedMovieNode*>(importRoot().child(0).get());
  ASSERT_NE(nullptr, movie);
  ASSERT_EQ(movie, handler().getSubject());
  Ui_MainWindow& f = form();
  // Without selected frames both are shown, refused, and say why.
  EXPECT_EQ("disabled: Select the frames to drop in the frame selector",
            shownInMenu(*window, *f.menuEdit, *f.actionDrop_Frames, "no_frames_edit"));
  EXPECT_EQ("disabled: Select the frames of the subclip in the frame selector",
            shownInMenu(*window, *f.menuCreate, *f.actionCreate_Subclip, "no_frames_create"));
  EXPECT_EQ(f.actionCreate_Subclip->toolTip(), f.actionCreate_Subclip->statusTip());

  ASSERT_NO_FATAL_FAILURE(selectFrames(*window, 2, 3));
  EXPECT_EQ("enabled: Drop the selected frames from the clip",
            shownInMenu(*window, *f.menuEdit, *f.actionDrop_Frames, "movie_edit"));
  EXPECT_EQ("enabled", shownInMenu(*window, *f.menuCreate, *f.actionCreate_Subclip, "movie_create"));
  const QStringList selectorMenu = marquelle::testing::contextMenuOf(*f.frameSelector->viewport());
  EXPECT_TRUE(selectorMenu.contains(f.actionDrop_Frames->text())) << selectorMenu.join(", ").toStdString();
  EXPECT_TRUE(selectorMenu.contains(f.actionCreate_Subclip->text())) << selectorMenu.join(", ").toStdString();

  // The subclip holds the two frames, and is selected.
  ASSERT_TRUE(marquelle::testing::clickInMenu(*window, *f.menuCreate, *f.actionCreate_Subclip));
  ASSERT_TRUE(processEventsUntil([&] { return movie->childCount() == 1; }, 30.0));
  auto* subclip = dynamic_cast<models::VideoClipNode*>(movie->child(0).get());
  ASSERT_NE(nullptr, subclip);
  EXPECT_EQ(2, subclip->getVideoClipModel()->rowCount());

  // The movie's frames 2 and 3 dropped from the Edit menu.
  window->getImportBinding().getSelection().select(movie);
  ASSERT_EQ(movie, handler().getSubject());
  ASSERT_NO_FATAL_FAILURE(selectFrames(*window, 2, 3));
  ASSERT_TRUE(marquelle::testing::clickInMenu(*window, *f.menuEdit, *f.actionDrop_Frames));
  EXPECT_TRUE(processEventsUntil([&] { return movie->getVideoClipModel()->rowCount() == 4; }, 30.0));
  window->getController().undo();
  EXPECT_EQ(6, movie->getVideoClipModel()->rowCount());

  // A project's clip is made of the frames chosen on the movie: both entries say so.
  models::Project* project = nullptr;
  f.actionCreate_Project->trigger();
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  ASSERT_EQ(1, projects().childCount());
  project = dynamic_cast<models::Project*>(projects().child(0).get());
  ASSERT_NE(nullptr, project);
  auto* analysable = dynamic_cast<models::AnalysableNode*>(project->child(0).get());
  ASSERT_NE(nullptr, analysable);
  window->getProjectBinding().getSelection().select(analysable);
  ASSERT_EQ(analysable, handler().getSubject());
  ASSERT_NO_FATAL_FAILURE(selectFrames(*window, 0, 0));
  EXPECT_EQ("disabled: Frames are dropped from the imported movie before its project is made: "
            "select it under Imported movies",
            shownInMenu(*window, *f.menuEdit, *f.actionDrop_Frames, "project_clip_edit"));
  EXPECT_EQ(6, analysable->getVideoClipModel()->rowCount());
  EXPECT_EQ("disabled: Subclips are made from an imported movie: select it under Imported movies",
            shownInMenu(*window, *f.menuCreate, *f.actionCreate_Subclip, "project_clip_create"));
}

// File > Close follows the node selected last, in whichever tree: with a background clip of a
// project clicked after a movie, it names the project and closes it, and the movie stays.
TEST_F(Window, FileCloseNamesAndClosesWhatHoldsTheNodeClickedLast) {
  const std::filesystem::path demo = marquelle::testing::copyOfDemoProject(files.path() / "demo");
  writeFrames(files.file("meadow"), 4);
  open();
  ASSERT_TRUE(handler().loadProject(QString::fromStdString(demo.string())));
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  ASSERT_EQ(1, projects().childCount());
  framework::BaseNode* project = projects().child(0).get();
  auto* background = findNodeOfKind<models::BackgroundClipNode>(projects());
  ASSERT_NE(nullptr, background);
  form().scene->hide();
  ASSERT_NO_FATAL_FAILURE(importDirectory(files.file("meadow")));
  framework::BaseNode* movie = importRoot().child(0).get();
  const struct {
    framework::Tree& tree;
    ui::TreeView& view;
    framework::BaseNode* clicked;
    framework::BaseNode* closed;
  } cases[] = {
      {window->getImportBinding().getTree(), *form().moviesTreeView, movie, movie},
      {window->getProjectBinding().getTree(), *form().projectTreeView, background, project},
  };
  for (const auto& c : cases) {
    marquelle::testing::clickOnRow(c.view, c.tree.indexOf(c.clicked, 0));
    ASSERT_TRUE(processEventsUntil([&] { return handler().getSubject() == c.clicked; }, 30.0))
        << c.clicked->name().toStdString();
    EXPECT_EQ("enabled", shownInMenu(*window, *form().menuFile, *form().actionClose,
                                     "file_menu_" + c.clicked->getPlainName().toStdString()));
    EXPECT_EQ("Close " + c.closed->name(), form().actionClose->text());
  }
  // The last click was on the background clip: its project goes, the movie stays.
  ASSERT_TRUE(marquelle::testing::clickInMenu(*window, *form().menuFile, *form().actionClose));
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 60.0));
  EXPECT_EQ(0, projects().childCount());
  EXPECT_EQ(1, importRoot().childCount());
}

// A background clip made without its images folder cannot render yet, and its Render entry
// says what to do.
TEST_F(Window, RenderOfANewBackgroundClipSaysItsImagesFolderIsMissing) {
  const std::filesystem::path demo = marquelle::testing::copyOfDemoProject(files.path() / "demo");
  open();
  form().scene->hide();
  ASSERT_TRUE(handler().loadProject(QString::fromStdString(demo.string())));
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  auto* move = findNodeOfKind<models::CameraMoveNode>(projects());
  ASSERT_NE(nullptr, move);
  window->getProjectBinding().getSelection().select(move);
  const int before = move->childCount();
  ASSERT_TRUE(marquelle::testing::clickInMenu(*window, *form().menuCreate,
                                              *form().actionCreateBackgroundClip));
  ASSERT_TRUE(processEventsUntil([&] { return move->childCount() == before + 1; }, 30.0));
  ASSERT_NE(nullptr, dynamic_cast<models::BackgroundClipNode*>(handler().getSubject()));
  EXPECT_EQ("disabled: Set the images folder in the clip's properties first",
            shownInMenu(*window, *form().menuClip, *form().actionRender, "render_without_folder"));
}

TEST_F(Window, ImportsThatCannotBeMadeAreReportedInTheUsersWords) {
  writeFrames(files.file("frames"), 3);
  open();
  // One image with the image filter chosen.
  const auto dialog = fillNextFileDialog(QString::fromStdString(files.file("frames/frame0001.png")));
  const auto tooFew = answerNextBox(QMessageBox::Ok);
  form().actionImportImages->trigger();
  EXPECT_TRUE(dialog->seen);
  EXPECT_EQ("Please select at least 2 image files", tooFew->text);
  EXPECT_EQ("Multiple images needed", tooFew->title);
  EXPECT_EQ(0, importRoot().childCount());

  // Text named like a movie.
  const std::string text = files.write("x.avi", "this is no movie at all\n");
  const auto movieDialog = fillNextFileDialog(QString::fromStdString(text));
  const auto report = answerNextBox(QMessageBox::Ok);
  form().actionImportMovie->trigger();
  EXPECT_TRUE(movieDialog->seen);
  EXPECT_TRUE(report->text.startsWith(QString("The file \"%1\" can not be opened:\n")
                                          .arg(QString::fromStdString(text))))
      << report->text.toStdString();
  EXPECT_GT(report->text.size(), QString("The file \"%1\" can not be opened:\n")
                                     .arg(QString::fromStdString(text))
                                     .size());
  EXPECT_EQ(0, importRoot().childCount());
  EXPECT_TRUE(FileSettings::getImportHistory().isEmpty());
}

TEST_F(Window, UnreadableFramesOfANewProjectAreReportedAndDropped) {
  writeFrames(files.file("frames"), 12);
  for (int frame : {4, 5, 6, 10}) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame%04d.png", frame);
    static const char noise[] = "\x12\x9a random bytes \x01\x02 not a picture";
    files.write(name, std::string(noise, sizeof noise - 1));
  }
  open();
  const auto report = answerNextBox(QMessageBox::Ok, 120.0);
  models::Project* project = createProject(files.file("frames"));
  ASSERT_NE(nullptr, project);
  ASSERT_TRUE(processEventsUntil([&] { return report->seen; }, 120.0));
  EXPECT_EQ("Problems creating a project", report->title);
  EXPECT_EQ("Frames 4-6, 10 were unreadable", report->informativeText);
  EXPECT_TRUE(report->text.startsWith("Some frames from the movie \"")) << report->text.toStdString();
  processEventsUntil([&] { return window->getController().isIdle(); }, 60.0);
  models::VideoClipModel* clip = project->getVideoClipModel();
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(8, clip->rowCount());
}

TEST_F(Window, ACancelledValidationTakesTheNewProjectAwayAndUndoBringsItBack) {
  writeFrames(files.file("frames"), 12);
  open();
  importDirectory(files.file("frames"));
  framework::Controller& controller = window->getController();
  // The validation is cancelled as soon as it runs.
  bool cancelled = false;
  QObject::connect(&controller, &framework::Controller::handling, &controller,
                   [&](const framework::CommandPtr& command) {
                     if (cancelled || command->name() != "Validate Clip") return;
                     cancelled = true;
                     controller.cancel(command);
                   });
  form().actionCreate_Project->trigger();
  ASSERT_TRUE(processEventsUntil([&] { return controller.isIdle(); }, 120.0));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(0, projects().childCount());
  controller.undo();
  EXPECT_EQ(1, projects().childCount());
}

TEST_F(Window, ActionsOfAncestorsServeTheSelectedNodeAndARefusalIsReportedAsAnError) {
  writeFrames(files.file("frames"), 6);
  open();
  models::Project* project = createProject(files.file("frames"));
  ASSERT_NE(nullptr, project);
  // The project's clip: Save saves the enclosing project.
  auto clip = std::dynamic_pointer_cast<models::AnalysableNode>(project->child(0));
  ASSERT_NE(nullptr, clip);
  window->getProjectBinding().getSelection().select(clip.get());
  EXPECT_EQ(clip.get(), handler().getSubject());
  const framework::CommandPtr save = handler().findCommandOfAction(form().actionFileSave);
  ASSERT_NE(nullptr, save);
  EXPECT_EQ(project, save->subject());

  // The controller refuses what cannot execute; the refusal reaches the user.
  const auto oops = answerNextBox(QMessageBox::Ok);
  auto rename = std::make_shared<framework::RenameCmd>(*clip);
  rename->setNewName(clip->name());
  window->getController().execute(rename);
  ASSERT_TRUE(processEventsUntil([&] { return oops->seen; }, 30.0));
  EXPECT_EQ("Oops! Sorry, but an error has occured.", oops->text);
  EXPECT_EQ("The operation " + rename->name() + " has failed.", oops->informativeText);
  EXPECT_TRUE(oops->detailedText.startsWith("The error message is: ")) << oops->detailedText.toStdString();

  // A failure with a message of six characters has no details to give.
  const auto sorry = answerNextBox(QMessageBox::Ok);
  handler().failed(rename, "abcdef");
  EXPECT_EQ("sorry, no detailed error information is available", sorry->informativeText);
  const auto detailed = answerNextBox(QMessageBox::Ok);
  handler().failed(rename, "abcdefg");
  EXPECT_EQ("\nabcdefg", detailed->informativeText);
}

TEST_F(Window, RenameAsksForTheNameAndAnUnchangedNameRunsNothing) {
  writeFrames(files.file("frames"), 6);
  open();
  models::Project* project = createProject(files.file("frames"));
  ASSERT_NE(nullptr, project);
  framework::BaseNode* clip = project->child(0).get();
  window->getProjectBinding().getSelection().select(clip);
  const QString before = clip->getPlainName();
  const auto same = fillNextInputDialog(before);
  form().actionRename->trigger();
  EXPECT_TRUE(same->seen);
  EXPECT_EQ("New Name", same->title);
  EXPECT_EQ(before, same->text);
  EXPECT_EQ(before, clip->getPlainName());
  EXPECT_FALSE(project->isModified());
  const auto empty = fillNextInputDialog("");
  form().actionRename->trigger();
  EXPECT_TRUE(empty->seen);
  EXPECT_EQ(before, clip->getPlainName());
  const auto renamed = fillNextInputDialog("Harbour");
  form().actionRename->trigger();
  EXPECT_EQ("Harbour", clip->getPlainName());
  EXPECT_TRUE(project->isModified());
}

TEST_F(Window, SaveAsGivesTheProjectExtensionAndReopensANameBeyondAscii) {
  writeFrames(files.file("frames"), 6);
  open();
  models::Project* project = createProject(files.file("frames"));
  ASSERT_NE(nullptr, project);

  // The proposal: the project's name with the extension, in the movie's directory.
  const auto proposal = fillNextFileDialog(QString::fromStdString(files.file("a")));
  form().actionFileSaveAs->trigger();
  ASSERT_TRUE(proposal->seen);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(files.file("a.mqs"))));
  EXPECT_EQ(files.file("a.mqs"), project->getFilename());
  // The recent projects name the file written, not the name as typed.
  EXPECT_EQ(QString::fromStdString(files.file("a.mqs")), FileSettings::getProjectHistory().first());

  const auto kept = fillNextFileDialog(QString::fromStdString(files.file("a.mqp")));
  form().actionFileSaveAs->trigger();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(files.file("a.mqp"))));

  std::filesystem::create_directories(files.path() / "Café");
  const QString accented = QString::fromStdString(files.file("")) + QString::fromUtf8("Café/a.mqs");
  const auto beyondAscii = fillNextFileDialog(accented);
  form().actionFileSaveAs->trigger();
  ASSERT_TRUE(QFile::exists(accented));
  EXPECT_EQ(QFile::encodeName(accented).toStdString(), project->getFilename());

  // Closed and opened again from its file.
  window->getController().execute(std::make_shared<framework::DeleteNodeCmd>(*project));
  ASSERT_EQ(0, projects().childCount());
  EXPECT_TRUE(handler().loadProject(accented));
  EXPECT_EQ(1, projects().childCount());
  EXPECT_EQ(accented, FileSettings::getProjectHistory().first());
}

TEST_F(Window, OpeningAMissingOrDamagedFileIsReportedAndLeavesTheHistory) {
  const std::string damaged = files.write("damaged.mqs", "<?xml version=\"1.0\"?><boost_serialization");
  const std::string noise = files.write("noise.mqs", std::string("\x01\xff\x17\x80 random", 12));
  const std::string longName = files.file(std::string(100000, 'a') + ".mqs");
  open();
  for (const std::string& path : {files.file("missing.mqs"), files.file(""), damaged, noise,
                                  longName}) {
    const QString name = QString::fromStdString(path);
    FileSettings::addToProjectHistory(name);
    const auto report = answerNextBox(QMessageBox::Ok);
    EXPECT_FALSE(handler().loadProject(name));
    EXPECT_EQ("The file: " + name +
                  " was not found or is not recognised as a valid Marquelle project file",
              report->text)
        << path.substr(0, 200);
    EXPECT_FALSE(FileSettings::getProjectHistory().contains(name));
    EXPECT_EQ(0, projects().childCount());
  }
}

TEST_F(Window, AnOpenProjectIsReloadedOnlyWhenModifiedAndTheUserSaysYes) {
  writeFrames(files.file("frames"), 6);
  open();
  models::Project* project = createProject(files.file("frames"));
  ASSERT_NE(nullptr, project);
  const QString path = QString::fromStdString(files.file("p.mqs"));
  fillNextFileDialog(path);
  form().actionFileSaveAs->trigger();
  ASSERT_FALSE(project->isModified());

  // Unmodified: nothing is loaded, nothing is asked, and the file stays a recent project.
  ASSERT_TRUE(FileSettings::getProjectHistory().contains(path));
  EXPECT_FALSE(handler().loadProject(path));
  EXPECT_EQ(1, projects().childCount());
  EXPECT_TRUE(FileSettings::getProjectHistory().contains(path));

  // The same file naming a class by an id it never gave one: refused as no project file.
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  QByteArray text = saved.readAll();
  const int at = text.indexOf("class_id_reference=\"");
  ASSERT_GE(at, 0);
  text.insert(at + 21, "9999");
  const QString forged = QString::fromStdString(files.write("forged.mqs", text.toStdString()));
  const auto refused = answerNextBox(QMessageBox::Ok);
  EXPECT_FALSE(handler().loadProject(forged));
  EXPECT_TRUE(refused->text.startsWith("The file: " + forged)) << refused->text.toStdString();
  EXPECT_EQ(1, projects().childCount());
  EXPECT_FALSE(FileSettings::getProjectHistory().contains(forged));


  // Modified: No keeps it as it is, Yes reads the file again.
  window->getProjectBinding().getSelection().select(project->child(0).get());
  const auto rename = fillNextInputDialog("Changed");
  form().actionRename->trigger();
  ASSERT_TRUE(project->isModified());
  const auto no = answerNextBox(QMessageBox::No);
  EXPECT_FALSE(handler().loadProject(path));
  EXPECT_TRUE(no->text.startsWith("The project: \"" + path)) << no->text.toStdString();
  EXPECT_TRUE(no->text.contains("has been modified")) << no->text.toStdString();
  ASSERT_EQ(1, projects().childCount());
  EXPECT_EQ(project, projects().child(0).get());
  // A declined reload leaves a good file in the history.
  EXPECT_TRUE(FileSettings::getProjectHistory().contains(path));
  const auto yes = answerNextBox(QMessageBox::Yes);
  EXPECT_TRUE(handler().loadProject(path));
  ASSERT_EQ(1, projects().childCount());
  EXPECT_NE("Changed", projects().child(0)->child(0)->getPlainName());

  // Modified again, its file damaged meanwhile: the file is reported and leaves the history.
  window->getProjectBinding().getSelection().select(projects().child(0)->child(0).get());
  fillNextInputDialog("Changed again");
  form().actionRename->trigger();
  ASSERT_TRUE(dynamic_cast<models::Project&>(*projects().child(0)).isModified());
  files.write("p.mqs", "<?xml version=\"1.0\"?><boost_serialization");
  const auto damaged = answerNextBox(QMessageBox::Ok);
  EXPECT_FALSE(handler().loadProject(path));
  EXPECT_TRUE(damaged->text.startsWith("The file: " + path)) << damaged->text.toStdString();
  EXPECT_FALSE(FileSettings::getProjectHistory().contains(path));
  EXPECT_EQ(1, projects().childCount());
}

// A file enters Recent Projects once it is written: a Save As or a Save All whose file cannot be
// written (its folder missing, or a file where its folder should be) offers nothing new there.
// (Save As's written file enters it: SaveAsGivesTheProjectExtensionAndReopensANameBeyondAscii.)
TEST_F(Window, ASaveThatWritesNothingAddsNothingToTheRecentProjects) {
  models::Project* project = modifiedProject();
  ASSERT_NE(nullptr, project);
  files.write("plain", "a file, not a folder");
  for (const std::string& path : {files.file("gone/a.mqs"), files.file("plain/a.mqs")}) {
    const QString name = QString::fromStdString(path);
    const QStringList before = FileSettings::getProjectHistory();
    const auto chosen = fillNextFileDialog(name);
    const auto invalid = answerNextBox(QMessageBox::Ok);
    form().actionFileSaveAs->trigger();
    EXPECT_TRUE(chosen->seen) << path;
    EXPECT_EQ("Invalid file: " + name, invalid->text) << path;
    EXPECT_EQ(before, FileSettings::getProjectHistory()) << path;

    const auto named = fillNextFileDialog(name);
    const auto unable = answerNextBox(QMessageBox::Cancel);
    form().actionFileSaveAll->trigger();
    EXPECT_EQ("Unable to save all projects", unable->text) << path;
    EXPECT_EQ(before, FileSettings::getProjectHistory()) << path;
    EXPECT_TRUE(project->isModified());
  }
  // Written by Save All, it is the newest entry.
  fillNextFileDialog(QString::fromStdString(files.file("b")));
  form().actionFileSaveAll->trigger();
  ASSERT_FALSE(project->isModified());
  EXPECT_EQ(QString::fromStdString(files.file("b.mqs")), FileSettings::getProjectHistory().first());
}

// The running commands are cancelled only once the quit is certain: a Cancel at the question
// about unsaved projects, or a Save All whose name is not given, leaves them running.
TEST_F(Window, AQuitThatIsCancelledLaterLeavesTheRunningCommandsRunning) {
  models::Project* project = modifiedProject();
  ASSERT_NE(nullptr, project);
  marquelle::testing::ScriptedCommand::Script script;
  script.executeResult = framework::Command::Executing;
  script.cancellable = true;
  script.cancelResult = framework::Command::Cancelled;
  const auto running = std::make_shared<marquelle::testing::ScriptedCommand>("long work", nullptr,
                                                                             script);
  window->getController().execute(running);
  ASSERT_EQ(framework::Command::Executing, running->getState());

  const auto discard = answerNextBox(QMessageBox::Ok);
  const auto cancel = answerNextBox(QMessageBox::Cancel);
  window->close();
  EXPECT_EQ("Discard currently executing commands and quit ?", discard->text);
  EXPECT_EQ("Would you like to save your unsaved projects ?", cancel->text);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(0, running->cancels);
  EXPECT_EQ(framework::Command::Executing, running->getState());

  answerNextBox(QMessageBox::Ok);
  answerNextBox(QMessageBox::SaveAll);
  const auto noName = fillNextFileDialog(QString());
  window->close();
  EXPECT_TRUE(noName->seen);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(0, running->cancels);
  EXPECT_EQ(framework::Command::Executing, running->getState());

  // Certain: the commands are cancelled and the window closes.
  answerNextBox(QMessageBox::Ok);
  answerNextBox(QMessageBox::Discard);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(1, running->cancels);
  EXPECT_EQ(framework::Command::Cancelled, running->getState());
}

// The folder of the movie a project's clip shows, without "..", or empty when it has none.
std::string clipFolder(models::Project& project) {
  models::VideoClipModel* clip = project.getVideoClipModel();
  const marquelle::core::movie::Movie* movie = clip == nullptr ? nullptr : clip->getMovie();
  return movie == nullptr
             ? std::string()
             : std::filesystem::path(movie->getDirectory()).lexically_normal().generic_string();
}

// A project folder moved whole, with its footage inside, opens without a question, even where the
// file names the footage by its old absolute path (as files of earlier releases do): it is found
// at the same place relative to the project file, and the project differs from its file.
TEST_F(Window, AProjectFolderMovedWholeOpensWithoutAsking) {
  writeFrames(files.file("shoot/frames"), 6);
  open();
  models::Project* project = createProject(files.file("shoot/frames"));
  ASSERT_NE(nullptr, project);
  const auto save = std::make_shared<framework::SaveAsCommand<models::Project>>(
      *project, files.file("shoot/p.mqs"), false);
  window->getController().execute(save);
  ASSERT_EQ(framework::Command::Executed, save->getState());
  window->getController().execute(std::make_shared<framework::DeleteNodeCmd>(*project));
  ASSERT_EQ(0, projects().childCount());
  std::filesystem::rename(files.path() / "shoot", files.path() / "moved");

  marquelle::testing::ModalAnswers unasked;
  EXPECT_TRUE(handler().loadProject(QString::fromStdString(files.file("moved/p.mqs"))));
  EXPECT_EQ(0, unasked.unexpected());
  ASSERT_EQ(1, projects().childCount());
  auto* moved = dynamic_cast<models::Project*>(projects().child(0).get());
  ASSERT_NE(nullptr, moved);
  EXPECT_EQ(files.file("moved/frames"), clipFolder(*moved));
  EXPECT_EQ(6, moved->getVideoClipModel()->getFrameCount());
  EXPECT_TRUE(moved->isModified());
}

// Footage moved elsewhere: the window asks where it is, naming it. Cancel says which movie of
// which project is missing and attaches nothing; the next time the answer is used, the project
// is modified, and once saved it opens again without asking.
TEST_F(Window, FootageMovedElsewhereIsAskedForAndTheAnswerIsUsedAndSaved) {
  writeFrames(files.file("shoot/frames"), 6);
  open();
  models::Project* project = createProject(files.file("shoot/frames"));
  ASSERT_NE(nullptr, project);
  std::filesystem::create_directories(files.path() / "project");
  const QString path = QString::fromStdString(files.file("project/p.mqs"));
  fillNextFileDialog(path);
  form().actionFileSaveAs->trigger();
  ASSERT_FALSE(project->isModified());
  window->getController().execute(std::make_shared<framework::DeleteNodeCmd>(*project));
  ASSERT_EQ(0, projects().childCount());
  std::filesystem::create_directories(files.path() / "archive");
  std::filesystem::rename(files.path() / "shoot/frames", files.path() / "archive/take1");
  const QString missing = QString::fromStdString(files.file("shoot/frames"));

  const auto cancelled = fillNextFileDialog(QString());
  const auto report = answerNextBox(QMessageBox::Ok);
  EXPECT_FALSE(handler().loadProject(path));
  EXPECT_TRUE(cancelled->seen);
  EXPECT_TRUE(cancelled->title.contains(missing)) << cancelled->title.toStdString();
  EXPECT_EQ("The movie " + missing + " used by " + path + " was not found", report->text);
  EXPECT_EQ(0, projects().childCount());
  EXPECT_TRUE(FileSettings::getProjectHistory().contains(path));

  const auto located = fillNextFileDialog(QString::fromStdString(files.file("archive/take1")));
  EXPECT_TRUE(handler().loadProject(path));
  EXPECT_TRUE(located->seen);
  ASSERT_EQ(1, projects().childCount());
  auto* reopened = dynamic_cast<models::Project*>(projects().child(0).get());
  ASSERT_NE(nullptr, reopened);
  EXPECT_EQ(files.file("archive/take1"), clipFolder(*reopened));
  EXPECT_EQ(6, reopened->getVideoClipModel()->getFrameCount());
  EXPECT_TRUE(reopened->isModified());

  window->getProjectBinding().getSelection().select(reopened);
  form().actionFileSave->trigger();
  ASSERT_FALSE(reopened->isModified());
  window->getController().execute(std::make_shared<framework::DeleteNodeCmd>(*reopened));
  marquelle::testing::ModalAnswers unasked;
  EXPECT_TRUE(handler().loadProject(path));
  EXPECT_EQ(0, unasked.unexpected());
  ASSERT_EQ(1, projects().childCount());
  auto* saved = dynamic_cast<models::Project*>(projects().child(0).get());
  ASSERT_NE(nullptr, saved);
  EXPECT_EQ(files.file("archive/take1"), clipFolder(*saved));
  EXPECT_FALSE(saved->isModified());
}

TEST_F(Window, QuitWithAModifiedProjectAndAMovieSelectedAsksAndCancelKeepsEverything) {
  models::Project* project = modifiedProject();
  ASSERT_NE(nullptr, project);
  window->getImportBinding().getSelection().select(importRoot().child(0).get());
  const auto question = answerNextBox(QMessageBox::Cancel);
  window->close();
  EXPECT_EQ("Would you like to save your unsaved projects ?", question->text);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(1, projects().childCount());

  // Save All whose name dialog is cancelled: the window stays and so does the work.
  const auto saveAll = answerNextBox(QMessageBox::SaveAll);
  const auto noName = fillNextFileDialog(QString());
  window->close();
  EXPECT_TRUE(noName->seen);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(project->isModified());

  // Close, Save, and the save-as cancelled: the project stays open.
  window->getProjectBinding().getSelection().select(project);
  const auto save = answerNextBox(QMessageBox::Save);
  const auto cancelled = fillNextFileDialog(QString());
  form().actionClose->trigger();
  EXPECT_EQ("The project has been modified.", save->text);
  EXPECT_EQ(1, projects().childCount());
}

// File > Exit with a modified project: one question, and after Discard the window is closed and
// the application's quit, which closes every window still shown, asks nothing more. (The quit
// itself is not run here: the road through the window ends the event loop with File > Exit, and
// an application that has quit runs no later test's dialogs.)
TEST_F(Window, ExitWithAModifiedProjectAsksOnceAndDiscardQuits) {
  ASSERT_NE(nullptr, modifiedProject());
  marquelle::testing::ModalAnswers answers;
  answers.press(QMessageBox::Discard);
  ASSERT_TRUE(marquelle::testing::clickInMenu(*window, *form().menuFile, *form().actionFileExit));
  ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }, 60.0));
  EXPECT_FALSE(window->isVisible());
  // What the quit does first; a question here would be closed after a second, unanswered.
  QApplication::closeAllWindows();
  processEventsUntil([&] { return answers.unexpected() > 0; }, 3.0);
  ASSERT_EQ(1u, answers.texts().size());
  EXPECT_EQ("Would you like to save your unsaved projects ?", answers.texts().front());
  EXPECT_EQ(0, answers.unexpected()) << "asked again";
}

TEST_F(Window, AContextMenuSubjectUndoneAndDroppedIsNotReadAgain) {
  writeFrames(files.file("frames"), 6);
  open();
  importDirectory(files.file("frames"));
  framework::Controller& controller = window->getController();
  // A project made without a selection to follow, then chosen by a context menu: the undo of its
  // creation selects nothing, so the subject stays the project, with its clip model watched.
  framework::CommandPtr create = handler().findCommandOfAction(form().actionCreate_Project);
  ASSERT_NE(nullptr, create);
  controller.execute(create);
  create.reset();
  ASSERT_EQ(1, projects().childCount());
  auto* project = dynamic_cast<models::Project*>(projects().child(0).get());
  handler().setSubject(project);
  ASSERT_EQ(project, handler().getSubject());
  std::weak_ptr<framework::BaseNode> alive = projects().child(0);
  controller.undo();
  ASSERT_EQ(0, projects().childCount());
  ASSERT_EQ(project, handler().getSubject());
  // Dropped from the redo list by the next command, the project goes; the passes after it read
  // nothing of it.
  controller.execute(std::make_shared<marquelle::testing::ScriptedCommand>(
      "other", nullptr, marquelle::testing::ScriptedCommand::Script{}));
  ASSERT_FALSE(controller.canRedo());
  ASSERT_TRUE(alive.expired());
  handler().checkActionEnablement();
  EXPECT_EQ(nullptr, handler().getSubject());
  EXPECT_FALSE(form().actionFileSave->isEnabled());
  EXPECT_FALSE(form().actionPlay->isEnabled());
  // The next subject (a context menu on the movie) replaces it without touching it.
  handler().setSubject(importRoot().child(0).get());
  EXPECT_EQ(importRoot().child(0).get(), handler().getSubject());
  EXPECT_TRUE(form().actionPlay->isEnabled());
}

TEST_F(Window, AContextMenuSubjectThatGoesWhileItsParentsClipPlaysLeavesTheActionsFree) {
  writeFrames(files.file("frames"), 100);
  open();
  ASSERT_NE(nullptr, createProject(files.file("frames")));
  auto* analysable = findNodeOfKind<models::AnalysableNode>(projects());
  ASSERT_NE(nullptr, analysable);
  auto* group = findNodeOfKind<models::StreamsNode>(*analysable);
  ASSERT_NE(nullptr, group);
  // A stream group shows the clip above it, which outlives the group.
  models::VideoClipModel* clip = analysable->getVideoClipModel();
  ASSERT_EQ(clip, group->getVideoClipModel());
  models::Playable* player = models::findPlayable(clip);
  ASSERT_NE(nullptr, player);
  framework::BaseNodePtr held = group->getSharedPtr();
  handler().setSubject(group);
  ASSERT_TRUE(form().actionCreate_Stream->isVisible());
  player->play();
  ASSERT_TRUE(processEventsUntil([&] { return player->isPlaying(); }));
  // The group leaves the tree and goes while the clip plays.
  std::weak_ptr<framework::BaseNode> alive = held;
  group->parent()->removeChild(held);
  held.reset();
  ASSERT_TRUE(alive.expired());
  ASSERT_TRUE(player->isPlaying()) << "the clip must still play for the case to show";
  // Its actions went with it, and a pass while the clip plays is no longer frozen by a player
  // the handler has no subject for.
  EXPECT_FALSE(form().actionCreate_Stream->isVisible());
  handler().checkActionEnablement();
  EXPECT_EQ(nullptr, handler().getSubject());
  EXPECT_FALSE(form().actionCreate_Stream->isVisible());
  EXPECT_FALSE(form().actionPlay->isEnabled());
  player->stop();
  EXPECT_TRUE(processEventsUntil([&] { return !player->isPlaying(); }));
}

TEST_F(Window, ACameraMoveTogglesItsControlFrameActionAndPlaybackFreezesTheActions) {
  const std::filesystem::path project =
      marquelle::testing::copyOfDemoProject(files.path() / "demo");
  open();
  ASSERT_TRUE(handler().loadProject(QString::fromStdString(project.string())));
  auto* move = findNodeOfKind<models::CameraMoveNode>(projects());
  ASSERT_NE(nullptr, move);
  // The 3-D panel's viewers of a camera move are not what this test looks at.
  form().scene->hide();
  window->getProjectBinding().getSelection().select(move);
  models::Playable* player = models::findPlayable(move->getVideoClipModel());
  ASSERT_NE(nullptr, player);
  // A control frame in the middle of the move: removed through the action, the frame becomes an
  // interpolated one, and the action offers to add it again.
  const int control = move->getControlFramePosition(move->getControlFrameCount() / 2);
  player->seek(control, true, true);
  ASSERT_TRUE(processEventsUntil([&] { return player->getCurrentIndex() == control; }));
  handler().checkActionEnablement();
  EXPECT_EQ("Remove Control Frame", form().actionCamera_Control_Frame->text());
  ASSERT_TRUE(form().actionCamera_Control_Frame->isEnabled());
  form().actionCamera_Control_Frame->trigger();
  EXPECT_FALSE(move->isControlFrame(control));
  handler().checkActionEnablement();
  EXPECT_EQ("Add Control Frame", form().actionCamera_Control_Frame->text());

  // While it plays, the frames it shows change no action; the stop brings them up to date.
  form().actionPlay->trigger();
  ASSERT_TRUE(processEventsUntil([&] { return player->isPlaying(); }));
  EXPECT_TRUE(form().playpauseButton->isChecked());
  form().actionCamera_Control_Frame->setText("frozen");
  player->seek(control, true, true);
  handler().checkActionEnablement();
  EXPECT_EQ("frozen", form().actionCamera_Control_Frame->text());
  player->stop();
  ASSERT_TRUE(processEventsUntil([&] { return !form().playpauseButton->isChecked(); }));
  EXPECT_NE("frozen", form().actionCamera_Control_Frame->text());
}

// Every menu path the README and the help pages name is in the window's menu bar as named, as the
// window shows it before anything is done and with each node of the demo's trees selected: an
// entry serving a node takes its command's name ("Render Clip", "Make Movie File..."), the
// control-frame entry reads "Add Control Frame" or "Remove Control Frame" by the move's frame,
// and hidden entries do not count.
TEST_F(Window, EveryMenuPathTheReadmeAndTheHelpNameIsInTheMenus) {
  const std::filesystem::path demo = marquelle::testing::copyOfDemoProject(files.path() / "demo");
  open();
  std::set<std::string> shown;
  const auto collect = [&](framework::BaseNode* subject) {
    handler().checkActionEnablement();
    addMenuPaths(window->menuBar()->actions(), QString(), namesOfLine(subject), shown);
  };
  // With nothing done yet, Undo and Redo read as the form has them.
  collect(nullptr);
  // What the 3-D panel draws for each node is not what this test looks at.
  form().scene->hide();
  ASSERT_TRUE(handler().loadProject(QString::fromStdString(demo.string())));
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  ASSERT_NO_FATAL_FAILURE(importDirectory((demo.parent_path() / "frames").string()));

  collect(nullptr);
  // Each node once: the demo's, and then, on a second walk of the project tree, those made on the
  // way (a conditioned clip, which the demo lacks, made from its analysis).
  std::set<framework::BaseNode*> visited;
  bool conditionedClipMade = false;
  for (TreeViewBinding* binding :
       {&window->getImportBinding(), &window->getProjectBinding(), &window->getProjectBinding()}) {
    std::vector<framework::BaseNode*> nodes;
    addNodes(*binding->getRoot(), nodes);
    for (framework::BaseNode* node : nodes) {
      if (!visited.insert(node).second) continue;
      binding->getSelection().select(node);
      ASSERT_TRUE(processEventsUntil([&] { return handler().getSubject() == node; }, 30.0))
          << node->name().toStdString();
      collect(node);
      if (!conditionedClipMade && form().actionCreateConditionedClip->isVisible() &&
          form().actionCreateConditionedClip->isEnabled()) {
        form().actionCreateConditionedClip->trigger();
        ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 60.0));
        conditionedClipMade = true;
      }
      auto* move = dynamic_cast<models::CameraMoveNode*>(node);
      models::Playable* player = move ? models::findPlayable(move->getVideoClipModel()) : nullptr;
      if (!player) continue;
      int between = 0;
      while (move->isControlFrame(between) && between < player->getFrameCount() - 1) ++between;
      for (const int frame : {move->getControlFramePosition(0), between}) {
        player->seek(frame, true, true);
        ASSERT_TRUE(processEventsUntil([&] { return player->getCurrentIndex() == frame; }));
        collect(node);
      }
    }
  }

  EXPECT_TRUE(conditionedClipMade);

  const QString source = QStringLiteral(MARQUELLE_SOURCE_TREE);
  std::vector<NamedMenuPath> named = menuPathsOfPage(source + "/README.md", "README.md");
  const QStringList pages = QDir(source + "/help").entryList({"*.html"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(pages.isEmpty()) << source.toStdString();
  for (const QString& page : pages) {
    const auto paths = menuPathsOfPage(source + "/help/" + page, "help/" + page.toStdString());
    named.insert(named.end(), paths.begin(), paths.end());
  }
  // The pages do name paths, so that a reading that finds none cannot pass for a match.
  EXPECT_LE(20u, named.size());
  bool missed = false;
  for (const NamedMenuPath& path : named) {
    const bool found = shown.count(path.path) > 0;
    EXPECT_TRUE(found) << path.page << " names \"" << path.path << "\", which the menus lack";
    missed = missed || !found;
  }
  if (missed) {
    std::string all;
    for (const std::string& path : shown) all += "  " + path + "\n";
    ADD_FAILURE() << "the menus' paths:\n" << all;
  }
}

// The README's picture, docs/main_window.png: the window on the demo project, its frames imported
// as a movie too, with the background clip selected, its first rendered frame in the frame view
// and the strip loaded. The picture is written only when it differs from the one in the source
// tree beyond kSamePicture (Mesa's software renderer draws the same pixels each run of a build),
// so that an unchanged window leaves the tree as it was and a changed one shows up as a changed
// file.
TEST_F(Window, TheReadmePictureShowsTheDemoWithItsBackgroundRendered) {
  const std::filesystem::path demo = marquelle::testing::copyOfDemoProject(files.path() / "demo");
  open();
  // The size of a window on a common desktop, wider than the first size on this screen, so that
  // the two views beside the trees show most of a frame.
  window->setGeometry(QRect(QPoint(0, 0), QSize(1280, 800)));
  ASSERT_TRUE(handler().loadProject(QString::fromStdString(demo.string())));
  ASSERT_TRUE(processEventsUntil([&] { return window->getController().isIdle(); }, 120.0));
  ASSERT_NO_FATAL_FAILURE(importDirectory((demo.parent_path() / "frames").string()));
  auto* background = findNodeOfKind<models::BackgroundClipNode>(projects());
  ASSERT_NE(nullptr, background);
  window->getProjectBinding().getSelection().select(background);
  // No pointer over the window, whose rows and buttons would show it.
  QCursor::setPos(window->screen()->geometry().bottomRight());
  ASSERT_TRUE(processEventsUntil([&] { return handler().getSubject() == background; }, 30.0));

  // What the README says the picture shows: both trees with their rows in view, a frame in the
  // frame view, and the strip's miniatures loaded.
  const auto rowInView = [](ui::TreeView& view, const QModelIndex& index) {
    const QRect row = view.visualRect(index);
    return index.isValid() && !row.isEmpty() && view.viewport()->rect().contains(row.topLeft());
  };
  EXPECT_TRUE(rowInView(*form().moviesTreeView, window->getImportBinding().getTree().indexOf(
                                                    importRoot().child(0).get(), 0)));
  EXPECT_TRUE(rowInView(*form().projectTreeView,
                        window->getProjectBinding().getTree().indexOf(background, 0)));
  ASSERT_TRUE(processEventsUntil([&] { return form().frame->hasImage(); }, 60.0));
  views::FrameSelector* strip = form().clip->getFrameSelector();
  ASSERT_NE(nullptr, strip);
  ASSERT_TRUE(processEventsUntil(
      [&] {
        if (strip->getMiniatures().empty()) return false;
        for (const views::FramePtr& frame : strip->getMiniatures())
          if (frame->getImage() == strip->getImageForFrame(-1)) return false;
        return true;
      },
      60.0));
  // The views draw what they loaded on their next frames: the picture is taken once two grabs
  // in a row agree. One that differs from the kept picture may still be a view loading on a
  // loaded machine, and is taken only once it has stayed different for a good while more.
  const QString kept = QStringLiteral(MARQUELLE_SOURCE_TREE "/docs/main_window.png");
  const QImage keptPicture = QImage(kept).convertToFormat(QImage::Format_RGB32);
  const auto grab = [&] {
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
  };
  QImage picture;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const QImage next = grab();
        const bool settled = next == picture;
        picture = next;
        return settled;
      },
      60.0));
  if (!isSamePicture(picture, keptPicture))
    processEventsUntil([&] { return isSamePicture(picture = grab(), keptPicture); }, 30.0);
  marquelle::testing::saveScreenshot(picture, "readme_picture");
  EXPECT_EQ(window->size(), picture.size());
  // A frame, not a flat colour: the rendered background holds many colours.
  const QImage frame = marquelle::testing::grabFromScreen(*form().frame);
  std::set<QRgb> colours;
  for (int y = 0; y < frame.height(); y += 4)
    for (int x = 0; x < frame.width(); x += 4) colours.insert(frame.pixel(x, y));
  EXPECT_LE(200u, colours.size());

  if (!isSamePicture(picture, keptPicture))
    EXPECT_TRUE(picture.save(kept, "PNG", 0)) << "docs/main_window.png could not be written";
}

TEST_F(Window, TheHistoriesFillTheRecentMenusNewestFirst) {
  setSetting("FileHistorySize", 3);
  for (const char* name : {"/p/a.mqs", "/p/b.mqs", "/p/c.mqs", "/p/d.mqs"})
    FileSettings::addToProjectHistory(name);
  FileSettings::addToImportHistory("/m/clip.avi");
  open();
  QStringList recent;
  for (QAction* action : form().menuRecentProjects->actions()) recent << action->text();
  EXPECT_EQ(QStringList({"d.mqs", "c.mqs", "b.mqs"}), recent);
  EXPECT_EQ("/p/d.mqs", form().menuRecentProjects->actions().first()->data().toString());
  EXPECT_EQ(3, handler().getRecentProjectActions().size());
  EXPECT_EQ(1, handler().getRecentImportActions().size());
  // The project tree's root offers them in its menu, the import tree's root the imports.
  handler().setSubject(&projects());
  QList<QAction*> actions;
  handler().createActions(actions, true);
  EXPECT_TRUE(actions.contains(handler().getRecentProjectActions().first()));
  EXPECT_FALSE(actions.contains(handler().getRecentImportActions().first()));

  // A recent entry whose file is gone is reported and leaves the menu.
  const auto report = answerNextBox(QMessageBox::Ok);
  form().menuRecentProjects->actions().first()->trigger();
  EXPECT_TRUE(report->text.startsWith("The file: /p/d.mqs")) << report->text.toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(2, form().menuRecentProjects->actions().size());
}

}  // namespace
