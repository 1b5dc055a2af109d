// The main road without a window, as the GUI walks it: each step a clone of its node's prototype,
// filled in and given to the controller, every creation undone and redone (the same node back),
// the trees under Qt's item-model checker. The synthetic nodal clip (testing/nodal_clip.h) is
// imported as an image directory and analysed, with one analysis cancelled on the way; its scene
// and camera move are built and the move turned; the project is saved, closed and opened again.

#include <gtest/gtest.h>

#include <QStringList>
#include <typeinfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/framework/controller.h"
#include "app/framework/load_command.h"
#include "app/framework/save_command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/analysable_node.h"
#include "app/models/analysis_node_impl.h"
#include "app/models/camera_move_node.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/import_export_node.h"
#include "app/models/imported_movie_node.h"
#include "app/models/project.h"
#include "app/models/projects.h"
#include "app/models/scene_node.h"
#include "app/models/video_clip_model.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "core/utils/file_system.h"
#include "testing/command_runs.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/prototype_names.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/tree_model_checker.h"

namespace marquelle::app::models::commands {
namespace {

namespace fs = std::filesystem;
using framework::Command;
using framework::CommandPtr;
using framework::Controller;
using marquelle::testing::clonePrototype;
using marquelle::testing::waitForCommandEnd;

constexpr double kDegree = M_PI / 180.0;
// Few small frames: the road runs its analysis and renders under the sanitizers.
constexpr int kFrames = 8;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

std::string contentsOf(const std::string& path) {
  std::string bytes;
  core::utils::readFile(path, bytes);
  return bytes;
}

// What a reopened project must give back, node by node in tree order: its kind, name and depth,
// and what the kind stores (the measured steps, the move's frames).
void describe(framework::BaseNode& node, int depth, std::vector<std::string>& lines) {
  std::string line = std::string(depth, ' ') + typeid(node).name() + " " + node.name().toStdString();
  if (auto* analysis = dynamic_cast<const AnalysisNodeImpl*>(&node)) {
    for (const auto& step : analysis->getAnalysisResults().getInterFrameRotations())
      line += " | " + toString(step);
  }
  if (auto* move = dynamic_cast<CameraMoveNode*>(&node)) {
    std::ostringstream frames;
    frames.precision(17);
    for (int f = 0; f < move->getFrameCount(); ++f) {
      const core::geometry::Quaternion rotation = move->getRotation(f);
      frames << " | " << move->getFocalLength(f) << " " << rotation.getS() << " "
             << rotation.getV().mX << " " << rotation.getV().mY << " " << rotation.getV().mZ;
    }
    line += frames.str();
  }
  lines.push_back(line);
  for (int i = 0; i < node.childCount(); ++i) describe(*node.child(i), depth + 1, lines);
}

std::vector<std::string> describe(framework::BaseNode& node) {
  std::vector<std::string> lines;
  describe(node, 0, lines);
  return lines;
}

// The main window's two trees (imports, projects) with their selections and the application's
// controller; the clip's frames on disk.
class MainRoad : public ::testing::Test {
 protected:
  MainRoad() { Controller::setInstance(&mController); }
  ~MainRoad() override { Controller::setInstance(nullptr); }

  void SetUp() override {
    mSpec = marquelle::testing::makeSteadyClip(
        kWidth, kHeight, kFrames,
        marquelle::testing::NodalPose{0.0, 0.0, 0.0,
                                      marquelle::testing::focalLengthForFieldOfView(53)},
        1.0 * kDegree, 0.3 * kDegree, 0.1 * kDegree);
    mFrameDirectory = mDir.file("frames");
    fs::create_directories(mFrameDirectory);
    marquelle::testing::writeClip(mSpec, mFrameDirectory, "frame");

    mImportRoot = std::make_shared<ImportExportNode>(&mImportTree);
    mImportTree.setRoot(mImportRoot);
    mImportSelection = std::make_unique<framework::Selection>(&mImportTree);
    mProjects = std::make_shared<Projects>(&mProjectTree, mImportSelection.get());
    mProjectTree.setRoot(mProjects);
    mProjectSelection = std::make_unique<framework::Selection>(&mProjectTree);
    mLog.watch(&mController, &Controller::errorOccured, "errorOccured",
               [](const CommandPtr&, const QString& message) { return message; });
  }

  // A creation through the controller: executed, undone (the node detached), redone (the same
  // node back under the same parent); the node.
  framework::BaseNodePtr create(const std::shared_ptr<framework::CreateChildNodeCmd>& command) {
    EXPECT_TRUE(mController.checkCanExecute(command)) << command->name().toStdString();
    mController.execute(command);
    EXPECT_EQ(Command::Executed, command->getState())
        << command->name().toStdString() << " " << mLog.text().toStdString();
    const framework::BaseNodePtr child = command->getChild();
    if (!child) return child;
    framework::BaseNode* parent = child->parent();
    EXPECT_NE(nullptr, parent);
    mController.undo();
    EXPECT_EQ(Command::Undone, command->getState());
    EXPECT_EQ(nullptr, child->parent());
    mController.redo();
    EXPECT_EQ(Command::Executed, command->getState());
    EXPECT_EQ(child, command->getChild());
    EXPECT_EQ(parent, child->parent());
    return child;
  }

  // An edit through the controller, undone and redone.
  void editUndoRedo(const CommandPtr& command) {
    ASSERT_TRUE(mController.checkCanExecute(command)) << command->name().toStdString();
    mController.execute(command);
    ASSERT_EQ(Command::Executed, command->getState()) << command->name().toStdString();
    mController.undo();
    ASSERT_EQ(Command::Undone, command->getState());
    mController.redo();
    ASSERT_EQ(Command::Executed, command->getState());
  }

  // The analysis's measured steps as text, to compare result sets.
  static std::vector<std::string> stepsOf(const AnalysisNodeImpl& analysis) {
    std::vector<std::string> steps;
    for (const auto& step : analysis.getAnalysisResults().getInterFrameRotations())
      steps.push_back(toString(step));
    return steps;
  }

  marquelle::testing::TemporaryDirectory mDir;
  marquelle::testing::NodalClipSpec mSpec;
  std::string mFrameDirectory;
  Controller mController{50};
  framework::Tree mImportTree{&mController, false};
  framework::Tree mProjectTree{&mController, false};
  std::shared_ptr<ImportExportNode> mImportRoot;
  std::unique_ptr<framework::Selection> mImportSelection;
  std::shared_ptr<Projects> mProjects;
  std::unique_ptr<framework::Selection> mProjectSelection;
  marquelle::testing::SignalLog mLog;
};

TEST_F(MainRoad, FromAnImageDirectoryToAReopenedProject) {
  // Import Images from Directory ...
  std::shared_ptr<ImportedMovieNode> imported;
  {
    marquelle::testing::TreeModelChecker importChecker(&mImportTree);
    auto import = clonePrototype<FileImportCmd<ImportType::ImageDirectory>>(*mImportRoot);
    ASSERT_TRUE(import);
    import->setFile(mFrameDirectory);
    imported = std::dynamic_pointer_cast<ImportedMovieNode>(create(import));
    EXPECT_TRUE(importChecker.complaints().isEmpty())
        << importChecker.complaints().join("\n").toStdString();
  }
  ASSERT_TRUE(imported);
  ASSERT_EQ(kFrames, imported->getVideoClipModel()->getFrameCount());
  mImportSelection->select(imported.get());

  marquelle::testing::TreeModelChecker projectChecker(&mProjectTree);
  // Create Project, offered last by the imported clip.
  auto createProject = std::dynamic_pointer_cast<CreateProjectCmd>(
      imported->command(imported->commandCount() - 1).clone());
  ASSERT_TRUE(createProject);
  auto project = std::dynamic_pointer_cast<Project>(create(createProject));
  ASSERT_TRUE(project);
  auto analysable = std::dynamic_pointer_cast<AnalysableNode>(project->child(0));
  ASSERT_TRUE(analysable);
  auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(analysable->child(0));
  ASSERT_TRUE(analysis);

  // Validate Clip: every frame reads.
  const auto validate = std::make_shared<ValidateClipCmd>(*analysable);
  ASSERT_TRUE(mController.checkCanExecute(validate));
  mController.execute(validate);
  ASSERT_TRUE(waitForCommandEnd(*validate));
  EXPECT_EQ(Command::Executed, validate->getState());
  EXPECT_EQ(0, validate->getUnreadableFrames().size());
  EXPECT_EQ(kFrames, analysable->getVideoClipModel()->getFrameCount());

  // One analysis thread at the default pause between pairs: the pairs are measured one after
  // another, slowly enough to cancel the run once one is measured.
  auto oneThread = clonePrototype<ConfigureAnalysisCmd>(*analysis);
  core::clip::CameraGeometryAnalyser::ToolSet slow = analysis->getToolSet().mToolSet;
  ASSERT_LT(0.0, slow.mPairPause);
  slow.mNumberOfThreads = 1;
  oneThread->setToolSet(slow);
  editUndoRedo(oneThread);

  // Analyse, cancelled once a pair is measured.
  const std::vector<std::string> before = stepsOf(*analysis);
  auto analyse = clonePrototype<AnalyseCameraCmd>(*analysis);
  ASSERT_TRUE(mController.checkCanExecute(analyse));
  int measured = 0;
  const QMetaObject::Connection counting = QObject::connect(
      analysis.get(), &BaseAnalysisNode::analysisProgressed, analysis.get(),
      [&measured](framework::Command*, const core::analyser::RotationProgress& progress) {
        measured = std::max(measured, progress.mStepsDone);
      });
  mController.execute(analyse);
  ASSERT_TRUE(marquelle::testing::processEventsUntil(
      [&] { return measured > 0 || !analysis->isAnalysing(); }, 300.0));
  QObject::disconnect(counting);
  ASSERT_TRUE(analysis->isAnalysing()) << "the analysis ended before it could be cancelled: state "
                                        << analyse->getState() << " steps "
                                        << stepsOf(*analysis).size() << " "
                                        << mLog.text().toStdString();
  mController.cancel(analyse);
  ASSERT_TRUE(waitForCommandEnd(*analyse, 300.0));
  EXPECT_EQ(Command::Cancelled, analyse->getState());
  const std::vector<std::string> partial = stepsOf(*analysis);
  ASSERT_FALSE(partial.empty());
  ASSERT_LT(partial.size(), static_cast<std::size_t>(kFrames - 1));
  ASSERT_TRUE(mController.canUndo());
  mController.undo();
  EXPECT_EQ(before, stepsOf(*analysis));
  mController.redo();
  EXPECT_EQ(partial, stepsOf(*analysis));

  // Configure: no pause between pairs.
  auto configure = clonePrototype<ConfigureAnalysisCmd>(*analysis);
  core::clip::CameraGeometryAnalyser::ToolSet tools = analysis->getToolSet().mToolSet;
  tools.mPairPause = 0.0;
  tools.mNumberOfThreads = 2;
  configure->setToolSet(tools);
  editUndoRedo(configure);
  EXPECT_EQ(0.0, analysis->getToolSet().mToolSet.mPairPause);

  // Analyse the pairs still missing: every step within a pixel of the truth.
  auto rest = clonePrototype<AnalyseCameraCmd>(*analysis);
  ASSERT_TRUE(mController.checkCanExecute(rest));
  mController.execute(rest);
  ASSERT_TRUE(waitForCommandEnd(*rest, 600.0));
  ASSERT_EQ(Command::Executed, rest->getState());
  ASSERT_TRUE(analysis->isAnalysisComplete());
  const auto steps = analysis->getAnalysisResults().getInterFrameRotations();
  ASSERT_EQ(static_cast<std::size_t>(kFrames - 1), steps.size());
  for (const auto& step : steps) {
    EXPECT_LE(marquelle::testing::measurePair(mSpec, step.mFrameNumber1 - 1, step).mRms, 1.0)
        << "step " << step.mFrameNumber1;
  }
  const std::vector<std::string> complete = stepsOf(*analysis);
  mController.undo();
  EXPECT_EQ(partial, stepsOf(*analysis));
  mController.redo();
  EXPECT_EQ(complete, stepsOf(*analysis));

  // Create Scene, then Create Camera Move over its clip.
  auto scene = std::dynamic_pointer_cast<SceneNode>(
      create(clonePrototype<CreateSceneCmd<false>>(*analysis)));
  ASSERT_TRUE(scene);
  auto move = std::dynamic_pointer_cast<CameraMoveNode>(
      create(clonePrototype<CreateCameraMove>(*scene)));
  ASSERT_TRUE(move);
  ASSERT_EQ(kFrames, move->getFrameCount());
  ASSERT_LE(2, move->getControlFrameCount());

  // Rotate frame: control frame 1 turned by 2° about the vertical.
  const core::geometry::Quaternion turned =
      core::geometry::Quaternion(core::geometry::Point3<double>(0, 1, 0), 2.0 * kDegree) *
      move->getControlFrameRotation(1);
  auto rotate = clonePrototype<RotateVirtualFrameCmd>(*move);
  rotate->setRotation(1, turned);
  editUndoRedo(rotate);
  const core::geometry::Quaternion rotated = move->getControlFrameRotation(1);
  EXPECT_NEAR(turned.getS(), rotated.getS(), 1e-12);
  EXPECT_NEAR(turned.getV().mY, rotated.getV().mY, 1e-12);

  // Save All, the never saved project given its path; recorded, never undone.
  const std::string file = mDir.file("road.mqp");
  auto saveAll = clonePrototype<SaveAllCmd>(*mProjects);
  std::vector<Project*> ready;
  std::vector<Project*> needPath;
  saveAll->findModifiedProjects(ready, needPath);
  ASSERT_EQ((std::vector<Project*>{project.get()}), needPath);
  saveAll->setProjects({{project.get(), file}});
  ASSERT_TRUE(mController.checkCanExecute(saveAll));
  mController.execute(saveAll);
  ASSERT_EQ(Command::Executed, saveAll->getState());
  EXPECT_FALSE(project->isModified());
  EXPECT_FALSE(mController.canUndo());
  const std::string saved = contentsOf(file);
  ASSERT_FALSE(saved.empty());
  const std::vector<std::string> described = describe(*project);

  // Close, undone and redone.
  auto close = clonePrototype<CloseCmd>(*project);
  close->setSelection(mProjectSelection.get());
  editUndoRedo(close);
  EXPECT_EQ(nullptr, project->parent());

  // Open: the same nodes, names, order and results; its Save writes the same bytes.
  auto open = clonePrototype<framework::LoadCommand<Projects>>(*mProjects);
  open->setFilename(file);
  auto reopened = std::dynamic_pointer_cast<Project>(create(open));
  ASSERT_TRUE(reopened) << mProjects->getLoadError();
  EXPECT_EQ(described, describe(*reopened));
  auto save = clonePrototype<framework::SaveCommand<Project>>(*reopened);
  ASSERT_TRUE(mController.checkCanExecute(save));
  mController.execute(save);
  ASSERT_EQ(Command::Executed, save->getState());
  EXPECT_EQ(saved, contentsOf(file));

  EXPECT_EQ("", mLog.text());
  EXPECT_TRUE(projectChecker.complaints().isEmpty())
      << projectChecker.complaints().join("\n").toStdString();
}

}  // namespace
}  // namespace marquelle::app::models::commands
