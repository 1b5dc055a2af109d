#pragma once

// The main road walked through a shown main window as a user walks it: File > Import > Directory,
// Create Project by the edit toolbar's chooser, Analysis Properties ... and Start Analysis, Create
// Scene and Create Camera Move, a background and an output clip each given its properties in its
// dialog and rendered, Make Movie, File > Save As... and Rename. Every step is a click on the
// window's menus, toolbars and project tree; the dialogs are answered from timers (ModalAnswers)
// through their widgets; each step waits for its commands' end, bounded. A step answers "" when it
// went through, else what went wrong, so that both the tests and the benchmarks walk it.
// Header-only, without Google Test; links the application shell and Qt Test. GUI thread only.

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <QToolBox>

#include "app/find_node.h"
#include "app/framework/base_node.h"
#include "app/framework/controller.h"
#include "app/framework/tree.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/renderable_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/ui/tree_view.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "ui_main_window.h"

namespace marquelle::testing {

// Runs the event loop until done answers true or the seconds pass; true when done.
inline bool processUntil(const std::function<bool()>& done, double limitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(limitSeconds));
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Types the text into the line edit in place of what it held, as the keyboard does.
inline void typeInto(QLineEdit& edit, const QString& text) {
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QTest::keyClicks(&edit, text);
}

// Types the value into the spin box in place of what it held.
inline void typeInto(QSpinBox& box, int value) {
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&box, QString::number(value));
  QTest::keyClick(&box, Qt::Key_Tab);
}

// Moves the combo box's current entry to the text with the arrow keys, as a choice in its list
// does; false when it offers no such entry.
inline bool chooseInCombo(QComboBox& combo, const QString& text) {
  const int at = combo.findText(text);
  if (at < 0) return false;
  combo.setFocus();
  for (int tries = 0; combo.currentIndex() != at && tries < 1000; ++tries)
    QTest::keyClick(&combo, combo.currentIndex() < at ? Qt::Key_Down : Qt::Key_Up);
  return combo.currentIndex() == at;
}

// Opens the page of the tool box by a click on its title; false when it has none of the title.
inline bool openPage(QToolBox& box, const QString& title) {
  for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
    if (button->text() == title && button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
  }
  return false;
}

// Ticks the box by a click on its indicator (a click on the middle of a wide box misses it).
inline void tick(QCheckBox& box) {
  if (box.isChecked()) return;
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Clicks the standard button of the dialog's "buttonBox"; false when it has none.
inline bool clickButton(QWidget& dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
  QAbstractButton* button = buttons ? buttons->button(which) : nullptr;
  if (button == nullptr) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

class WindowRoad {
 public:
  // A step's commands may take long under the sanitizers on a loaded machine: the waits are
  // limits, not expectations.
  explicit WindowRoad(app::MainWindow& window, double commandLimitSeconds = 900.0)
      : mWindow(window), mLimit(commandLimitSeconds) {}

  Ui_MainWindow& form() { return mWindow.getForm(); }
  app::framework::Controller& controller() { return mWindow.getController(); }
  app::framework::BaseNode& imports() { return *mWindow.getImportBinding().getRoot(); }
  app::framework::BaseNode& projects() { return *mWindow.getProjectBinding().getRoot(); }
  // What the road made so far (null before its step).
  app::models::ImportedMovieNode* imported() const { return mImported; }
  app::models::Project* project() const { return mProject; }
  app::models::AnalysisNodeImpl* analysis() const { return mAnalysis; }
  app::models::SceneNode* scene() const { return mScene; }
  app::models::CameraMoveNode* move() const { return mMove; }
  app::models::BackgroundClipNode* background() const { return mBackground; }
  app::models::OutputClipNode* output() const { return mOutput; }

  bool idle(double limitSeconds) {
    return processUntil([&] { return controller().isIdle(); }, limitSeconds);
  }

  // Selects the node with a click on its row of the project tree.
  std::string clickInProjectTree(const app::framework::BaseNode& node) {
    return clickRow(*form().projectTreeView, mWindow.getProjectBinding().getTree(), node);
  }
  // Selects the node with a click on its row of the tree of imported movies.
  std::string clickInImportTree(const app::framework::BaseNode& node) {
    return clickRow(*form().moviesTreeView, mWindow.getImportBinding().getTree(), node);
  }

  // Chooses the create action in the edit toolbar's chooser and clicks Create.
  std::string createByChooser(QAction& create) {
    auto* chooser = form().editToolbar->findChild<QComboBox*>();
    if (chooser == nullptr) return "the edit toolbar has no chooser";
    if (!processUntil([&] { return chooser->findText(create.text()) >= 0; }, 30.0))
      return "the chooser does not offer " + create.text().toStdString();
    if (!chooseInCombo(*chooser, create.text())) return "the chooser did not take the choice";
    if (!clickInToolbar(*form().editToolbar, *form().actionCreate)) return "Create is not offered";
    return "";
  }

  // Clicks the action in the menu once it is shown and enabled for the selected node.
  std::string clickWhenEnabled(QMenu& menu, QAction& action) {
    if (!processUntil([&] { return action.isVisible() && action.isEnabled(); }, 60.0))
      return action.text().toStdString() + " stays disabled for " +
             (mWindow.getCommandHandler().getSubject() == nullptr ? "nothing" : "the subject");
    if (!clickInMenu(mWindow, menu, action))
      return action.text().toStdString() + " is not in its menu";
    return "";
  }

  // 1. File > Import > Directory, the folder typed into the file dialog.
  std::string importDirectory(const std::string& folder) {
    const int before = imports().childCount();
    ModalAnswers answers;
    answers.add(fileDialogAnswer(QString::fromStdString(folder)));
    if (!clickInMenu(mWindow, *form().menuImport, *form().actionImportDirectory))
      return "File > Import > Directory is not offered";
    if (!processUntil([&] { return answers.pending() == 0; }, 60.0)) return "no file dialog";
    if (!processUntil([&] { return imports().childCount() == before + 1 && controller().isIdle(); },
                      mLimit))
      return "the import did not end";
    mImported = dynamic_cast<app::models::ImportedMovieNode*>(imports().child(before).get());
    if (mImported == nullptr) return "the import made no imported movie";
    return answers.unexpected() == 0 ? "" : "the import asked something";
  }

  // Selects the parent, clicks the Create menu's action, and finds the node of the kind that the
  // command added to the project tree (not always below the parent: a scene goes to the project).
  template <class Kind>
  std::string create(app::framework::BaseNode& parent, QAction& action, Kind*& made) {
    made = nullptr;
    if (std::string failed = clickInProjectTree(parent); !failed.empty()) return failed;
    std::set<app::framework::BaseNode*> before;
    descendants(projects(), before);
    if (std::string failed = clickWhenEnabled(*form().menuCreate, action); !failed.empty())
      return failed;
    if (!processUntil(
            [&] {
              std::set<app::framework::BaseNode*> now;
              descendants(projects(), now);
              return now.size() > before.size() && controller().isIdle();
            },
            mLimit))
      return action.text().toStdString() + " made nothing below " + parent.name().toStdString();
    std::set<app::framework::BaseNode*> now;
    descendants(projects(), now);
    for (app::framework::BaseNode* node : now)
      if (before.count(node) == 0)
        if (auto* kind = dynamic_cast<Kind*>(node)) made = kind;
    if (made == nullptr) return action.text().toStdString() + " made no node of the kind expected";
    return "";
  }

  // 2. Create Project by the edit toolbar's chooser and Create (or, byMenu, with the imported movie
  // selected by a click on its row and Create > Create Project); its validation ends.
  std::string createProject(bool byMenu = false) {
    const int before = projects().childCount();
    if (byMenu) {
      if (mImported == nullptr) return "nothing imported yet";
      if (std::string failed = clickInImportTree(*mImported); !failed.empty()) return failed;
      if (std::string failed = clickWhenEnabled(*form().menuCreate, *form().actionCreate_Project);
          !failed.empty())
        return failed;
    } else if (std::string failed = createByChooser(*form().actionCreate_Project);
               !failed.empty()) {
      return failed;
    }
    if (!processUntil([&] { return projects().childCount() == before + 1; }, 60.0))
      return "no project was made";
    if (!idle(mLimit)) return "the project's validation did not end";
    mProject = dynamic_cast<app::models::Project*>(projects().child(before).get());
    if (mProject == nullptr) return "the new node is no project";
    mAnalysis = app::findNodeOfKind<app::models::AnalysisNodeImpl>(*mProject);
    if (mAnalysis == nullptr) return "the project has no analysis";
    if (QApplication::activeModalWidget() != nullptr) return "the validation reported something";
    return "";
  }

  // 3. Analysis Properties ... answered OK (the threads typed first when threads > 0), then Start
  // Analysis until the analysis is complete.
  std::string analyse(int threads = 0) {
    if (mAnalysis == nullptr) return "no project yet";
    if (std::string failed = clickInProjectTree(*mAnalysis); !failed.empty()) return failed;
    ModalAnswers answers;
    answers.add([threads](QWidget* dialog) {
      if (threads > 0)
        if (auto* box = dialog->findChild<QSpinBox*>("numberOfThreadsSpinBox"))
          typeInto(*box, threads);
      clickButton(*dialog, QDialogButtonBox::Ok);
    });
    if (std::string failed = clickWhenEnabled(*form().menuClip, *form().actionConfigureAnalysis);
        !failed.empty())
      return failed;
    if (!processUntil([&] { return answers.pending() == 0; }, 60.0)) return "no properties dialog";
    if (!idle(mLimit)) return "the analysis properties did not end";
    if (answers.unexpected() != 0) return "the analysis properties asked something";
    return startAnalysis();
  }

  // Clip > Start Analysis on the project's analysis, selected by a click on its row, until the
  // analysis is complete.
  std::string startAnalysis() {
    if (mAnalysis == nullptr) return "no project yet";
    if (std::string failed = clickInProjectTree(*mAnalysis); !failed.empty()) return failed;
    if (std::string failed = clickWhenEnabled(*form().menuClip, *form().actionStartAnalysis);
        !failed.empty())
      return failed;
    if (!idle(mLimit)) return "the analysis did not end";
    if (!mAnalysis->isAnalysisComplete()) return "the analysis ended incomplete";
    return "";
  }

  // 4. Create Scene on the analysis, then Create Camera Move on the scene.
  std::string sceneAndMove() {
    if (std::string failed = createScene(); !failed.empty()) return failed;
    return createCameraMove();
  }
  std::string createScene() {
    if (mAnalysis == nullptr) return "no project yet";
    return create(*mAnalysis, *form().actionCreateScene, mScene);
  }
  std::string createCameraMove() {
    if (mScene == nullptr) return "no scene yet";
    return create(*mScene, *form().actionCreate_Camera_Move, mMove);
  }
  // Create Background Clip (or Create Output Clip) on the camera move.
  std::string createBackgroundClip() {
    if (mMove == nullptr) return "no camera move yet";
    return create(*mMove, *form().actionCreateBackgroundClip, mBackground);
  }
  std::string createOutputClip() {
    if (mMove == nullptr) return "no camera move yet";
    return create(*mMove, *form().actionCreateOutputClip, mOutput);
  }

  // The background clip's properties (the strategy when not empty, the folder typed, the threads
  // when threads > 0) and Start Rendering until it has every frame.
  std::string renderBackgroundClip(const QString& strategy, const std::string& folder,
                                   int threads = 0) {
    if (mBackground == nullptr) return "no background clip";
    return setPropertiesAndRender(*mBackground, *form().actionSetBackgroundClipProperties,
                                  strategy, folder, threads);
  }

  // 5. Create Background Clip on the move, its properties and Start Rendering until it has every
  // frame.
  std::string backgroundClip(const QString& strategy, const std::string& folder, int threads = 0) {
    if (std::string failed = createBackgroundClip(); !failed.empty()) return failed;
    return renderBackgroundClip(strategy, folder, threads);
  }

  // 6. The same for an output clip.
  std::string outputClip(const QString& strategy, const std::string& folder, int threads = 0) {
    if (std::string failed = createOutputClip(); !failed.empty()) return failed;
    return setPropertiesAndRender(*mOutput, *form().actionSetOutputClipProperties, strategy,
                                  folder, threads);
  }

  // 7. Make Movie of the node into the typed file, its import ticked, until the movie is imported.
  std::string makeMovie(const app::framework::BaseNode& node, const std::string& file) {
    if (std::string failed = clickInProjectTree(node); !failed.empty()) return failed;
    const int before = imports().childCount();
    bool ticked = false;
    ModalAnswers answers;
    answers.add([file, &ticked](QWidget* dialog) {
      if (auto* edit = dialog->findChild<QLineEdit*>("movieFilenameLineEdit"))
        typeInto(*edit, QString::fromStdString(file));
      if (auto* importing = dialog->findChild<QCheckBox*>("importMovieCheckBox")) {
        tick(*importing);
        ticked = importing->isChecked();
      }
      clickButton(*dialog, QDialogButtonBox::Ok);
    });
    if (std::string failed = clickWhenEnabled(*form().menuClip, *form().actionMakeMovie);
        !failed.empty())
      return failed;
    if (!processUntil([&] { return answers.pending() == 0; }, 60.0)) return "no movie dialog";
    if (!ticked) return "the import after the write did not take the tick";
    if (!idle(mLimit)) return "the movie's writing did not end";
    // The written movie is imported once the writer has ended.
    if (!processUntil([&] { return controller().isIdle() && imports().childCount() == before + 1; },
                      60.0))
      return answers.unexpected() != 0 ? "Make Movie showed a box instead of the movie"
                                       : "the written movie was not imported";
    if (answers.unexpected() != 0) return "Make Movie asked something";
    return "";
  }

  // 8. File > Save As... of the project, the name typed into the file dialog (without the
  // extension, which the program adds).
  std::string saveAs(const std::string& name) {
    if (std::string failed = clickInProjectTree(*mProject); !failed.empty()) return failed;
    ModalAnswers answers;
    answers.add(fileDialogAnswer(QString::fromStdString(name)));
    if (!clickInMenu(mWindow, *form().menuFile, *form().actionFileSaveAs))
      return "File > Save As... is not offered";
    if (!processUntil([&] { return answers.pending() == 0; }, 60.0)) return "no file dialog";
    if (!idle(mLimit)) return "the save did not end";
    if (answers.unexpected() != 0) return "the save asked something";
    return "";
  }

  // Edit > Rename of the node, the name typed into the input dialog.
  std::string rename(const app::framework::BaseNode& node, const QString& name) {
    if (std::string failed = clickInProjectTree(node); !failed.empty()) return failed;
    ModalAnswers answers;
    answers.add([name](QWidget* widget) {
      if (auto* dialog = qobject_cast<QInputDialog*>(widget)) {
        if (auto* edit = dialog->findChild<QLineEdit*>()) {
          typeInto(*edit, name);
        } else {
          dialog->setTextValue(name);
        }
        dialog->accept();
      }
    });
    if (std::string failed = clickWhenEnabled(*form().menuEdit, *form().actionRename);
        !failed.empty())
      return failed;
    if (!processUntil([&] { return answers.pending() == 0; }, 60.0)) return "no rename dialog";
    if (!idle(mLimit)) return "the rename did not end";
    return answers.unexpected() == 0 ? "" : "the rename asked something";
  }

  // A file dialog's answer: the text in its file name edit, then its accept button.
  static ModalAnswers::Answer fileDialogAnswer(const QString& text) {
    return [text](QWidget* widget) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (dialog == nullptr) {
        if (auto* other = qobject_cast<QDialog*>(widget)) other->reject();
        return;
      }
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(text);
      QAbstractButton* accept = nullptr;
      if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* candidate : buttons->buttons())
          if (buttons->buttonRole(candidate) == QDialogButtonBox::AcceptRole) accept = candidate;
      if (accept != nullptr && accept->isEnabled()) {
        QTest::mouseClick(accept, Qt::LeftButton);
      } else {
        static_cast<QDialog*>(dialog)->accept();
      }
    };
  }

 private:
  static void descendants(app::framework::BaseNode& node,
                          std::set<app::framework::BaseNode*>& found) {
    found.insert(&node);
    for (int i = 0; i < node.childCount(); ++i) descendants(*node.child(i), found);
  }

  std::string clickRow(app::ui::TreeView& view, app::framework::Tree& tree,
                       const app::framework::BaseNode& node) {
    const QModelIndex index = tree.indexOf(&node, 0);
    if (!index.isValid() || view.model() != index.model())
      return node.name().toStdString() + " is not shown in its tree view";
    clickOnRow(view, index);
    if (!processUntil([&] { return mWindow.getCommandHandler().getSubject() == &node; }, 30.0))
      return "a click on " + node.name().toStdString() + " did not select it";
    return "";
  }

  template <class Node>
  std::string setPropertiesAndRender(Node& node, QAction& properties, const QString& strategy,
                                     const std::string& folder, int threads) {
    if (std::string failed = clickInProjectTree(node); !failed.empty()) return failed;
    bool chosen = false;
    ModalAnswers answers;
    answers.add([&chosen, strategy, folder, threads](QWidget* dialog) {
      if (auto* edit = dialog->findChild<QLineEdit*>("fileLineEdit"))
        typeInto(*edit, QString::fromStdString(folder));
      auto* pages = dialog->findChild<QToolBox*>("toolBox");
      auto* strategies = dialog->findChild<QComboBox*>("strategyComboBox");
      if (strategy.isEmpty())
        chosen = true;
      else if (pages != nullptr && strategies != nullptr && openPage(*pages, "Strategy"))
        chosen = chooseInCombo(*strategies, strategy);
      if (threads > 0 && pages != nullptr && openPage(*pages, "Performance"))
        if (auto* box = dialog->findChild<QSpinBox*>("numberOfThreadsSpinBox"))
          typeInto(*box, threads);
      clickButton(*dialog, QDialogButtonBox::Ok);
    });
    if (std::string failed = clickWhenEnabled(*form().menuClip, properties); !failed.empty())
      return failed;
    if (!processUntil([&] { return answers.pending() == 0; }, 60.0)) return "no properties dialog";
    if (!idle(mLimit)) return "the clip's properties did not end";
    if (!chosen) return "the dialog offers no strategy " + strategy.toStdString();
    if (answers.unexpected() != 0) return "the dialog's OK was refused";
    if (!strategy.isEmpty() &&
        QString::fromStdString(node.getProperties().mToolset.mStrategy.mName) != strategy)
      return "the clip renders by " + node.getProperties().mToolset.mStrategy.mName;
    if (node.getProperties().mFilename.string() != folder)
      return "the clip renders into " + node.getProperties().mFilename.string();
    if (std::string failed = clickWhenEnabled(*form().menuClip, *form().actionRender);
        !failed.empty())
      return failed;
    // The render runs from the click on: the controller is busy until it ends, well or not.
    if (!idle(mLimit)) return "the render did not end";
    if (!node.isComplete()) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      return "the render ended without every frame" +
             (box ? ": " + (box->text() + " " + box->informativeText()).toStdString()
                  : std::string());
    }
    return "";
  }

  app::MainWindow& mWindow;
  double mLimit;
  app::models::ImportedMovieNode* mImported = nullptr;
  app::models::Project* mProject = nullptr;
  app::models::AnalysisNodeImpl* mAnalysis = nullptr;
  app::models::SceneNode* mScene = nullptr;
  app::models::CameraMoveNode* mMove = nullptr;
  app::models::BackgroundClipNode* mBackground = nullptr;
  app::models::OutputClipNode* mOutput = nullptr;
};

}  // namespace marquelle::testing
