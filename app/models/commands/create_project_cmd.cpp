/*
 * Makes a project from the clip of the movie currently selected in the import tree. The selection
 * is looked up afresh for each check and again when the project is made, so nothing of it is
 * stored in the command. A project kept from an earlier execution makes that lookup unnecessary.
 */
#include "app/models/commands/create_project_cmd.h"

#include "app/framework/selection.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"

namespace marquelle::app::models::commands {

CreateProjectCmd::CreateProjectCmd(Projects& root) : CreateChildNodeCmd(root), mProjects(&root) {}

CreateProjectCmd::CreateProjectCmd(const CreateProjectCmd& other)
    : CreateChildNodeCmd(other), mProjects(other.mProjects) {}

VideoClipModel* CreateProjectCmd::currentClip() const {
  framework::Selection* selection = mProjects->getSelectionModel();
  if (selection == nullptr) return nullptr;
  // The cast gives null both for no current node and for a node that is no movie, so one test
  // covers both.
  auto* movie = dynamic_cast<BaseMovieNode*>(selection->currentNode());
  return movie == nullptr ? nullptr : movie->getVideoClipModel();
}

bool CreateProjectCmd::canExecute() {
  // Executed twice, the kept project would be attached twice.
  if (!isExecutable()) return false;
  if (mChild) return true;
  // Asked on every menu refresh: a node whose clip cannot be reached answers no.
  try {
    return currentClip() != nullptr;
  } catch (...) {
    return false;
  }
}

framework::CommandPtr CreateProjectCmd::clone() const {
  return std::make_shared<CreateProjectCmd>(*this);
}

QString CreateProjectCmd::name() const { return QObject::tr("Create Project"); }

framework::BaseNodePtr CreateProjectCmd::makeChild() {
  VideoClipModel* clip = currentClip();
  if (clip == nullptr) return nullptr;
  // The clip supplies the project's content and its name.
  return std::make_shared<Project>(*clip, clip->getName());
}

}  // namespace marquelle::app::models::commands
