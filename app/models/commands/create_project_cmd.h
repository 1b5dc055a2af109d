#pragma once

// Create Project: a new project under the projects root made from the current movie of the
// import tree (the selection the root keeps), with one analysable node over its own copy of the
// clip. Offered as the last command of every import node while a projects root exists; whichever
// node offers it, the project is made from the import tree's current node. Once executed, a redo
// is always offered: the kept project goes back whatever the import tree shows now. GUI thread
// only.

#include "app/framework/create_child_node_cmd.h"

namespace marquelle::app::models {
class Projects;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

class CreateProjectCmd : public framework::CreateChildNodeCmd {
 public:
  explicit CreateProjectCmd(Projects& root);
  CreateProjectCmd(const CreateProjectCmd& other);

  // Executable, and then true with a kept project, otherwise whether the import tree's current
  // node has a clip.
  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Create Project"
  QString name() const override;
  // A project named after the clip of the import tree's current node; none without one.
  framework::BaseNodePtr makeChild() override;

 private:
  // The clip of the import tree's current node, or null.
  VideoClipModel* currentClip() const;

  Projects* mProjects;
};

}  // namespace marquelle::app::models::commands
