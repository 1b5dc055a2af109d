#pragma once

// The main road given to the controller as the GUI gives it, without a window: the frames of the
// synthetic nodal clip and one walk of the road through its stages, for the benchmarks that time
// the road (bench/main_road_bench.cpp) and compare the window's walk with it
// (bench/gui_main_road_bench.cpp). GUI thread only.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/framework/load_command.h"
#include "app/framework/rename_cmd.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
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
#include "app/models/nodes/meta_types.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/persistence/archived_forms.h"
#include "app/models/writers/writer_parameters.h"
#include "app/windowless_session.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/render/blend_strategies.h"
#include "core/utils/pathname.h"
#include "testing/nodal_clip.h"
#include "testing/temporary_directory.h"

namespace marquelle::bench {

namespace fs = std::filesystem;
namespace models = marquelle::app::models;
namespace commands = marquelle::app::models::commands;
namespace framework = marquelle::app::framework;
namespace core = marquelle::core;
using framework::CommandPtr;

// The processors this process may run on: under taskset or a container's limit fewer than the
// machine has, and a thread beyond them only waits.
inline int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  return std::max(1, CPU_COUNT(&set));
}

inline double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using app::offeredCommand;

// The frames of the synthetic nodal clip (53° across, turning by 0.3°, 0.1° and 0.05° a frame),
// written as PNG files into a temporary folder of their own; the roads write beside them.
class Frames {
 public:
  Frames(int count, int width, int height) {
    constexpr double kDegree = M_PI / 180.0;
    const marquelle::testing::NodalClipSpec spec = marquelle::testing::makeSteadyClip(
        width, height, count,
        marquelle::testing::NodalPose{0.0, 0.0, 0.0,
                                      marquelle::testing::focalLengthForFieldOfView(53)},
        0.3 * kDegree, 0.1 * kDegree, 0.05 * kDegree);
    fs::create_directories(frames());
    marquelle::testing::writeClip(spec, frames(), "frame");
  }
  const fs::path& directory() const { return mDirectory.path(); }
  std::string frames() const { return mDirectory.file("frames"); }

 private:
  const marquelle::testing::TemporaryDirectory mDirectory;
};

// One walk of the road in its own trees and output folder.
class Road {
 public:
  // The road of the clip's frames, writing beside them.
  Road(const Frames& frames, int threads, double pairPause)
      : Road(frames.frames(), false, frames.directory() / "road", threads, pairPause, 600.0) {}
  // The road of a movie file, writing into the output folder; a command that runs longer than
  // the limit fails.
  Road(const std::string& movieFile, const fs::path& output, int threads, double pairPause,
       double longestCommandSeconds)
      : Road(movieFile, true, output, threads, pairPause, longestCommandSeconds) {}

  // Runs a command through the controller to its end; throws unless it ends Executed.
  void run(const CommandPtr& command) { mSession.run(command); }

  // Import Movie File ... or Import Images from Directory ...
  void import() {
    mImported = mIsMovie ? importAs<commands::ImportType::MovieFile>()
                         : importAs<commands::ImportType::ImageDirectory>();
    mSession.importSelection().select(mImported.get());
  }

  void project() {
    auto create = std::dynamic_pointer_cast<commands::CreateProjectCmd>(
        mImported->command(mImported->commandCount() - 1).clone());
    mProject = mSession.create<models::Project>(create);
    mAnalysable = std::dynamic_pointer_cast<models::AnalysableNode>(mProject->child(0));
    mAnalysis = std::dynamic_pointer_cast<models::AnalysisNodeImpl>(mAnalysable->child(0));
  }

  void validate() { run(std::make_shared<commands::ValidateClipCmd>(*mAnalysable)); }

  void analyse() {
    auto configure = offeredCommand<commands::ConfigureAnalysisCmd>(*mAnalysis);
    core::clip::CameraGeometryAnalyser::ToolSet tools = mAnalysis->getToolSet().mToolSet;
    tools.mNumberOfThreads = mThreads;
    tools.mPairPause = mPairPause;
    configure->setToolSet(tools);
    run(configure);
    run(offeredCommand<commands::AnalyseCameraCmd>(*mAnalysis));
  }

  void sceneAndMove() {
    mScene = mSession.create<models::SceneNode>(
        offeredCommand<commands::CreateSceneCmd<false>>(*mAnalysis));
    mMove = mSession.create<models::CameraMoveNode>(
        offeredCommand<commands::CreateCameraMove>(*mScene));
  }

  // Create ... Clip, its properties, Render Clip.
  template <class Node>
  std::shared_ptr<Node> renderClip(const std::string& name,
                                   const core::utils::ParameterisedMethod& strategy) {
    auto node = mSession.create<Node>(offeredCommand<commands::CreateOutputClipCmd<Node>>(*mMove));
    auto setProperties = offeredCommand<commands::SetOutputClipPropertiesCmd<Node>>(*node);
    typename Node::Properties properties = node->getProperties();
    properties.mFilename = core::utils::Pathname((mOutput / name).string());
    properties.mToolset.mStrategy = strategy;
    properties.mToolset.mPerformanceConfig.mNumberOfThreads = mThreads;
    setProperties->setProperties(properties);
    run(setProperties);
    run(offeredCommand<commands::RenderCommand>(*node));
    return node;
  }

  void background() {
    mBackground = renderClip<models::BackgroundClipNode>(
        "background", core::render::getBackgroundBlendStrategies()[0]);
  }

  void output() {
    mOutputClip =
        renderClip<models::OutputClipNode>("output", core::render::getSourceFrameStrategies()[0]);
  }

  void movies() {
    backgroundMovie();
    outputMovie();
  }

  // Make Movie File... of the output clip alone.
  void outputMovie() { movie(*mOutputClip, "output.avi"); }

  // Make Movie File... of the background clip alone.
  void backgroundMovie() { movie(*mBackground, "background.avi"); }

  // Rename of the project's clip.
  void rename() {
    auto rename = offeredCommand<framework::RenameCmd>(*mAnalysable);
    rename->setNewName("Road clip");
    run(rename);
  }

  void save() { saveAs(file()); }

  // Save All of the project into the file.
  void saveAs(const fs::path& file) {
    auto saveAll = offeredCommand<commands::SaveAllCmd>(mSession.projects());
    saveAll->setProjects({{mProject.get(), file.string()}});
    run(saveAll);
  }

  // Open of a project file that an earlier road saved after its camera move, in place of the
  // stages up to the move: the road goes on from the move Create Camera Move made, the last move
  // of the file's tree (the scene's "Original Camera Move" comes before it and follows the
  // analysed camera, a different and far dearer render).
  void resume(const fs::path& file) {
    auto open = offeredCommand<framework::LoadCommand<models::Projects>>(mSession.projects());
    open->setFilename(file.string());
    mProject = mSession.create<models::Project>(open);
    std::vector<framework::BaseNodePtr> pending{mProject};
    while (!pending.empty()) {
      const framework::BaseNodePtr node = pending.back();
      pending.pop_back();
      if (auto move = std::dynamic_pointer_cast<models::CameraMoveNode>(node)) mMove = move;
      for (int i = node->childCount() - 1; i >= 0; --i) pending.push_back(node->child(i));
    }
    core::exception::throwUnless(mMove != nullptr, file.string() + " holds no camera move");
    core::exception::throwUnless(mMove->name() != "Original Camera Move",
                                 file.string() + " holds no move made by Create Camera Move");
  }

  void load() {
    auto open = offeredCommand<framework::LoadCommand<models::Projects>>(mSession.projects());
    open->setFilename(file());
    // The saved project is open and unchanged, so it is closed first.
    auto close = offeredCommand<commands::CloseCmd>(*mProject);
    close->setSelection(&mSession.projectSelection());
    run(close);
    // The road goes on in the reopened project, at the move's place in its tree.
    std::vector<int> rows;
    for (const framework::BaseNode* at = mMove.get(); at != mProject.get(); at = at->parent()) {
      const framework::BaseNode& parent = *at->parent();
      for (int i = 0; i < parent.childCount(); ++i) {
        if (parent.child(i).get() == at) rows.insert(rows.begin(), i);
      }
    }
    mProject = mSession.create<models::Project>(open);
    framework::BaseNodePtr node = mProject;
    for (const int row : rows) node = node->child(row);
    mMove = std::dynamic_pointer_cast<models::CameraMoveNode>(node);
  }

  const fs::path& output() const { return mOutput; }

 private:
  Road(std::string source, bool isMovie, fs::path output, int threads, double pairPause,
       double longestCommandSeconds)
      : mSource(std::move(source)),
        mIsMovie(isMovie),
        mThreads(threads),
        mPairPause(pairPause),
        mOutput(std::move(output)),
        mSession(longestCommandSeconds) {
    fs::remove_all(mOutput);
    fs::create_directories(mOutput);
  }

  template <commands::ImportType Type>
  std::shared_ptr<models::ImportedMovieNode> importAs() {
    auto import = offeredCommand<commands::FileImportCmd<Type>>(mSession.importRoot());
    import->setFile(mSource);
    return mSession.create<models::ImportedMovieNode>(import);
  }

  void movie(models::BaseMovieNode& node, const std::string& name) {
    auto write = offeredCommand<commands::WriteMovieCommand>(node);
    write->getParameters().setMovieFile(QString::fromStdString((mOutput / name).string()));
    write->getParameters().setVideoFormat("AVI");
    write->getParameters().setVideoCodec("Motion JPEG");
    run(write);
  }

  std::string file() const { return (mOutput / "road.mqp").string(); }

  std::string mSource;  // the movie file, or the folder of the frames
  bool mIsMovie;
  int mThreads;
  double mPairPause;
  fs::path mOutput;
  app::WindowlessSession mSession;
  std::shared_ptr<models::ImportedMovieNode> mImported;
  std::shared_ptr<models::Project> mProject;
  std::shared_ptr<models::AnalysableNode> mAnalysable;
  std::shared_ptr<models::AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<models::SceneNode> mScene;
  std::shared_ptr<models::CameraMoveNode> mMove;
  std::shared_ptr<models::BackgroundClipNode> mBackground;
  std::shared_ptr<models::OutputClipNode> mOutputClip;
};

}  // namespace marquelle::bench
