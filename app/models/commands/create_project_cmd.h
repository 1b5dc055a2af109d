#pragma once

// Create Project: a new project under the projects root made from the current movie of the
// import tree (the selection the root keeps). Offered as the last command of every import node
// while a projects root exists. A prototype so far (prototype_only.h): its child needs the
// analysable clip node a project is made around. GUI thread only.

#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class Projects;
}

namespace marquelle::app::models::commands {

class CreateProjectCmd : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  explicit CreateProjectCmd(Projects& root);
  CreateProjectCmd(const CreateProjectCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Project"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;
};

}  // namespace marquelle::app::models::commands
