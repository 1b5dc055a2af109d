/*
 * Runs the root that holds the open projects: it wires each attached project to the tree's change
 * signal, finds projects by path, and reads project files again as long as missing footage gets a
 * new answer. readProjectFile returns the outcome and leaves unresolved footage in
 * mMissingFootage. handleProjectLoaded is a separate step that gives the loaded project its path
 * and sets or clears mLoadError.
 */
#include "app/models/nodes/projects.h"

#include "app/framework/load_command.h"
#include "app/framework/tree.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/nodes/base_import_node.h"
#include "app/models/nodes/project.h"

namespace marquelle::app::models {

Projects::Projects(framework::Tree* tree, framework::Selection* importSelection)
    : RootNode(tree), mSelection(importSelection) {
  BaseImportNode::setProjects(this);
  addCommand(framework::LoadCommand<Projects>(*this));
  addCommand(commands::SaveAllCmd(*this));
}

// Takes back the registration made in the constructor, so that import nodes do not go on using a
// root that is gone.
Projects::~Projects() { BaseImportNode::forgetProjects(this); }

QString Projects::name() const { return QString(); }

bool Projects::canAttach(const framework::BaseNodePtr& child) {
  return dynamic_cast<Project*>(child.get()) != nullptr && !isBusy();
}

void Projects::doAttach(const framework::BaseNodePtr& child, int position) {
  RootNode::doAttach(child, position);
  framework::Tree* tree = getTree();
  auto* project = dynamic_cast<Project*>(child.get());
  if (tree != nullptr && project != nullptr) {
    // Qt::UniqueConnection keeps a repeated attach from connecting twice. A doubled notice whose
    // call number is 0 would pass the duplicate check in Project::treeChanged and count as two
    // changes.
    connect(tree, &framework::Tree::treeChanged, project, &Project::treeChanged,
            Qt::UniqueConnection);
  }
}

void Projects::removeChildAt(const framework::BaseNodePtr& child, int position) {
  RootNode::removeChildAt(child, position);
  framework::Tree* tree = getTree();
  auto* project = dynamic_cast<Project*>(child.get());
  if (tree != nullptr && project != nullptr)
    disconnect(tree, &framework::Tree::treeChanged, project, &Project::treeChanged);
}

void Projects::handleProjectLoaded(const framework::BaseNodePtr& node, const std::string& path) {
  auto* project = dynamic_cast<Project*>(node.get());
  if (project == nullptr) {
    mLoadError = "project file holds no project";
    return;
  }
  project->setFilename(path);
  mLoadError.clear();
}

framework::NodeFileRead Projects::readProjectFile(const std::string& path) {
  mMissingFootage.reset();
  persistence::FootageReplacements replacements;
  for (;;) {
    // The search is not handed to readNodeFile, so it has to exist before the read starts. Each
    // round makes a new one with the answers so far.
    persistence::FootageSearch search(path, replacements);
    framework::NodeFileRead read = framework::readNodeFile(path, "Project");
    if (!read.failed) {
      if (auto* project = dynamic_cast<Project*>(read.node.get()); project && search.isChanged())
        project->setUnsaved();
      return read;
    }
    const std::optional<persistence::MissingFootage>& missing = search.missing();
    // The read failed for a reason other than footage: its own message stands and mMissingFootage
    // stays empty.
    if (!missing) return read;
    // An answer that did not do (gone meanwhile) is not asked for again.
    std::optional<std::string> place;
    // Asking once per path also ends the loop. With A and B missing, round one asks for A, round
    // two for B and round three reads; if A is reported again, the read fails without another
    // question.
    if (mFootageLocator && replacements.count(missing->path) == 0)
      place = mFootageLocator(*missing);
    if (!place) {
      mMissingFootage = missing;
      read.message = persistence::missingFootageMessage(*missing);
      return read;
    }
    replacements[missing->path] = *place;
  }
}

std::shared_ptr<Project> Projects::findProject(const std::string& path) const {
  const int count = childCount();
  for (int i = 0; i < count; ++i) {
    auto project = std::dynamic_pointer_cast<Project>(child(i));
    if (project && project->getFilename() == path) return project;
  }
  return nullptr;
}

}  // namespace marquelle::app::models
