#pragma once

// Save All: saves every project of the projects root that has unsaved changes, asking the save
// command of each (and the save-as command of one that needs a new file). A prototype so far
// (prototype_only.h): it needs the project files' save commands. GUI thread only.

#include "app/framework/command.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class Projects;
}

namespace marquelle::app::models::commands {

class SaveAllCmd : public PrototypeOnly<framework::Command> {
 public:
  explicit SaveAllCmd(Projects& root) : mRoot(&root) {}
  SaveAllCmd(const SaveAllCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Save All"
  QString name() const override;
  // The projects root.
  framework::BaseSubject* subject() const override;

 private:
  Projects* mRoot;
};

}  // namespace marquelle::app::models::commands
