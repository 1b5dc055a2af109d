// The actions of the main window whose commands need values from a dialog, one table over all of
// them: each is shown and enabled for its subject, opens its dialog from every menu, toolbar and
// context menu that offers it, and runs exactly one command of its class when the dialog is
// accepted with a changed value and none when it is cancelled (no undo entry, the selection and
// every action as before); the one action without a dialog runs its command at once. Every
// subject is built through the window, once for the whole table: a nodal clip imported, made a
// project, analysed to the end, given a scene, a camera move with an action stream, output,
// background and foreground clips, a conditioned clip and a rolling shutter. A row whose action
// the command handler does not bind in this build is skipped.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolBox>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/nodes/analysis_node_impl.h"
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
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/ui/tree_view.h"
#include "testing/display.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/nodal_clip.h"
#include "testing/temporary_directory.h"
#include "testing/signal_log.h"
#include "testing/widget_child.h"
#include "testing/window_subjects.h"
#include "ui_main_window.h"

namespace marquelle::app {
namespace {

using namespace models::commands;
using testing::child;

// The clip every subject is built on: small, so that its analysis is quick under the sanitizers,
// and turning steadily, so that the analysis has motion to measure.
constexpr int kFrames = 8;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The node a row's action acts on.
enum class Subject {
  None,           // nothing selected
  ImportedMovie,  // the imported image sequence, selected in the import tree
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

// How the dialog of a row is answered: Cancel, or filled in with a changed value and accepted; a
// row that writes files writes them at the fresh path given (no file or directory there yet).
using Answer = std::function<void(QWidget& dialog, bool accept, const std::string& fresh)>;

// Whether the row's slot runs its dialog modally or leaves it open beside the window.
enum class Shown { Modal, Modeless };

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
  Shown shown = Shown::Modal;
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

// Replaces the text of the line edit as typed.
void retype(QLineEdit& edit, const QString& text) {
  edit.setFocus();
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClicks(&edit, text);
}

// One step up, or down at the top of the range: a change whatever an earlier answer left.
void stepSpinBox(QSpinBox& spin) {
  spin.setFocus();
  QTest::keyClick(&spin, spin.value() < spin.maximum() ? Qt::Key_Up : Qt::Key_Down);
}

// The slider moved to the end it is not at.
void slideToOtherEnd(QSlider& slider) {
  slider.setFocus();
  QTest::keyClick(&slider, slider.value() == slider.maximum() ? Qt::Key_Home : Qt::Key_End);
}

void selectEveryThird(QWidget& dialog, bool accept, const std::string&) {
  auto* spin = child<QSpinBox>(dialog, "spinBox");
  spin->selectAll();
  QTest::keyClicks(spin, "3");
  pressBox(dialog, accept);
}

// The densest sampling: the slider moved to its end, so that OK has a change to run.
void densestSampling(QWidget& dialog, bool accept, const std::string&) {
  slideToOtherEnd(*child<QSlider>(dialog, "sampleDensitySlider"));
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

// Frames two pixels taller than the move's: an unchanged size runs nothing.
void tallerFrames(QWidget& dialog, bool accept, const std::string&) {
  auto* height = child<QLineEdit>(dialog, "height");
  retype(*height, QString::number(height->text().toInt() + 2));
  pressBox(dialog, accept);
}

// Two frames more at the end of the move: no frames runs nothing.
void twoFramesAtTheEnd(QWidget& dialog, bool accept, const std::string&) {
  QTest::mouseClick(child<QRadioButton>(dialog, "end"), Qt::LeftButton);
  auto* count = child<QSpinBox>(dialog, "frameCount");
  count->setFocus();
  count->selectAll();
  QTest::keyClicks(count, "2");
  pressBox(dialog, accept);
}

// The interpolation the stream does not have yet.
void otherInterpolation(QWidget& dialog, bool accept, const std::string&) {
  auto* linear = child<QRadioButton>(dialog, "linearRadioButton");
  auto* splines = child<QRadioButton>(dialog, "splinesRadioButton");
  QTest::mouseClick(linear->isChecked() ? splines : linear, Qt::LeftButton);
  pressBox(dialog, accept);
}

// The clip's images in a directory of their own.
void clipIntoFreshDirectory(QWidget& dialog, bool accept, const std::string& fresh) {
  retype(*child<QLineEdit>(dialog, "fileLineEdit"), QString::fromStdString(fresh));
  pressBox(dialog, accept);
}

// A rendered clip keeps its location: the count of render threads changed on its page instead.
void otherThreadCount(QWidget& dialog, bool accept, const std::string&) {
  auto* pages = child<QToolBox>(dialog, "toolBox");
  QWidget* threads = child<QWidget>(dialog, "threadsPage");
  // The page's own button of the tool box, as the user clicks it.
  const QList<QAbstractButton*> buttons = pages->findChildren<QAbstractButton*>(
      "qt_toolbox_toolboxbutton", Qt::FindDirectChildrenOnly);
  const int index = pages->indexOf(threads);
  if (index >= 0 && index < buttons.size()) QTest::mouseClick(buttons[index], Qt::LeftButton);
  EXPECT_EQ(threads, pages->currentWidget()) << "the threads page did not open";
  stepSpinBox(*child<QSpinBox>(dialog, "numberOfThreadsSpinBox"));
  pressBox(dialog, accept);
}

// The conditioned images in a directory of their own; the dialog's OK is its relabelled Apply.
void conditionedIntoFreshDirectory(QWidget& dialog, bool accept, const std::string& fresh) {
  retype(*child<QLineEdit>(dialog, "fileLineEdit"), QString::fromStdString(fresh));
  if (accept) {
    clickBox(dialog, QDialogButtonBox::Apply);
  } else {
    pressBox(dialog, false);
  }
}

// A dialog left open beside the window is answered with a click on its box: opened from a context
// menu it need not be the active window, whose Escape is the Normal action's shortcut.
void clickOkOrCancel(QWidget& dialog, bool accept) {
  clickBox(dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
}

// The action stream cued a frame later (or earlier, at the end of its range).
void cueOtherFrame(QWidget& dialog, bool accept, const std::string&) {
  stepSpinBox(*child<QSpinBox>(dialog, "relativeTimingSpinBox"));
  clickOkOrCancel(dialog, accept);
}

// The shutter's rate moved to the other end of its slider.
void otherShutterRate(QWidget& dialog, bool accept, const std::string&) {
  slideToOtherEnd(*child<QSlider>(dialog, "rateSlider"));
  clickOkOrCancel(dialog, accept);
}

const std::vector<DialogRow>& dialogRows() {
  using F = Ui_MainWindow;
  static const std::vector<DialogRow> rows = {
      // First: only the fresh window has nothing selected (see selectSubject).
      // In no menu or toolbar of the form, and offered by no node: only triggered.
      {64, "ConfigureDiagnostics", &F::actionConfigureDiagnostics, Subject::None,
       typeid(ConfigureLoggersCmd), nullptr, nullptr, false, pressBox},
      {28, "ConfigureAnalysis", &F::actionConfigureAnalysis, Subject::Analysis,
       typeid(ConfigureAnalysisCmd), &F::menuClip, &F::clipToolbar, true, densestSampling},
      {39, "CameraMoveProperties", &F::actionCameraMoveProperties, Subject::CameraMove,
       typeid(SetFrameSizeCmd), &F::menuClip, &F::clipToolbar, true, tallerFrames},
      {40, "ExtendClipLength", &F::actionExtend_Clip_Length, Subject::CameraMove,
       typeid(ExtendCameraMove), &F::menuClip, nullptr, true, twoFramesAtTheEnd},
      {44, "ConfigureStream", &F::actionConfigureStream, Subject::Stream,
       typeid(ConfigureStreamCmd), &F::menuClip, &F::clipToolbar, true, otherInterpolation},
      {46, "OutputClipProperties", &F::actionSetOutputClipProperties, Subject::OutputClip,
       typeid(SetOutputClipPropertiesCmd<models::OutputClipNode>), &F::menuClip,
       &F::clipToolbar, true, clipIntoFreshDirectory},
      {48, "BackgroundClipProperties", &F::actionSetBackgroundClipProperties,
       Subject::BackgroundClip, typeid(SetOutputClipPropertiesCmd<models::BackgroundClipNode>),
       &F::menuClip, &F::clipToolbar, true, otherThreadCount},
      {50, "ForegroundClipProperties", &F::actionSetForegroundClipProperties,
       Subject::ForegroundClip, typeid(SetOutputClipPropertiesCmd<models::ForegroundClipNode>),
       nullptr, &F::clipToolbar, true, clipIntoFreshDirectory},
      {53, "ActionTiming", &F::actionAction_Timing, Subject::CameraMove, typeid(CueAction),
       &F::menuClip, &F::clipToolbar, true, cueOtherFrame, Shown::Modeless},
      {55, "MakeMovie", &F::actionMakeMovie, Subject::ImportedMovie, typeid(WriteMovieCommand),
       &F::menuClip, nullptr, true, movieAtFreshPath},
      {56, "MakeImages", &F::actionMakeImages, Subject::ImportedMovie,
       typeid(WriteImagesCommand), &F::menuClip, nullptr, true, imagesIntoFreshDirectory},
      {57, "CreateConditionedClip", &F::actionCreateConditionedClip, Subject::AnalysedAnalysis,
       typeid(CreateConditionedClipCmd), &F::menuCreate, nullptr, true, nullptr},
      {59, "ConditionedClipProperties", &F::actionSetConditionedClipProperties,
       Subject::ConditionedClip, typeid(SetConditionedClipPropertiesCmd), &F::menuClip,
       &F::clipToolbar, true, conditionedIntoFreshDirectory},
      {69, "RollingShutterProperties", &F::actionRollingShutterProperties,
       Subject::RollingShutter, typeid(SetRollingShutterPropertiesCmd), &F::menuClip,
       &F::clipToolbar, true, otherShutterRate, Shown::Modeless},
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

// The one window of the whole table and the nodes built in it: the analysis is the dear part, so
// every row works on the same project, each from its own subject selected afresh.
struct SharedWindow {
  testing::TemporaryDirectory settings;
  testing::TemporaryDirectory home;
  testing::TemporaryDirectory files;
  QByteArray oldHome;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<testing::WindowSubjects> subjects;
  bool built = false;
  std::string buildFailure;  // why the subjects could not be built: not tried again
};

class DialogRows : public ::testing::TestWithParam<DialogRow> {
 protected:
  static void SetUpTestSuite() {
    shared = std::make_unique<SharedWindow>();
    const QString settings = QString::fromStdString(shared->settings.path().string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    shared->oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(shared->home.path().string()));
  }
  static void TearDownTestSuite() {
    shared->subjects.reset();
    shared->window.reset();
    qputenv("HOME", shared->oldHome);
    shared.reset();
  }
  void TearDown() override {
    QObject::disconnect(mRanConnection);
    // A row that failed half-way leaves no dialog open for the next one.
    if (shared->window) {
      for (QDialog* dialog : shared->window->findChildren<QDialog*>())
        if (dialog->isVisible()) dialog->reject();
      shared->subjects->idle();
    }
  }

  MainWindow& window() { return *shared->window; }
  Ui_MainWindow& form() { return shared->window->getForm(); }
  const testing::TemporaryDirectory& files() { return shared->files; }

  // A window of its own, with nothing built in it yet.
  ::testing::AssertionResult freshWindow() {
    shared->subjects.reset();
    shared->window.reset();
    shared->built = false;
    shared->buildFailure.clear();
    shared->window = std::make_unique<MainWindow>();
    shared->subjects = std::make_unique<testing::WindowSubjects>(*shared->window);
    if (!testing::activate(*shared->window))
      return ::testing::AssertionFailure() << "the window was not shown";
    return ::testing::AssertionSuccess();
  }

  // Every subject of the table, built once through the window.
  ::testing::AssertionResult buildSubjects() {
    if (shared->built) return ::testing::AssertionSuccess();
    if (!shared->buildFailure.empty())
      return ::testing::AssertionFailure() << "an earlier row failed: " << shared->buildFailure;
    const testing::NodalClipSpec spec = testing::makeSteadyClip(
        kWidth, kHeight, kFrames,
        testing::NodalPose{0.0, 0.0, 0.0, testing::focalLengthForFieldOfView(53)},
        2.0 * M_PI / 180.0, 0.5 * M_PI / 180.0, 0.1 * M_PI / 180.0);
    const std::string frames = files().file("frames");
    std::filesystem::create_directories(frames);
    testing::writeClip(spec, frames, "frame");
    if (auto built = shared->subjects->buildAll(frames, files().file("background")); !built) {
      shared->buildFailure = built.message();
      return built;
    }
    shared->built = true;
    QTest::qWait(100);
    EXPECT_FALSE(
        testing::saveScreenshot(testing::grabFromScreen(window()), "subjects_built").empty());
    return ::testing::AssertionSuccess();
  }

  // Selects the row's subject through the window, with a click on its row of its tree.
  ::testing::AssertionResult selectSubject(Subject subject) {
    if (subject == Subject::None) {
      // Nothing selected is how the window starts; once a node was selected no click clears it.
      if (shared->window && window().getCommandHandler().getSubject() == nullptr)
        return ::testing::AssertionSuccess();
      if (auto fresh = freshWindow(); !fresh) return fresh;
      return window().getCommandHandler().getSubject() == nullptr
                 ? ::testing::AssertionSuccess()
                 : ::testing::AssertionFailure() << "a node is selected at start";
    }
    if (!shared->window)
      if (auto fresh = freshWindow(); !fresh) return fresh;
    if (auto built = buildSubjects(); !built) return built;
    testing::WindowSubjects& made = *shared->subjects;
    const framework::BaseNode* node = nullptr;
    switch (subject) {
      case Subject::ImportedMovie: node = made.imported(); break;
      case Subject::Analysis:
      case Subject::AnalysedAnalysis: node = made.analysis(); break;
      case Subject::CameraMove: node = made.move(); break;
      case Subject::Stream: node = made.stream; break;
      case Subject::OutputClip: node = made.outputClip(); break;
      case Subject::BackgroundClip: node = made.backgroundClip(); break;
      case Subject::ForegroundClip: node = made.foregroundClip; break;
      case Subject::ConditionedClip: node = made.conditionedClip; break;
      case Subject::RollingShutter: node = made.rollingShutter; break;
      case Subject::None: break;
    }
    if (node == nullptr) return ::testing::AssertionFailure() << "no such subject was built";
    if (subject == Subject::AnalysedAnalysis && !made.analysis()->isAnalysisComplete())
      return ::testing::AssertionFailure() << "the analysis is not complete";
    auto selected = subject == Subject::ImportedMovie ? made.selectImported(*node)
                                                      : made.select(*node);
    if (!selected) return selected;
    mContextIndex = made.rowOf(*node, mContextView);
    if (mContextView == nullptr) return ::testing::AssertionFailure() << "the subject has no row";
    return ::testing::AssertionSuccess();
  }

  // The dialog the row's slot left open beside the window, once it is shown.
  QDialog* shownModeless() {
    for (QDialog* dialog : window().findChildren<QDialog*>())
      if (dialog->isVisible() && !dialog->isModal()) return dialog;
    return nullptr;
  }

  static std::unique_ptr<SharedWindow> shared;
  // The classes of the commands that ran.
  std::vector<std::type_index> ran;
  QMetaObject::Connection mRanConnection;
  QAbstractItemView* mContextView = nullptr;
  QPersistentModelIndex mContextIndex;
};

std::unique_ptr<SharedWindow> DialogRows::shared;

TEST_P(DialogRows, ShownForItsSubjectOpensItsDialogFromEveryPlaceAndRunsOnlyOnAccept) {
  const DialogRow& row = GetParam();
  if (!shared->window) {
    ASSERT_TRUE(freshWindow());
  }
  QAction* action = form().*row.action;
  if (!window().getCommandHandler().isRegistered(action))
    GTEST_SKIP() << "row " << row.row << " (" << action->objectName().toStdString()
                 << "): the command handler binds no command to this action in this build";
  ASSERT_TRUE(selectSubject(row.subject)) << "row " << row.row;
  action = form().*row.action;  // a fresh window has a form of its own
  ASSERT_TRUE(testing::processEventsUntil([&] { return action->isEnabled(); }, 60.0))
      << action->objectName().toStdString() << " not enabled for its subject";
  EXPECT_TRUE(action->isVisible());
  framework::Controller& controller = window().getController();
  mRanConnection = QObject::connect(&controller, &framework::Controller::finished, &window(),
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
    places.push_back({"menu", [&] { return testing::clickInMenu(window(), *(form().*row.menu), *action); }});
  if (row.toolbar != nullptr)
    places.push_back({"toolbar", [&] { return testing::clickInToolbar(*(form().*row.toolbar), *action); }});
  if (row.inContextMenu)
    places.push_back({"context_menu", [&] {
                        return testing::clickInContextMenu(
                            *mContextView, mContextView->visualRect(mContextIndex).center(), action);
                      }});
  if (places.empty()) places.push_back({"trigger", [&] { action->trigger(); return true; }});

  // Answers the dialog the place opens: a modal one from the answers' timer, a modeless one once
  // it is shown. False when none opened.
  const auto answerDialog = [&](const Place& place, const std::function<void(QWidget&)>& answer,
                                testing::ModalAnswers& answers) {
    if (row.shown == Shown::Modal) {
      answers.add([&answer](QWidget* dialog) { answer(*dialog); });
      if (!place.click()) return false;
      return testing::processEventsUntil([&] { return answers.pending() == 0; }, 60.0);
    }
    if (!place.click()) return false;
    QDialog* dialog = nullptr;
    if (!testing::processEventsUntil([&] { return (dialog = shownModeless()) != nullptr; }, 60.0))
      return false;
    answer(*dialog);
    return true;
  };

  for (const Place& place : places) {
    SCOPED_TRACE("from the " + place.name);
    const std::string fresh = files().file(std::string(row.name) + "_from_" + place.name);
    // An acceptance may have selected what it made (an imported result, a new clip): the subject
    // again.
    if (mContextView != nullptr) {
      ASSERT_TRUE(mContextIndex.isValid()) << "the subject's row went";
      QTest::mouseClick(mContextView->viewport(), Qt::LeftButton, Qt::NoModifier,
                        mContextView->visualRect(mContextIndex).center());
      ASSERT_TRUE(testing::processEventsUntil([&] { return action->isEnabled(); }, 60.0))
          << "not enabled again for " << mContextIndex.data().toString().toStdString();
    }
    if (row.answer) {
      const WindowState before = WindowState::of(window());
      ran.clear();
      testing::ModalAnswers answers;
      ASSERT_TRUE(answerDialog(
          place, [&](QWidget& dialog) { row.answer(dialog, false, fresh + "_cancelled"); },
          answers))
          << "the " << place.name << " opened no dialog";
      QTest::qWait(50);
      EXPECT_TRUE(testing::processEventsUntil(
          [&] { return controller.isIdle() && shownModeless() == nullptr; }, 60.0))
          << "still open: "
          << (shownModeless() ? shownModeless()->metaObject()->className() : "nothing")
          << ", the popup: " << (QApplication::activePopupWidget() != nullptr);
      EXPECT_TRUE(ran.empty()) << "a cancelled dialog ran a command";
      EXPECT_TRUE(WindowState::of(window()) == before)
          << "a cancelled dialog changed the selection, the undo entry or an action";
      EXPECT_EQ(0, answers.unexpected());
    }
    ran.clear();
    const framework::CommandPtr undoBefore = controller.getUndoCommand();
    testing::ModalAnswers answers;
    if (row.answer) {
      ASSERT_TRUE(answerDialog(
          place,
          [&, label = std::string(row.name) + "_from_" + place.name](QWidget& dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
            QCoreApplication::processEvents();
            EXPECT_FALSE(
                testing::saveScreenshot(testing::grabFromScreen(dialog), label).empty());
            row.answer(dialog, true, fresh);
          },
          answers))
          << "the " << place.name << " opened no dialog";
    } else {
      ASSERT_TRUE(place.click()) << "the " << place.name << " did not offer the action";
    }
    EXPECT_TRUE(testing::processEventsUntil(
        [&] { return !ran.empty() && controller.isIdle() && shownModeless() == nullptr; }, 300.0));
    ASSERT_EQ(1u, ran.size()) << "an accepted dialog runs one command";
    EXPECT_EQ(row.commandType, ran.front());
    EXPECT_EQ(0, answers.unexpected());
    // A changed value is undone as one step; written files and the frame selection are not.
    if (row.commandType != typeid(WriteMovieCommand) &&
        row.commandType != typeid(WriteImagesCommand) &&
        row.commandType != typeid(SelectSubsetCmd)) {
      EXPECT_NE(undoBefore, controller.getUndoCommand()) << "no undo entry";
    }
  }
  QTest::qWait(200);
  EXPECT_FALSE(testing::saveScreenshot(testing::grabFromScreen(window()),
                                       std::string(row.name) + "_main_window_after")
                   .empty());
}

INSTANTIATE_TEST_SUITE_P(EveryRow, DialogRows, ::testing::ValuesIn(dialogRows()),
                         [](const ::testing::TestParamInfo<DialogRow>& info) {
                           return "Row" + std::to_string(info.param.row) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace marquelle::app
