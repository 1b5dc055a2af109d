/*
 * Builds a complete demo project without a window. `makeDemoProject` registers the model's types,
 * writes a synthetic clip as frames and hands the directory to `DemoRoad`, which runs the commands
 * from import to save in one session. Each step asks for its command on a node that an earlier
 * step created, so the order is fixed. A missing node or a refused command surfaces as an
 * exception.
 */
#include "app/demo_maker.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/meta_types.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/persistence/archived_forms.h"
#include "app/windowless_session.h"
#include "core/exception/exception.h"
#include "core/render/blend_strategies.h"
#include "core/utils/pathname.h"
#include "testing/nodal_clip.h"

namespace marquelle::app {

namespace {

namespace fs = std::filesystem;
namespace commands = models::commands;

constexpr int kFrames = 24;
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr double kLongestCommandSeconds = 600.0;

// The demo's road through the window's two trees, without the window.
class DemoRoad {
 public:
  fs::path make(const fs::path& directory) {
    auto import = offeredCommand<commands::FileImportCmd<commands::ImportType::ImageDirectory>>(
        mSession.importRoot());
    import->setFile((directory / "frames").string());
    const auto imported = mSession.create<models::ImportedMovieNode>(import);
    mSession.importSelection().select(imported.get());

    // Create Project is the imported movie's last command.
    const auto createProject = std::dynamic_pointer_cast<commands::CreateProjectCmd>(
        imported->command(imported->commandCount() - 1).clone());
    // The cast gives null if the last command is of another class, so a changed order of the
    // movie's commands stops here with a clear message.
    core::exception::throwUnless(createProject != nullptr, "no Create Project offered");
    const auto project = mSession.create<models::Project>(createProject);
    const auto analysable = std::dynamic_pointer_cast<models::AnalysableNode>(project->child(0));
    core::exception::throwUnless(analysable != nullptr, "the project has no clip");
    // Built directly on the clip, unlike the commands around it, which are taken from those on
    // offer.
    mSession.run(std::make_shared<commands::ValidateClipCmd>(*analysable));
    const auto analysis = std::dynamic_pointer_cast<models::AnalysisNodeImpl>(analysable->child(0));
    core::exception::throwUnless(analysis != nullptr, "the clip has no analysis");
    mSession.run(offeredCommand<commands::AnalyseCameraCmd>(*analysis));

    // From here each created node is the subject of the next command: analysis to scene, scene to
    // camera move, move to background clip.
    const auto scene = mSession.create<models::SceneNode>(
        offeredCommand<commands::CreateSceneCmd<false>>(*analysis));
    const auto move =
        mSession.create<models::CameraMoveNode>(offeredCommand<commands::CreateCameraMove>(*scene));
    const auto background = mSession.create<models::BackgroundClipNode>(
        offeredCommand<commands::CreateOutputClipCmd<models::BackgroundClipNode>>(*move));
    auto setProperties =
        offeredCommand<commands::SetOutputClipPropertiesCmd<models::BackgroundClipNode>>(
            *background);
    // Starts from a copy of the clip's current properties, so whatever is not set below keeps its
    // value.
    models::BackgroundClipNode::Properties properties = background->getProperties();
    properties.mFilename = core::utils::Pathname((directory / "background").string());
    // Picks by position: the first entry of the list must stay the strategy the demo is meant to
    // show.
    properties.mToolset.mStrategy = core::render::getBackgroundBlendStrategies().at(0);
    setProperties->setProperties(properties);
    // Has to run before the render, so that the images go to the directory chosen above.
    mSession.run(setProperties);
    mSession.run(offeredCommand<commands::RenderCommand>(*background));

    const fs::path file = directory / "demo.mqs";
    // Saved last, so that the file describes the project as it stands after the render.
    auto saveAll = offeredCommand<commands::SaveAllCmd>(mSession.projects());
    saveAll->setProjects({{project.get(), file.string()}});
    mSession.run(saveAll);
    return file;
  }

 private:
  WindowlessSession mSession{kLongestCommandSeconds};
};

}  // namespace

fs::path makeDemoProject(const fs::path& given) {
  // Absolute where it enters: the project stores paths relative to its file only when both are
  // absolute, and a name relative to this working folder means nothing in another.
  const fs::path directory = fs::absolute(given);
  // Both registrations come before `DemoRoad` exists, since its session creates and archives the
  // model's nodes.
  models::registerMetaTypes();
  models::persistence::registerArchivedForms();
  constexpr double kDegree = M_PI / 180.0;
  // The last three angles are converted to radians, 1 degree being about 0.01745, while the field
  // of view is passed as plain 53 degrees.
  const testing::NodalClipSpec spec = testing::makeSteadyClip(
      kWidth, kHeight, kFrames,
      testing::NodalPose{0.0, 0.0, 0.0, testing::focalLengthForFieldOfView(53)}, 1.0 * kDegree,
      0.1 * kDegree, 0.05 * kDegree);
  // Makes missing parent directories as well and accepts existing ones. The frames must be on disk
  // before the import is pointed at them.
  fs::create_directories(directory / "frames");
  testing::writeClip(spec, (directory / "frames").string(), "frame");
  try {
    return DemoRoad().make(directory);
  } catch (const core::exception::Exception& error) {
    // Only the project's own exceptions get the prefix, and they leave as the base class with the
    // text kept. Others, such as a filesystem error, pass through unchanged, as does anything
    // thrown while the frames are written.
    throw core::exception::Exception(std::string("demo: ") + error.what());
  }
}

}  // namespace marquelle::app
