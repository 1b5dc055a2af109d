#pragma once

// Projects: the root of the project tree, which holds the open projects and only projects. It
// connects each project it takes to the tree's treeChanged, so that the project follows its own
// changes, and disconnects it when the project leaves; it offers Open and Save All; it keeps the
// import tree's selection, from whose current movie Create Project makes a project, and the
// message of the last project file that failed to open. While it exists, import nodes offer
// Create Project (BaseImportNode::setProjects). GUI thread only; not archived.

#include <memory>
#include <string>

#include "app/framework/root_node.h"

namespace marquelle::app::framework {
class Selection;
}

namespace marquelle::app::models {

class Project;

class Projects : public framework::RootNode {
 public:
  // The tree may be null until a tree model shows the root; the selection is the import tree's.
  Projects(framework::Tree* tree, framework::Selection* importSelection);
  ~Projects() override;

  // Empty: the root shows no text.
  QString name() const override;
  // A project, while the root is not busy.
  bool canAttach(const framework::BaseNodePtr& child) override;
  void doAttach(const framework::BaseNodePtr& child, int position) override;
  void removeChildAt(const framework::BaseNodePtr& child, int position) override;

  framework::Selection* getSelectionModel() const { return mSelection; }
  // The message of the last failed open; empty after a successful one.
  std::string& getLoadError() { return mLoadError; }
  // A project was read from the path: it takes the path (and the name of its file), and the load
  // error is emptied. A node that is not a project leaves "project file holds no project".
  void handleProjectLoaded(const framework::BaseNodePtr& node, const std::string& path);
  // The open project of exactly that file path (byte for byte), or null.
  std::shared_ptr<Project> findProject(const std::string& path) const;

 private:
  framework::Selection* mSelection;
  std::string mLoadError;
};

}  // namespace marquelle::app::models
