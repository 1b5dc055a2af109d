#include "app/demo_maker.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/analysable_node.h"
#include "app/models/analysis_node_impl.h"
#include "app/models/background_clip_node.h"
#include "app/models/camera_move_node.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/import_export_node.h"
#include "app/models/imported_movie_node.h"
#include "app/models/meta_types.h"
#include "app/models/persistence/archived_forms.h"
#include "app/models/project.h"
#include "app/models/projects.h"
#include "app/models/scene_node.h"
#include "core/exception/exception.h"
#include "core/render/blend_strategies.h"
#include "core/utils/pathname.h"
#include "testing/nodal_clip.h"

namespace marquelle::app {

namespace {

namespace fs = std::filesystem;
namespace commands = models::commands;
using framework::Command;
using framework::CommandPtr;

constexpr int kFrames = 24;
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr double kLongestCommandSeconds = 600.0;

template <class Kind>
std::shared_ptr<Kind> prototype(const framework::BaseSubject& subject) {
  Command* found =
      subject.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
  core::exception::throwUnless(found != nullptr, std::string("demo: no command ") +
                                                     typeid(Kind).name() + " offered");
  return std::dynamic_pointer_cast<Kind>(found->clone());
}

// The two trees of the window, without the window.
class DemoRoad {
 public:
  DemoRoad() {
    mImportRoot = std::make_shared<models::ImportExportNode>(&mImportTree);
    mImportTree.setRoot(mImportRoot);
    mImportSelection = std::make_unique<framework::Selection>(&mImportTree);
    mProjects = std::make_shared<models::Projects>(&mProjectTree, mImportSelection.get());
    mProjectTree.setRoot(mProjects);
  }

  // Runs the command to its end through the controller; throws unless it ends executed.
  void run(const CommandPtr& command) {
    const std::string name = command->name().toStdString();
    core::exception::throwUnless(mController.checkCanExecute(command),
                                 "demo: the command " + name + " was refused");
    QString error;
    const auto record = [&error](const CommandPtr&, const QString& message) { error = message; };
    const QMetaObject::Connection refusal =
        QObject::connect(&mController, &framework::Controller::errorOccured, record);
    const QMetaObject::Connection failure =
        QObject::connect(&mController, &framework::Controller::failed, record);
    mController.execute(command);
    const auto start = std::chrono::steady_clock::now();
    bool late = false;
    while (command->getState() == Command::Executing ||
           command->getState() == Command::Cancelling) {
      if (std::chrono::steady_clock::now() - start >
          std::chrono::duration<double>(kLongestCommandSeconds)) {
        late = true;
        mController.cancel(command);
        break;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QObject::disconnect(refusal);
    QObject::disconnect(failure);
    core::exception::throwUnless(!late, "demo: the command " + name + " did not end");
    core::exception::throwUnless(command->getState() == Command::Executed,
                                 "demo: the command " + name + " failed: " + error.toStdString());
  }

  template <class Node>
  std::shared_ptr<Node> create(const std::shared_ptr<framework::CreateChildNodeCmd>& command) {
    run(command);
    auto node = std::dynamic_pointer_cast<Node>(command->getChild());
    core::exception::throwUnless(node != nullptr, "demo: " + command->name().toStdString() +
                                                      " made no node of the kind expected");
    return node;
  }

  fs::path make(const fs::path& directory) {
    auto import =
        prototype<commands::FileImportCmd<commands::ImportType::ImageDirectory>>(*mImportRoot);
    import->setFile((directory / "frames").string());
    const auto imported = create<models::ImportedMovieNode>(import);
    mImportSelection->select(imported.get());

    // Create Project is the imported movie's last command.
    const auto createProject = std::dynamic_pointer_cast<commands::CreateProjectCmd>(
        imported->command(imported->commandCount() - 1).clone());
    core::exception::throwUnless(createProject != nullptr, "demo: no Create Project offered");
    const auto project = create<models::Project>(createProject);
    const auto analysable = std::dynamic_pointer_cast<models::AnalysableNode>(project->child(0));
    core::exception::throwUnless(analysable != nullptr, "demo: the project has no clip");
    run(std::make_shared<commands::ValidateClipCmd>(*analysable));
    const auto analysis =
        std::dynamic_pointer_cast<models::AnalysisNodeImpl>(analysable->child(0));
    core::exception::throwUnless(analysis != nullptr, "demo: the clip has no analysis");
    run(prototype<commands::AnalyseCameraCmd>(*analysis));

    const auto scene = create<models::SceneNode>(prototype<commands::CreateSceneCmd<false>>(*analysis));
    const auto move =
        create<models::CameraMoveNode>(prototype<commands::CreateCameraMove>(*scene));
    const auto background = create<models::BackgroundClipNode>(
        prototype<commands::CreateOutputClipCmd<models::BackgroundClipNode>>(*move));
    auto setProperties =
        prototype<commands::SetOutputClipPropertiesCmd<models::BackgroundClipNode>>(*background);
    models::BackgroundClipNode::Properties properties = background->getProperties();
    properties.mFilename = core::utils::Pathname((directory / "background").string());
    properties.mToolset.mStrategy = core::render::getBackgroundBlendStrategies().at(0);
    setProperties->setProperties(properties);
    run(setProperties);
    run(prototype<commands::RenderCommand>(*background));

    const fs::path file = directory / "demo.mqs";
    auto saveAll = prototype<commands::SaveAllCmd>(*mProjects);
    saveAll->setProjects({{project.get(), file.string()}});
    run(saveAll);
    return file;
  }

 private:
  framework::Controller mController{50};
  framework::Tree mImportTree{&mController, false};
  framework::Tree mProjectTree{&mController, false};
  std::shared_ptr<models::ImportExportNode> mImportRoot;
  std::unique_ptr<framework::Selection> mImportSelection;
  std::shared_ptr<models::Projects> mProjects;
};

}  // namespace

fs::path makeDemoProject(const fs::path& directory) {
  models::registerMetaTypes();
  models::persistence::registerArchivedForms();
  constexpr double kDegree = M_PI / 180.0;
  const testing::NodalClipSpec spec = testing::makeSteadyClip(
      kWidth, kHeight, kFrames,
      testing::NodalPose{0.0, 0.0, 0.0, testing::focalLengthForFieldOfView(53)}, 1.0 * kDegree,
      0.1 * kDegree, 0.05 * kDegree);
  fs::create_directories(directory / "frames");
  testing::writeClip(spec, (directory / "frames").string(), "frame");
  return DemoRoad().make(directory);
}

}  // namespace marquelle::app
