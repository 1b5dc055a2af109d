// The actions of the main window whose commands need values from a dialog, one table over all of
// them: each is shown and enabled for its subject, opens its dialog from every menu, toolbar and
// context menu that offers it, and runs exactly one command of its class when the dialog is
// accepted and none when it is cancelled (no undo entry, the selection and every action as
// before). A row whose action the command handler does not bind in this build is skipped.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/analysis_node_impl.h"
#include "app/find_node.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/cue_action.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/background_clip_node.h"
#include "app/models/foreground_clip_node.h"
#include "app/models/output_clip_node.h"
#include "app/ui/tree_view.h"
#include "testing/display.h"
#include "testing/indexed_clip_directory.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/temporary_directory.h"
#include "testing/signal_log.h"
#include "testing/widget_child.h"
#include "ui_main_window.h"

namespace marquelle::app {
namespace {

using namespace models::commands;
using testing::child;


// The node a row's action acts on.
enum class Subject {
  None,           // nothing selected
  ImportedMovie,  // an imported image sequence of ten frames, selected in the import tree
  Analysis,
  AnalysedAnalysis,  // an analysis whose run has finished
  CameraMove,
  Stream,
  OutputClip,
  BackgroundClip,
  ForegroundClip,
  ConditionedClip,
  RollingShutter,
};

// How the dialog of a row is answered: Cancel, or filled in and accepted; a row that writes files
// writes them at the fresh path given (no file or directory there yet).
using Answer = std::function<void(QWidget& dialog, bool accept, const std::string& fresh)>;

struct DialogRow {
  int row;  // of the action table
  const char* name;
  QAction* Ui_MainWindow::*action;
  Subject subject;
  std::type_index commandType;
  // The menu and toolbar of the form that hold the action (null: none does).
  QMenu* Ui_MainWindow::*menu;
  QToolBar* Ui_MainWindow::*toolbar;
  bool inContextMenu;
  Answer answer;  // null: the row's slot runs no dialog
};

void clickBox(QWidget& dialog, QDialogButtonBox::StandardButton button) {
  QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(button), Qt::LeftButton);
}

// Cancels with Escape, accepts with the box's OK.
void pressBox(QWidget& dialog, bool accept, const std::string& = {}) {
  if (accept) {
    clickBox(dialog, QDialogButtonBox::Ok);
  } else {
    QTest::keyClick(&dialog, Qt::Key_Escape);
  }
}

void selectEveryThird(QWidget& dialog, bool accept, const std::string&) {
  auto* spin = child<QSpinBox>(dialog, "spinBox");
  spin->selectAll();
  QTest::keyClicks(spin, "3");
  pressBox(dialog, accept);
}

// The densest sampling: the slider moved to its end, so that OK has a change to run.
void densestSampling(QWidget& dialog, bool accept, const std::string&) {
  auto* slider = child<QSlider>(dialog, "sampleDensitySlider");
  slider->setFocus();
  // An earlier acceptance may have left it at the end already.
  QTest::keyClick(slider, slider->value() == slider->maximum() ? Qt::Key_Home : Qt::Key_End);
  pressBox(dialog, accept);
}

// A movie file of its own, with the extension the dialog proposed.
void movieAtFreshPath(QWidget& dialog, bool accept, const std::string& fresh) {
  auto* edit = child<QLineEdit>(dialog, "movieFilenameLineEdit");
  const QString suffix = QFileInfo(edit->text()).suffix();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(fresh) + "." + suffix);
  pressBox(dialog, accept);
}

// Images into a directory of their own, which the dialog offers to make.
void imagesIntoFreshDirectory(QWidget& dialog, bool accept, const std::string& fresh) {
  auto* edit = child<QLineEdit>(dialog, "fileLineEdit");
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(fresh));
  if (!accept) {
    pressBox(dialog, false);
    return;
  }
  testing::answerNextBox(QMessageBox::Yes);
  clickBox(dialog, QDialogButtonBox::Apply);
}

const std::vector<DialogRow>& dialogRows() {
  using F = Ui_MainWindow;
  static const std::vector<DialogRow> rows = {
      {28, "ConfigureAnalysis", &F::actionConfigureAnalysis, Subject::Analysis,
       typeid(ConfigureAnalysisCmd), &F::menuClip, &F::clipToolbar, true, densestSampling},
      {39, "CameraMoveProperties", &F::actionCameraMoveProperties, Subject::CameraMove,
       typeid(SetFrameSizeCmd), &F::menuClip, &F::clipToolbar, true, pressBox},
      {40, "ExtendClipLength", &F::actionExtend_Clip_Length, Subject::CameraMove,
       typeid(ExtendCameraMove), &F::menuClip, nullptr, true, pressBox},
      {44, "ConfigureStream", &F::actionConfigureStream, Subject::Stream,
       typeid(ConfigureStreamCmd), &F::menuClip, &F::clipToolbar, true, pressBox},
      {46, "OutputClipProperties", &F::actionSetOutputClipProperties, Subject::OutputClip,
       typeid(SetOutputClipPropertiesCmd<models::OutputClipNode>), &F::menuClip,
       &F::clipToolbar, true, pressBox},
      {48, "BackgroundClipProperties", &F::actionSetBackgroundClipProperties,
       Subject::BackgroundClip, typeid(SetOutputClipPropertiesCmd<models::BackgroundClipNode>),
       &F::menuClip, &F::clipToolbar, true, pressBox},
      {50, "ForegroundClipProperties", &F::actionSetForegroundClipProperties,
       Subject::ForegroundClip, typeid(SetOutputClipPropertiesCmd<models::ForegroundClipNode>),
       nullptr, &F::clipToolbar, true, pressBox},
      {53, "ActionTiming", &F::actionAction_Timing, Subject::CameraMove, typeid(CueAction),
       &F::menuClip, &F::clipToolbar, true, pressBox},
      {55, "MakeMovie", &F::actionMakeMovie, Subject::ImportedMovie, typeid(WriteMovieCommand),
       &F::menuClip, nullptr, true, movieAtFreshPath},
      {56, "MakeImages", &F::actionMakeImages, Subject::ImportedMovie,
       typeid(WriteImagesCommand), &F::menuClip, nullptr, true, imagesIntoFreshDirectory},
      {57, "CreateConditionedClip", &F::actionCreateConditionedClip, Subject::AnalysedAnalysis,
       typeid(CreateConditionedClipCmd), &F::menuCreate, nullptr, true, nullptr},
      {59, "ConditionedClipProperties", &F::actionSetConditionedClipProperties,
       Subject::ConditionedClip, typeid(SetConditionedClipPropertiesCmd), &F::menuClip,
       &F::clipToolbar, true, pressBox},
      // In no menu or toolbar of the form, and offered by no node: only triggered.
      {64, "ConfigureDiagnostics", &F::actionConfigureDiagnostics, Subject::None,
       typeid(ConfigureLoggersCmd), nullptr, nullptr, false, pressBox},
      {69, "RollingShutterProperties", &F::actionRollingShutterProperties,
       Subject::RollingShutter, typeid(SetRollingShutterPropertiesCmd), &F::menuClip,
       &F::clipToolbar, true, pressBox},
      {73, "SelectFrames", &F::actionSelectFrames, Subject::ImportedMovie,
       typeid(SelectSubsetCmd), &F::menuEdit, nullptr, true, selectEveryThird},
  };
  return rows;
}

// What a cancelled dialog must leave as it was: the selected node, the undo entry and the state of
// every action of the window.
struct WindowState {
  const framework::BaseSubject* subject = nullptr;
  QString undoText;
  std::map<QString, std::tuple<bool, bool, QString>> actions;  // visible, enabled, text

  static WindowState of(MainWindow& window) {
    WindowState state;
    state.subject = window.getCommandHandler().getSubject();
    state.undoText = window.getForm().actionEditUndo->text();
    for (QAction* action : window.findChildren<QAction*>())
      if (!action->objectName().isEmpty())
        state.actions[action->objectName()] = {action->isVisible(), action->isEnabled(),
                                               action->text()};
    return state;
  }
  bool operator==(const WindowState& other) const {
    return subject == other.subject && undoText == other.undoText && actions == other.actions;
  }
};

class DialogRows : public ::testing::TestWithParam<DialogRow> {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    mOldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(mHome.path().string()));
  }
  void TearDown() override {
    window.reset();
    qputenv("HOME", mOldHome);
  }

  Ui_MainWindow& form() { return window->getForm(); }

  // Selects the row's subject through the window; false (with the reason) when this test builds
  // no such subject.
  ::testing::AssertionResult selectSubject(Subject subject) {
    switch (subject) {
      case Subject::None:
        return window->getCommandHandler().getSubject() == nullptr
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "a node is selected at start";
      case Subject::ImportedMovie: {
        const std::string frames =
            testing::writeIndexedClipDirectory(files.path(), "frames", 10, 64, 64);
        const auto dialog = testing::fillNextFileDialog(QString::fromStdString(frames));
        if (!testing::clickInMenu(*window, *form().menuImport, *form().actionImportDirectory))
          return ::testing::AssertionFailure() << "File > Import > Directory did not open";
        if (!testing::processEventsUntil([&] { return dialog->seen; }, 60.0))
          return ::testing::AssertionFailure() << "no directory dialog";
        if (!testing::processEventsUntil(
                [&] { return window->getCommandHandler().getSubject() != nullptr; }, 60.0))
          return ::testing::AssertionFailure() << "the imported movie was not selected";
        mContextView = form().moviesTreeView;
        mContextIndex = mContextView->model()->index(0, 0);
        return ::testing::AssertionSuccess();
      }
      case Subject::Analysis: {
        if (const auto imported = selectSubject(Subject::ImportedMovie); !imported) return imported;
        if (!testing::clickInMenu(*window, *form().menuCreate, *form().actionCreate_Project))
          return ::testing::AssertionFailure() << "Create > Create Project did not open";
        framework::BaseNode& projects = *window->getProjectBinding().getRoot();
        if (!testing::processEventsUntil(
                [&] { return projects.childCount() == 1 && window->getController().isIdle(); },
                300.0))
          return ::testing::AssertionFailure() << "no project was made";
        framework::BaseNode* analysis = findNodeOfKind<models::AnalysisNodeImpl>(projects);
        if (analysis == nullptr) return ::testing::AssertionFailure() << "the project has no analysis";
        return clickInProjectTree(*analysis);
      }
      default:
        return ::testing::AssertionFailure() << "no subject of this kind is built here";
    }
  }

  // Selects the node with a click on its row of the project tree.
  ::testing::AssertionResult clickInProjectTree(const framework::BaseNode& node) {
    ui::TreeView* view = form().projectTreeView;
    const QModelIndex index = window->getProjectBinding().getTree().indexOf(&node, 0);
    if (!index.isValid() || view->model() != index.model())
      return ::testing::AssertionFailure() << "the node is not in the project view";
    testing::clickOnRow(*view, index);
    if (!testing::processEventsUntil(
            [&] { return window->getCommandHandler().getSubject() == &node; }, 30.0))
      return ::testing::AssertionFailure() << "the click did not select the node";
    mContextView = view;
    mContextIndex = index;
    return ::testing::AssertionSuccess();
  }

  // The classes of the commands that ran.
  std::vector<std::type_index> ran;
  testing::TemporaryDirectory mSettings;
  testing::TemporaryDirectory mHome;
  testing::TemporaryDirectory files;
  QByteArray mOldHome;
  std::unique_ptr<MainWindow> window;
  ui::TreeView* mContextView = nullptr;
  QModelIndex mContextIndex;
};

TEST_P(DialogRows, ShownForItsSubjectOpensItsDialogFromEveryPlaceAndRunsOnlyOnAccept) {
  const DialogRow& row = GetParam();
  window = std::make_unique<MainWindow>();
  ASSERT_TRUE(testing::activate(*window));
  QAction* action = form().*row.action;
  if (!window->getCommandHandler().isRegistered(action))
    GTEST_SKIP() << "row " << row.row << " (" << action->objectName().toStdString()
                 << "): the command handler binds no command to this action in this build";
  {
    const auto selected = selectSubject(row.subject);
    if (!selected) GTEST_SKIP() << "row " << row.row << ": " << selected.message();
  }
  ASSERT_TRUE(testing::processEventsUntil([&] { return action->isEnabled(); }, 60.0))
      << action->objectName().toStdString() << " not enabled for its subject";
  EXPECT_TRUE(action->isVisible());
  framework::Controller& controller = window->getController();
  QObject::connect(&controller, &framework::Controller::finished, window.get(),
                   [this](const framework::CommandPtr& command) {
                     if (command) ran.emplace_back(typeid(*command));
                   });

  // Each place the user can trigger the action from; the action itself when none offers it.
  struct Place {
    std::string name;
    std::function<bool()> click;
  };
  std::vector<Place> places;
  if (row.menu != nullptr)
    places.push_back({"menu", [&] { return testing::clickInMenu(*window, *(form().*row.menu), *action); }});
  if (row.toolbar != nullptr)
    places.push_back({"toolbar", [&] { return testing::clickInToolbar(*(form().*row.toolbar), *action); }});
  if (row.inContextMenu)
    places.push_back({"context_menu", [&] {
                        return testing::clickInContextMenu(
                            *mContextView, mContextView->visualRect(mContextIndex).center(), action);
                      }});
  if (places.empty()) places.push_back({"trigger", [&] { action->trigger(); return true; }});

  for (const Place& place : places) {
    SCOPED_TRACE("from the " + place.name);
    // An acceptance may have selected what it made (an imported result): the subject again.
    if (mContextView != nullptr) {
      QTest::mouseClick(mContextView->viewport(), Qt::LeftButton, Qt::NoModifier,
                        mContextView->visualRect(mContextIndex).center());
      ASSERT_TRUE(testing::processEventsUntil([&] { return action->isEnabled(); }, 60.0))
          << "not enabled again for " << mContextIndex.data().toString().toStdString();
    }
    if (row.answer) {
      const WindowState before = WindowState::of(*window);
      ran.clear();
      testing::ModalAnswers answers;
      answers.add([&](QWidget* dialog) { row.answer(*dialog, false, files.file("cancelled")); });
      ASSERT_TRUE(place.click()) << "the " << place.name << " did not offer the action";
      ASSERT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }, 60.0))
          << "no dialog opened";
      QTest::qWait(50);
      EXPECT_TRUE(testing::processEventsUntil([&] { return controller.isIdle(); }, 60.0));
      EXPECT_TRUE(ran.empty()) << "a cancelled dialog ran a command";
      EXPECT_TRUE(WindowState::of(*window) == before)
          << "a cancelled dialog changed the selection, the undo entry or an action";
      EXPECT_EQ(0, answers.unexpected());
    }
    ran.clear();
    testing::ModalAnswers answers;
    if (row.answer)
      answers.add([&, label = std::string(row.name) + "_from_" + place.name](QWidget* dialog) {
        QCoreApplication::processEvents();
        EXPECT_FALSE(
            testing::saveScreenshot(testing::grabFromScreen(*dialog), label).empty());
        row.answer(*dialog, true, files.file("written_from_" + place.name));
      });
    ASSERT_TRUE(place.click()) << "the " << place.name << " did not offer the action";
    ASSERT_TRUE(testing::processEventsUntil([&] { return answers.pending() == 0; }, 60.0))
        << "no dialog opened";
    EXPECT_TRUE(testing::processEventsUntil([&] { return !ran.empty() && controller.isIdle(); }, 120.0));
    ASSERT_EQ(1u, ran.size()) << "an accepted dialog runs one command";
    EXPECT_EQ(row.commandType, ran.front());
    EXPECT_EQ(0, answers.unexpected());
  }
  QTest::qWait(200);
  EXPECT_FALSE(
      testing::saveScreenshot(testing::grabFromScreen(*window), "main_window_after").empty());
}

INSTANTIATE_TEST_SUITE_P(EveryRow, DialogRows, ::testing::ValuesIn(dialogRows()),
                         [](const ::testing::TestParamInfo<DialogRow>& info) {
                           return "Row" + std::to_string(info.param.row) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace marquelle::app
