#pragma once

// Builds a project's nodes through a main window alone, as a user does: a directory of frames
// imported with File > Import > Directory, a project made of it with Create > Create Project, its
// analysis run with Clip > Start Analysis to the end, and every further node made by selecting its
// parent with a click on its row of the project tree and choosing the node's entry of the
// Create menu (scene, camera move, action stream, output and background clips, conditioned clip,
// rolling shutter); the background clip is rendered (Clip > Background Clip Properties... with a
// typed directory, then Clip > Render) before its foreground clip can be made. Each step waits,
// bounded, for the window's controller to be idle and returns why it failed; a message box that
// nobody expected is closed after a second and fails the step, so that nothing hangs. The window owns every node; the pointers stay valid while the
// nodes stay in its trees. Header-only; links the shell and Qt Test. GUI thread only.

#include <functional>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

#include "app/find_node.h"
#include "app/framework/base_node.h"
#include "app/framework/controller.h"
#include "app/framework/tree.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/analysable_node.h"
#include "app/models/analysis_node_impl.h"
#include "app/models/background_clip_node.h"
#include "app/models/camera_move_node.h"
#include "app/models/conditioned_clip_node.h"
#include "app/models/foreground_clip_node.h"
#include "app/models/imported_movie_node.h"
#include "app/models/output_clip_node.h"
#include "app/models/project.h"
#include "app/models/rolling_shutter_node.h"
#include "app/models/scene_node.h"
#include "app/models/stream_node.h"
#include "app/models/streams_node.h"
#include "app/ui/tree_view.h"
#include "testing/display.h"
#include "testing/menu_clicks.h"
#include "testing/modal_answer.h"
#include "testing/signal_log.h"
#include "ui_main_window.h"

namespace marquelle::testing {

class WindowSubjects {
 public:
  explicit WindowSubjects(app::MainWindow& window) : mWindow(window) {}

  // Bounds of the waits, in seconds: generous, for a loaded machine under the sanitizers.
  static constexpr double kCommandLimit = 300.0;
  static constexpr double kAnalysisLimit = 900.0;

  app::models::ImportedMovieNode* imported = nullptr;
  app::models::Project* project = nullptr;
  app::models::AnalysisNodeImpl* analysis = nullptr;
  app::models::SceneNode* scene = nullptr;
  app::models::CameraMoveNode* move = nullptr;
  app::models::StreamNode* stream = nullptr;
  app::models::OutputClipNode* outputClip = nullptr;
  app::models::BackgroundClipNode* backgroundClip = nullptr;
  app::models::ForegroundClipNode* foregroundClip = nullptr;
  app::models::ConditionedClipNode* conditionedClip = nullptr;
  app::models::RollingShutterNode* rollingShutter = nullptr;

  // File > Import > Directory with the directory of numbered frames; the imported movie is
  // selected.
  ::testing::AssertionResult importDirectory(const std::string& directory) {
    app::framework::BaseNode& imports = *mWindow.getImportBinding().getRoot();
    const std::set<app::framework::BaseNode*> before = children(imports);
    const auto dialog = fillNextFileDialog(QString::fromStdString(directory));
    if (!clickInMenu(mWindow, *form().menuImport, *form().actionImportDirectory))
      return ::testing::AssertionFailure() << "File > Import > Directory is not offered";
    if (!processEventsUntil([&] { return dialog->seen; }, 60.0))
      return ::testing::AssertionFailure() << "no directory dialog opened";
    if (!processEventsUntil([&] { return newChild(imports, before) != nullptr; }, kCommandLimit))
      return ::testing::AssertionFailure() << "nothing was imported from " << directory;
    imported = dynamic_cast<app::models::ImportedMovieNode*>(newChild(imports, before));
    if (imported == nullptr) return ::testing::AssertionFailure() << "the import is no movie";
    if (!idle()) return ::testing::AssertionFailure() << "the import did not end";
    return selectImported(*imported);
  }

  // Create > Create Project on the imported movie; its validation awaited.
  ::testing::AssertionResult createProject() {
    if (imported == nullptr) return ::testing::AssertionFailure() << "nothing imported yet";
    if (auto selected = selectImported(*imported); !selected) return selected;
    app::framework::BaseNode& projects = *mWindow.getProjectBinding().getRoot();
    const std::set<app::framework::BaseNode*> before = children(projects);
    if (auto chosen = choose(*form().menuCreate, *form().actionCreate_Project); !chosen)
      return chosen;
    if (!processEventsUntil([&] { return newChild(projects, before) != nullptr; }, kCommandLimit))
      return ::testing::AssertionFailure() << "no project was made";
    if (!idle()) return ::testing::AssertionFailure() << "the project's validation did not end";
    project = dynamic_cast<app::models::Project*>(newChild(projects, before));
    if (project == nullptr) return ::testing::AssertionFailure() << "the new node is no project";
    analysis = app::findNodeOfKind<app::models::AnalysisNodeImpl>(*project);
    if (analysis == nullptr) return ::testing::AssertionFailure() << "the project has no analysis";
    return ::testing::AssertionSuccess();
  }

  // Clip > Start Analysis on the project's analysis, until the analysis is complete.
  ::testing::AssertionResult analyse() {
    if (analysis == nullptr) return ::testing::AssertionFailure() << "no project yet";
    if (auto selected = select(*analysis); !selected) return selected;
    if (auto chosen = choose(*form().menuClip, *form().actionStartAnalysis); !chosen) return chosen;
    if (!processEventsUntil([&] { return analysis->isAnalysisComplete(); }, kAnalysisLimit))
      return ::testing::AssertionFailure() << "the analysis did not finish";
    if (!idle()) return ::testing::AssertionFailure() << "the analysis did not end";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult createScene() {
    return create(*analysis, *form().actionCreateScene, scene);
  }
  ::testing::AssertionResult createCameraMove() {
    return create(*scene, *form().actionCreate_Camera_Move, move);
  }
  // A stream in the scene's group of action streams.
  ::testing::AssertionResult createActionStream() {
    app::models::StreamsNode* actions = move == nullptr ? nullptr : move->findActionStreams();
    if (actions == nullptr) return ::testing::AssertionFailure() << "no action streams";
    return create(*actions, *form().actionCreate_Stream, stream);
  }
  ::testing::AssertionResult createOutputClip() {
    return create(*move, *form().actionCreateOutputClip, outputClip);
  }
  ::testing::AssertionResult createBackgroundClip() {
    return create(*move, *form().actionCreateBackgroundClip, backgroundClip);
  }
  // The background clip's images rendered into the directory (none there yet).
  ::testing::AssertionResult renderBackgroundClip(const std::string& directory) {
    if (backgroundClip == nullptr) return ::testing::AssertionFailure() << "no background clip";
    if (auto selected = select(*backgroundClip); !selected) return selected;
    ModalAnswers answers;
    bool answered = false;
    answers.add([&](QWidget* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>("fileLineEdit");
      auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
      if (edit == nullptr || box == nullptr) return;
      edit->setFocus();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, QString::fromStdString(directory));
      QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
      answered = true;
    });
    if (auto chosen = choose(*form().menuClip, *form().actionSetBackgroundClipProperties); !chosen)
      return chosen;
    if (!processEventsUntil([&] { return answers.pending() == 0 && idle(1.0); }, 60.0) || !answered)
      return ::testing::AssertionFailure() << "the background clip's properties were not set";
    if (auto chosen = choose(*form().menuClip, *form().actionRender); !chosen) return chosen;
    if (!processEventsUntil([&] { return backgroundClip->isComplete(); }, kAnalysisLimit))
      return ::testing::AssertionFailure() << "the background clip was not rendered";
    if (!idle()) return ::testing::AssertionFailure() << "the render did not end";
    if (answers.unexpected() > 0)
      return ::testing::AssertionFailure() << "a box came while the background clip rendered";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult createForegroundClip() {
    return create(*backgroundClip, *form().actionCreateForegroundClip, foregroundClip);
  }
  ::testing::AssertionResult createConditionedClip() {
    return create(*analysis, *form().actionCreateConditionedClip, conditionedClip);
  }
  ::testing::AssertionResult createRollingShutter() {
    return create(*analysis, *form().actionCreateRollingShutter, rollingShutter);
  }

  // The whole road above, from the directory of frames to every kind of node; the background
  // clip's images go to the second directory.
  ::testing::AssertionResult buildAll(const std::string& frames, const std::string& background) {
    const std::vector<std::pair<const char*, std::function<::testing::AssertionResult()>>> steps{
        {"import", [&] { return importDirectory(frames); }},
        {"project", [&] { return createProject(); }},
        {"analysis", [&] { return analyse(); }},
        {"scene", [&] { return createScene(); }},
        {"camera move", [&] { return createCameraMove(); }},
        {"action stream", [&] { return createActionStream(); }},
        {"output clip", [&] { return createOutputClip(); }},
        {"background clip", [&] { return createBackgroundClip(); }},
        {"background render", [&] { return renderBackgroundClip(background); }},
        {"foreground clip", [&] { return createForegroundClip(); }},
        {"conditioned clip", [&] { return createConditionedClip(); }},
        {"rolling shutter", [&] { return createRollingShutter(); }}};
    for (const auto& [name, step] : steps) {
      // The render answers its own dialog, and closes what else comes.
      std::optional<ModalAnswers> unexpected;
      if (std::string(name) != "background render")
        unexpected.emplace();
      if (auto done = step(); !done) return done << " (at the " << name << ")";
      if (unexpected && unexpected->unexpected() > 0)
        return ::testing::AssertionFailure() << "a box nobody expected came at the " << name;
    }
    return ::testing::AssertionSuccess();
  }

  // Selects the node with a click on its row of the project tree.
  ::testing::AssertionResult select(const app::framework::BaseNode& node) {
    return clickRow(*form().projectTreeView, mWindow.getProjectBinding().getTree(), node);
  }
  // Selects the node with a click on its row of the tree of imported movies.
  ::testing::AssertionResult selectImported(const app::framework::BaseNode& node) {
    return clickRow(*form().moviesTreeView, mWindow.getImportBinding().getTree(), node);
  }
  // The view and row of the node, in whichever tree shows it.
  QPersistentModelIndex rowOf(const app::framework::BaseNode& node, QAbstractItemView*& view) {
    QModelIndex index = mWindow.getProjectBinding().getTree().indexOf(&node, 0);
    view = form().projectTreeView;
    if (!index.isValid()) {
      index = mWindow.getImportBinding().getTree().indexOf(&node, 0);
      view = form().moviesTreeView;
    }
    if (!index.isValid()) view = nullptr;
    return QPersistentModelIndex(index);
  }

  bool idle(double limitSeconds = kCommandLimit) {
    return processEventsUntil([&] { return mWindow.getController().isIdle(); }, limitSeconds);
  }

 private:
  Ui_MainWindow& form() { return mWindow.getForm(); }

  static std::set<app::framework::BaseNode*> children(app::framework::BaseNode& node) {
    std::set<app::framework::BaseNode*> found;
    for (int i = 0; i < node.childCount(); ++i) found.insert(node.child(i).get());
    return found;
  }
  static app::framework::BaseNode* newChild(app::framework::BaseNode& node,
                                       const std::set<app::framework::BaseNode*>& before) {
    for (int i = 0; i < node.childCount(); ++i)
      if (before.count(node.child(i).get()) == 0) return node.child(i).get();
    return nullptr;
  }
  static void descendants(app::framework::BaseNode& node, std::set<app::framework::BaseNode*>& found) {
    found.insert(&node);
    for (int i = 0; i < node.childCount(); ++i) descendants(*node.child(i), found);
  }

  // The action chosen in the menu once it is enabled for the selected node.
  ::testing::AssertionResult choose(QMenu& menu, QAction& action) {
    if (!processEventsUntil([&] { return action.isVisible() && action.isEnabled(); }, 60.0))
      return ::testing::AssertionFailure()
             << action.objectName().toStdString() << " is not enabled for "
             << (mWindow.getCommandHandler().getSubject() == nullptr ? "nothing" : "the subject");
    if (!clickInMenu(mWindow, menu, action))
      return ::testing::AssertionFailure()
             << menu.title().toStdString() << " does not offer "
             << action.text().toStdString();
    return ::testing::AssertionSuccess();
  }

  // Selects the parent, chooses the Create menu's entry, and finds the node of the kind that the
  // command added to the project tree (not always below the parent: a scene goes to the project).
  template <class Kind>
  ::testing::AssertionResult create(app::framework::BaseNode& parent, QAction& action, Kind*& made) {
    made = nullptr;
    if (auto selected = select(parent); !selected) return selected;
    app::framework::BaseNode& root = *mWindow.getProjectBinding().getRoot();
    std::set<app::framework::BaseNode*> before;
    descendants(root, before);
    if (auto chosen = choose(*form().menuCreate, action); !chosen) return chosen;
    if (!processEventsUntil(
            [&] {
              std::set<app::framework::BaseNode*> now;
              descendants(root, now);
              return now.size() > before.size() && mWindow.getController().isIdle();
            },
            kCommandLimit))
      return ::testing::AssertionFailure()
             << action.text().toStdString() << " made nothing below " << parent.name().toStdString();
    std::set<app::framework::BaseNode*> now;
    descendants(root, now);
    for (app::framework::BaseNode* node : now)
      if (before.count(node) == 0)
        if (auto* kind = dynamic_cast<Kind*>(node)) made = kind;
    if (made == nullptr)
      return ::testing::AssertionFailure()
             << action.text().toStdString() << " made no node of the kind expected";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult clickRow(app::ui::TreeView& view, app::framework::Tree& tree,
                                      const app::framework::BaseNode& node) {
    const QModelIndex index = tree.indexOf(&node, 0);
    if (!index.isValid() || view.model() != index.model())
      return ::testing::AssertionFailure()
             << node.name().toStdString() << " is not shown in its tree view";
    clickOnRow(view, index);
    if (!processEventsUntil([&] { return mWindow.getCommandHandler().getSubject() == &node; },
                            30.0))
      return ::testing::AssertionFailure()
             << "a click on " << node.name().toStdString() << " did not select it";
    return ::testing::AssertionSuccess();
  }

  app::MainWindow& mWindow;
};

}  // namespace marquelle::testing
