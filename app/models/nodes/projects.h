#pragma once

// Projects: the root of the project tree, which holds the open projects and only projects. It
// connects each project it takes to the tree's treeChanged, so that the project follows its own
// changes, and disconnects it when the project leaves; it offers Open and Save All; it keeps the
// import tree's selection, from whose current movie Create Project makes a project, and the
// message of the last project file that failed to open. While it exists, import nodes offer
// Create Project (BaseImportNode::setProjects). GUI thread only; not archived.
//
// A project file is read with the footage search of persistence/footage_search.h: footage that
// is not where the file says is looked for near the project file, then asked of the locator the
// window supplies (the model shows no dialog), and the file read again with each answer; a
// project read so is modified.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/framework/node_serialization.h"
#include "app/framework/root_node.h"
#include "app/models/persistence/footage_search.h"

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

  // Where missing footage went: the path the user chose, or none (the read then fails).
  using FootageLocator =
      std::function<std::optional<std::string>(const persistence::MissingFootage&)>;
  // None: footage found nowhere fails the read.
  void setFootageLocator(FootageLocator locator) { mFootageLocator = std::move(locator); }
  // Reads the project file at path (absolute) for Open: footage not found near the file is asked
  // of the locator, once per missing path, and the file read again with the answers; a read that
  // took footage from another place than the file says leaves its project modified.
  framework::NodeFileRead readProjectFile(const std::string& path);
  // The footage whose absence failed the last read; none after any other outcome.
  const std::optional<persistence::MissingFootage>& getMissingFootage() const {
    return mMissingFootage;
  }

 private:
  framework::Selection* mSelection;
  std::string mLoadError;
  FootageLocator mFootageLocator;
  std::optional<persistence::MissingFootage> mMissingFootage;
};

}  // namespace marquelle::app::models
