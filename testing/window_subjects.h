#pragma once

// Builds a project's nodes through a main window alone, as a user does, by the steps of
// WindowRoad: a directory of frames imported with File > Import > Directory, a project made of it
// with Create > Create Project, its analysis run with Clip > Start Analysis to the end, and every
// further node made by selecting its parent with a click on its row of the project tree and
// choosing the node's entry of the Create menu (scene, camera move, action stream, output and
// background clips, conditioned clip, rolling shutter); the background clip is rendered (Clip >
// Background Clip Properties... with a typed directory, then Clip > Render) before its foreground
// clip can be made. Each step waits, bounded, for the window's controller to be idle and returns
// why it failed; a message box that nobody expected is closed after a second and fails the step,
// so that nothing hangs. The window owns every node; the pointers stay valid while the nodes stay
// in its trees. Header-only; links the shell, Qt Test and Google Test. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>

#include "app/framework/base_node.h"
#include "app/framework/tree.h"
#include "app/main_window.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "testing/modal_answer.h"
#include "testing/window_road.h"
#include "ui_main_window.h"

namespace marquelle::testing {

class WindowSubjects {
 public:
  explicit WindowSubjects(app::MainWindow& window)
      : mWindow(window), mRoad(window, kAnalysisLimit) {}

  // Bounds of the waits, in seconds: generous, for a loaded machine under the sanitizers.
  static constexpr double kCommandLimit = 300.0;
  static constexpr double kAnalysisLimit = 900.0;

  // The nodes of the road's own steps, as the road found them (null before their step).
  app::models::ImportedMovieNode* imported() const { return mRoad.imported(); }
  app::models::Project* project() const { return mRoad.project(); }
  app::models::AnalysisNodeImpl* analysis() const { return mRoad.analysis(); }
  app::models::SceneNode* scene() const { return mRoad.scene(); }
  app::models::CameraMoveNode* move() const { return mRoad.move(); }
  app::models::OutputClipNode* outputClip() const { return mRoad.output(); }
  app::models::BackgroundClipNode* backgroundClip() const { return mRoad.background(); }

  // The nodes made below them here.
  app::models::StreamNode* stream = nullptr;
  app::models::ForegroundClipNode* foregroundClip = nullptr;
  app::models::ConditionedClipNode* conditionedClip = nullptr;
  app::models::RollingShutterNode* rollingShutter = nullptr;

  // File > Import > Directory with the directory of numbered frames; the imported movie is
  // selected.
  ::testing::AssertionResult importDirectory(const std::string& directory) {
    if (auto done = result(mRoad.importDirectory(directory)); !done) return done;
    return selectImported(*imported());
  }

  // Create > Create Project on the imported movie; its validation awaited.
  ::testing::AssertionResult createProject() {
    return result(mRoad.createProject(/*byMenu=*/true));
  }

  // Clip > Start Analysis on the project's analysis, until the analysis is complete.
  ::testing::AssertionResult analyse() { return result(mRoad.startAnalysis()); }

  ::testing::AssertionResult createScene() { return result(mRoad.createScene()); }
  ::testing::AssertionResult createCameraMove() { return result(mRoad.createCameraMove()); }
  // A stream in the scene's group of action streams.
  ::testing::AssertionResult createActionStream() {
    app::models::StreamsNode* actions = move() == nullptr ? nullptr : move()->findActionStreams();
    if (actions == nullptr) return ::testing::AssertionFailure() << "no action streams";
    return result(mRoad.create(*actions, *form().actionCreate_Stream, stream));
  }
  ::testing::AssertionResult createOutputClip() { return result(mRoad.createOutputClip()); }
  ::testing::AssertionResult createBackgroundClip() {
    return result(mRoad.createBackgroundClip());
  }
  // The background clip's images rendered into the directory (none there yet).
  ::testing::AssertionResult renderBackgroundClip(const std::string& directory) {
    return result(mRoad.renderBackgroundClip(QString(), directory));
  }
  ::testing::AssertionResult createForegroundClip() {
    if (backgroundClip() == nullptr)
      return ::testing::AssertionFailure() << "no background clip";
    return result(
        mRoad.create(*backgroundClip(), *form().actionCreateForegroundClip, foregroundClip));
  }
  ::testing::AssertionResult createConditionedClip() {
    if (analysis() == nullptr) return ::testing::AssertionFailure() << "no project yet";
    return result(mRoad.create(*analysis(), *form().actionCreateConditionedClip, conditionedClip));
  }
  ::testing::AssertionResult createRollingShutter() {
    if (analysis() == nullptr) return ::testing::AssertionFailure() << "no project yet";
    return result(mRoad.create(*analysis(), *form().actionCreateRollingShutter, rollingShutter));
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
      // The import and the render answer their own dialogs, and close what else comes.
      std::optional<ModalAnswers> unexpected;
      if (std::string(name) != "import" && std::string(name) != "background render")
        unexpected.emplace();
      if (auto done = step(); !done) return done << " (at the " << name << ")";
      if (unexpected && unexpected->unexpected() > 0)
        return ::testing::AssertionFailure() << "a box nobody expected came at the " << name;
    }
    return ::testing::AssertionSuccess();
  }

  // Selects the node with a click on its row of the project tree.
  ::testing::AssertionResult select(const app::framework::BaseNode& node) {
    return result(mRoad.clickInProjectTree(node));
  }
  // Selects the node with a click on its row of the tree of imported movies.
  ::testing::AssertionResult selectImported(const app::framework::BaseNode& node) {
    return result(mRoad.clickInImportTree(node));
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

  bool idle(double limitSeconds = kCommandLimit) { return mRoad.idle(limitSeconds); }

 private:
  Ui_MainWindow& form() { return mWindow.getForm(); }

  // A step's answer ("" when it went through) as the tests' result.
  static ::testing::AssertionResult result(const std::string& failed) {
    if (failed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failed;
  }

  app::MainWindow& mWindow;
  WindowRoad mRoad;
};

}  // namespace marquelle::testing
