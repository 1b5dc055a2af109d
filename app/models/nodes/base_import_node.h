#pragma once

// BaseImportNode: the base of the nodes of the import tree (imported movies, and the clip nodes
// that live there), which offer "Create Project" as their last command while the project tree
// exists. The projects root is one value for the whole program, set when the root is made and
// cleared when it goes; the node makes its create-project command for the root on first request
// and keeps it while that root lasts. GUI thread only.

#include <cstdint>
#include <memory>

#include "app/models/nodes/base_movie_node.h"

namespace marquelle::app::models {

class Projects;

namespace commands {
class CreateProjectCmd;
}

class BaseImportNode : public BaseMovieNode {
 public:
  // The type name is the name.
  explicit BaseImportNode(const QString& name);
  BaseImportNode(const QString& typeName, const QString& name);
  ~BaseImportNode() override;

  // The live projects root, or null.
  static void setProjects(Projects* projects);
  // The root goes: no root is live any more, unless a newer one has taken its place.
  static void forgetProjects(const Projects* projects);

  // The node's own prototypes, and one more while a projects root exists; without one, the
  // create-project command is let go.
  int commandCount() const override;
  // Past the node's own prototypes, the create-project command for the live root. Throws
  // std::logic_error "Accessing unavailable command" outside 0 to commandCount() - 1.
  framework::Command& command(int index) const override;

 private:
  mutable std::shared_ptr<commands::CreateProjectCmd> mCreateProject;
  // Which root mCreateProject was made for (each root gets a number of its own).
  mutable std::uint64_t mCreateProjectRoot = 0;
};

}  // namespace marquelle::app::models
