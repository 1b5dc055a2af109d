// The main road without a window, as the GUI walks it: each step a clone of its node's prototype,
// filled in and given to the controller, every creation undone and redone (the same node back),
// the trees under Qt's item-model checker. The synthetic nodal clip (testing/nodal_clip.h) is
// imported as an image directory and analysed, with one analysis cancelled on the way; its scene
// and camera move are built and the move turned; background and output clips of the move are
// rendered, compared with the panorama and written as movies; a render fails as on a full disk;
// the project is saved, closed and opened again, and its clips render the same files again.

#include <gtest/gtest.h>

#include <QItemSelectionModel>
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
#include "app/framework/create_child_node_cmd.h"
#include "app/framework/load_command.h"
#include "app/framework/save_command.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/scene_node.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "core/image/image.h"
#include "core/render/blend_strategies.h"
#include "core/utils/file_system.h"
#include "core/utils/pathname.h"
#include "testing/command_runs.h"
#include "testing/file_size_limit.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/prototype_names.h"
#include "testing/render_clips.h"
#include "testing/rendered_image.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/tree_model_checker.h"
#include "testing/true_camera_move.h"

namespace marquelle::app::models::commands {
namespace {

namespace fs = std::filesystem;
using framework::Command;
using framework::CommandPtr;
using framework::Controller;
using marquelle::testing::clonePrototype;
using marquelle::testing::readRendered;
using marquelle::testing::waitForCommandEnd;

constexpr double kDegree = M_PI / 180.0;
// Few small frames: the road runs its analysis and renders under the sanitizers.
constexpr int kFrames = 8;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The output pixels of a camera that at least `minimum` frames of the clip see (only frame
// `only`, when it is 0 or more), more than half a pixel inside them, one pixel in from the edge
// of that area.
std::vector<char> seenPixels(const marquelle::testing::NodalClipSpec& spec,
                             const core::geometry::Quaternion& rotation, double focalLength,
                             int minimum, int only = -1) {
  std::vector<char> seen(static_cast<std::size_t>(spec.width) * spec.height, 0);
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      const marquelle::testing::Direction d = marquelle::testing::toWorld(
          rotation, marquelle::testing::cameraRay(spec.width, spec.height, focalLength, x, y));
      int count = 0;
      for (int k = 0; k < static_cast<int>(spec.poses.size()); ++k) {
        if (only >= 0 && k != only) continue;
        double px = 0;
        double py = 0;
        if (marquelle::testing::worldToPixel(spec, k, d, px, py) && px > 0.5 &&
            px < spec.width - 0.5 && py > 0.5 && py < spec.height - 0.5)
          ++count;
      }
      seen[static_cast<std::size_t>(y) * spec.width + x] = count >= minimum;
    }
  }
  return marquelle::testing::erodedMask(seen, spec.width, spec.height, 1);
}

// The image files of a directory (not the images' side file), sorted, with their modification
// times.
std::vector<std::pair<std::string, fs::file_time_type>> filesIn(const std::string& directory) {
  std::vector<std::pair<std::string, fs::file_time_type>> files;
  if (!fs::is_directory(directory)) return files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() != ".xml")
      files.emplace_back(entry.path().string(), entry.last_write_time());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first node of the kind at or below the node, in tree order.
template <class Kind>
std::shared_ptr<Kind> findFirst(const framework::BaseNodePtr& node) {
  if (auto found = std::dynamic_pointer_cast<Kind>(node)) return found;
  for (int i = 0; i < node->childCount(); ++i) {
    if (auto found = findFirst<Kind>(node->child(i))) return found;
  }
  return nullptr;
}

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
  if (auto* clip = dynamic_cast<RenderableNode*>(&node)) {
    const OutputClipProperties& properties = clip->getOutputClipProperties();
    line += " | " + properties.mFilename.string() + " " + properties.mImageFileSpec +
            (clip->isComplete() ? " complete" : " incomplete");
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
  ~MainRoad() override {
    BaseMovieNode::setFrameSelectionGetter({});
    Controller::setInstance(nullptr);
  }

  void SetUp() override {
    mSpec = marquelle::testing::makeSteadyClip(
        kWidth, kHeight, kFrames,
        marquelle::testing::NodalPose{0.0, 0.0, 0.0,
                                      marquelle::testing::focalLengthForFieldOfView(53)},
        3.0 * kDegree, 1.0 * kDegree, 0.3 * kDegree);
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

  // Create Background Clip, its properties ("Nearest frame", its folder), Render Clip: a render
  // cancelled as soon as it runs keeps the files it wrote, the next one writes the rest.
  auto background = std::dynamic_pointer_cast<BackgroundClipNode>(
      create(clonePrototype<CreateOutputClipCmd<BackgroundClipNode>>(*move)));
  ASSERT_TRUE(background);
  auto backgroundProperties =
      clonePrototype<SetOutputClipPropertiesCmd<BackgroundClipNode>>(*background);
  BackgroundClipNode::Properties backgroundRecord = background->getProperties();
  backgroundRecord.mFilename = core::utils::Pathname(mDir.file("background"));
  backgroundRecord.mToolset.mStrategy = core::render::getBackgroundBlendStrategies()[0];
  backgroundRecord.mToolset.mPerformanceConfig.mNumberOfThreads = 2;
  backgroundProperties->setProperties(backgroundRecord);
  editUndoRedo(backgroundProperties);
  auto cancelled = clonePrototype<RenderCommand>(*background);
  ASSERT_TRUE(mController.checkCanExecute(cancelled));
  mController.execute(cancelled);
  mController.cancel(cancelled);
  ASSERT_TRUE(waitForCommandEnd(*cancelled, 300.0));
  EXPECT_EQ(Command::Cancelled, cancelled->getState());
  const auto kept = filesIn(mDir.file("background"));
  EXPECT_GT(kFrames, static_cast<int>(kept.size()));
  auto whole = clonePrototype<RenderCommand>(*background);
  ASSERT_TRUE(mController.checkCanExecute(whole));
  mController.execute(whole);
  ASSERT_TRUE(waitForCommandEnd(*whole, 60.0))
      << "state " << whole->getState() << " rendering " << background->isRendering()
      << " last " << (background->getLastProgressUpdate() ? background->getLastProgressUpdate()->mState : -1)
      << " kept " << kept.size() << " log " << mLog.text().toStdString();
  ASSERT_EQ(Command::Executed, whole->getState()) << mLog.text().toStdString();
  const auto backgroundFiles = filesIn(mDir.file("background"));
  ASSERT_EQ(kFrames, static_cast<int>(backgroundFiles.size()));
  for (const auto& file : kept) {
    EXPECT_NE(backgroundFiles.end(),
              std::find(backgroundFiles.begin(), backgroundFiles.end(), file))
        << file.first << " was written again";
  }

  // Create Output Clip, its properties ("Source Frame"), Render Clip.
  auto output = std::dynamic_pointer_cast<OutputClipNode>(
      create(clonePrototype<CreateOutputClipCmd<OutputClipNode>>(*move)));
  ASSERT_TRUE(output);
  auto outputProperties = clonePrototype<SetOutputClipPropertiesCmd<OutputClipNode>>(*output);
  OutputClipNode::Properties outputRecord = output->getProperties();
  outputRecord.mFilename = core::utils::Pathname(mDir.file("output"));
  outputRecord.mToolset.mStrategy = core::render::getSourceFrameStrategies()[0];
  outputRecord.mToolset.mPerformanceConfig.mNumberOfThreads = 2;
  outputProperties->setProperties(outputRecord);
  editUndoRedo(outputProperties);
  auto renderOutput = clonePrototype<RenderCommand>(*output);
  ASSERT_TRUE(mController.checkCanExecute(renderOutput));
  mController.execute(renderOutput);
  ASSERT_TRUE(waitForCommandEnd(*renderOutput, 300.0));
  ASSERT_EQ(Command::Executed, renderOutput->getState()) << mLog.text().toStdString();
  const auto outputFiles = filesIn(mDir.file("output"));
  ASSERT_EQ(kFrames, static_cast<int>(outputFiles.size()));

  // Every frame as the panorama looks from the move's pose, the analysed world placed at the
  // first frame's true pose: where three source frames see it (background), where the output
  // frame's own source frame does (output).
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const core::geometry::Quaternion pose =
        marquelle::testing::trueRotation(mSpec, 0) * move->getRotation(f);
    const double focal = move->getFocalLength(f);
    const core::image::Image<float, 3> direct =
        marquelle::testing::renderDirect(pose, focal, kWidth, kHeight);
    const struct {
      const char* name;
      std::string file;
      std::vector<char> mask;
    } clips[] = {{"background", backgroundFiles[f].first, seenPixels(mSpec, pose, focal, 3)},
                 {"output", outputFiles[f].first, seenPixels(mSpec, pose, focal, 1, f)}};
    for (const auto& clip : clips) {
      SCOPED_TRACE(clip.name);
      const core::image::Image<float, 3> image = readRendered(clip.file);
      ASSERT_EQ(kWidth, image.width());
      ASSERT_EQ(kHeight, image.height());
      const marquelle::testing::ImageError error =
          marquelle::testing::compareImages(image.view(), direct.view(), clip.mask);
      EXPECT_GT(error.mPixels, kWidth * kHeight / 10);
      EXPECT_LT(error.mMeanAbsolute, 5.0 / 255);
    }
  }

  // Make Movie File... of both clips, imported when written: two movies of the clip's length in
  // the import tree.
  for (const auto& [clip, name] :
       {std::make_pair(std::static_pointer_cast<BaseMovieNode>(background), "background.avi"),
        std::make_pair(std::static_pointer_cast<BaseMovieNode>(output), "output.avi")}) {
    SCOPED_TRACE(name);
    auto write = clonePrototype<WriteMovieCommand>(*clip);
    ASSERT_TRUE(write);
    write->getParameters().setMovieFile(QString::fromStdString(mDir.file(name)));
    write->getParameters().setVideoFormat("AVI");
    write->getParameters().setVideoCodec("Motion JPEG");
    write->getParameters().setImportAfterWrite(true);
    write->setImportNode(mImportRoot);
    const int imports = mImportRoot->childCount();
    ASSERT_TRUE(mController.checkCanExecute(write));
    mController.execute(write);
    ASSERT_TRUE(waitForCommandEnd(*write, 300.0));
    ASSERT_EQ(Command::Executed, write->getState()) << mLog.text().toStdString();
    ASSERT_TRUE(marquelle::testing::processEventsUntil(
        [&] { return mImportRoot->childCount() == imports + 1; }, 60.0));
    auto movie = std::dynamic_pointer_cast<ImportedMovieNode>(mImportRoot->child(imports));
    ASSERT_TRUE(movie);
    EXPECT_EQ(kFrames, movie->getVideoClipModel()->getFrameCount());
  }

  // A render whose writes fail, as on a full disk: it fails with the writer's text and leaves
  // the other files as they were and no file of the frame it could not write; the next render
  // writes it.
  fs::remove(backgroundFiles.back().first);
  // The clip learns of the lost file when it is read again.
  background->resetClip();
  auto failing = clonePrototype<RenderCommand>(*background);
  QStringList failures;
  QObject::connect(failing.get(), &Command::failed,
                   [&failures](Command*, const QString& message) { failures << message; });
  ASSERT_TRUE(mController.checkCanExecute(failing));
  {
    marquelle::testing::FileSizeLimit limit(1024);
    mController.execute(failing);
    ASSERT_TRUE(waitForCommandEnd(*failing, 300.0));
  }
  EXPECT_EQ(Command::ExecuteFailed, failing->getState());
  ASSERT_EQ(1, failures.size());
  EXPECT_TRUE(failures[0].contains(QString::fromStdString(
      fs::path(backgroundFiles.back().first).filename().string())))
      << failures[0].toStdString();
  std::vector<std::pair<std::string, fs::file_time_type>> allButLast(backgroundFiles.begin(),
                                                                     backgroundFiles.end() - 1);
  EXPECT_EQ(allButLast, filesIn(mDir.file("background")));
  mLog.clear();
  auto again = clonePrototype<RenderCommand>(*background);
  ASSERT_TRUE(mController.checkCanExecute(again));
  mController.execute(again);
  ASSERT_TRUE(waitForCommandEnd(*again, 300.0));
  ASSERT_EQ(Command::Executed, again->getState());
  EXPECT_EQ(kFrames, static_cast<int>(filesIn(mDir.file("background")).size()));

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

  // The reopened clips are complete, so Render Clip is refused; rows 2 to 4 selected and
  // rendered again give the same files, byte for byte, and the other files stay untouched.
  const auto reopenedBackground = findFirst<BackgroundClipNode>(reopened);
  const auto reopenedOutput = findFirst<OutputClipNode>(reopened);
  ASSERT_TRUE(reopenedBackground);
  ASSERT_TRUE(reopenedOutput);
  EXPECT_FALSE(background->getProperties() != reopenedBackground->getProperties());
  EXPECT_FALSE(output->getProperties() != reopenedOutput->getProperties());
  for (const std::shared_ptr<RenderableNode>& clip :
       {std::shared_ptr<RenderableNode>(reopenedBackground),
        std::shared_ptr<RenderableNode>(reopenedOutput)}) {
    SCOPED_TRACE(clip->name().toStdString());
    EXPECT_TRUE(clip->isComplete());
    EXPECT_FALSE(mController.checkCanExecute(clonePrototype<RenderCommand>(*clip)));
    const std::string directory = clip->getOutputClipProperties().mFilename.string();
    const auto before = filesIn(directory);
    ASSERT_EQ(kFrames, static_cast<int>(before.size()));
    std::vector<std::string> bytes;
    for (const auto& entry : before) bytes.push_back(contentsOf(entry.first));
    VideoClipModel* frames = clip->getVideoClipModel();
    ASSERT_NE(nullptr, frames);
    auto selection = std::make_shared<QItemSelectionModel>(frames);
    BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
    auto select = clonePrototype<SelectSubsetCmd>(*clip);
    ASSERT_TRUE(select);
    select->setFrames(QItemSelection(frames->index(2, 0), frames->index(4, 0)));
    ASSERT_TRUE(mController.checkCanExecute(select));
    mController.execute(select);
    auto renderSelected = clonePrototype<RenderSelectedFramesCmd>(*clip);
    ASSERT_TRUE(mController.checkCanExecute(renderSelected));
    mController.execute(renderSelected);
    ASSERT_TRUE(waitForCommandEnd(*renderSelected, 300.0));
    ASSERT_EQ(Command::Executed, renderSelected->getState()) << mLog.text().toStdString();
    const auto after = filesIn(directory);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(after[i].first);
      EXPECT_EQ(bytes[i], contentsOf(after[i].first));
      if (i < 2 || i > 4) {
        EXPECT_EQ(before[i].second, after[i].second);
      }
    }
    BaseMovieNode::setFrameSelectionGetter({});
  }

  EXPECT_EQ("", mLog.text());
  EXPECT_TRUE(projectChecker.complaints().isEmpty())
      << projectChecker.complaints().join("\n").toStdString();
}

}  // namespace
}  // namespace marquelle::app::models::commands
