#pragma once

// The trees a frame view is shown with, as the main window holds them: the application's
// controller (set as the process's instance for the fixture's life), an import tree whose
// imported movie node is a directory of indexed PNG frames (indexed_clip_directory.h) or of
// frames the test wrote, and a project tree holding a project made from it by Create Project,
// with one stream made by Create Stream in its analysis's inclusion group (a rectangle a quarter
// of the frame in from each side, control frames at the clip's first and last frames).
// Header-only; links app_models_nodes and marquelle_testing_models. GUI thread only.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "testing/indexed_clip_directory.h"
#include "testing/prototype_names.h"

namespace marquelle::testing {

class ClipProject {
 public:
  ClipProject(const std::filesystem::path& parent, int frames, int width, int height)
      : ClipProject(writeIndexedClipDirectory(parent, "frames", frames, width, height)) {}

  // Over a directory of numbered frames the test has written (frame0001.png, ...).
  explicit ClipProject(const std::string& directory) {
    app::framework::Controller::setInstance(&mController);
    mImportRoot = std::make_shared<app::models::ImportExportNode>(&mImportTree);
    mImportTree.setRoot(mImportRoot);
    mImportSelection = std::make_unique<app::framework::Selection>(&mImportTree);
    mProjects = std::make_shared<app::models::Projects>(&mProjectTree, mImportSelection.get());
    mProjectTree.setRoot(mProjects);
    mImported = std::make_shared<app::models::ImportedMovieNode>(directory);
    mImportRoot->addChild(mImported);
    mImportSelection->select(mImported.get());

    // Create Project, offered last by the imported clip.
    auto createProject = std::dynamic_pointer_cast<app::models::commands::CreateProjectCmd>(
        mImported->command(mImported->commandCount() - 1).clone());
    EXPECT_TRUE(createProject);
    if (!createProject) return;
    mController.execute(createProject);
    mProject = std::dynamic_pointer_cast<app::models::Project>(createProject->getChild());
    EXPECT_TRUE(mProject);
    if (!mProject) return;
    mAnalysable = std::dynamic_pointer_cast<app::models::AnalysableNode>(mProject->child(0));
    mAnalysis = std::dynamic_pointer_cast<app::models::AnalysisNodeImpl>(mAnalysable->child(0));
    for (int i = 0; mAnalysis && i < mAnalysis->childCount(); ++i) {
      auto group = std::dynamic_pointer_cast<app::models::StreamsNode>(mAnalysis->child(i));
      if (group && group->getStreamType() == app::models::StreamsNode::Inclusion)
        mInclusion = group;
    }
    EXPECT_TRUE(mInclusion);
    if (!mInclusion) return;
    auto createStream = clonePrototype<app::models::commands::CreateStreamCmd>(*mInclusion);
    if (!createStream) return;
    mController.execute(createStream);
    mStream = std::dynamic_pointer_cast<app::models::StreamNode>(createStream->getChild());
    EXPECT_TRUE(mStream);
  }

  ~ClipProject() {
    app::models::BaseMovieNode::setFrameSelectionGetter({});
    app::framework::Controller::setInstance(nullptr);
  }

  ClipProject(const ClipProject&) = delete;
  ClipProject& operator=(const ClipProject&) = delete;

  app::framework::Controller mController{20};
  app::framework::Tree mImportTree{&mController, false};
  app::framework::Tree mProjectTree{&mController, false};
  std::shared_ptr<app::models::ImportExportNode> mImportRoot;
  std::unique_ptr<app::framework::Selection> mImportSelection;
  std::shared_ptr<app::models::Projects> mProjects;
  std::shared_ptr<app::models::ImportedMovieNode> mImported;
  std::shared_ptr<app::models::Project> mProject;
  std::shared_ptr<app::models::AnalysableNode> mAnalysable;
  std::shared_ptr<app::models::AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<app::models::StreamsNode> mInclusion;
  std::shared_ptr<app::models::StreamNode> mStream;
};

}  // namespace marquelle::testing
