#pragma once

// Save All: saves every modified project of the projects root, in tree order, through each
// project's own save command, or its save-as command with the path the caller mapped for a
// project that cannot be saved to its own file (setProjects). Each file is replaced whole or not
// at all, so when one save fails the projects saved before it stay saved and the failing one's
// file is as it was; the projects after it are not touched.
//
// Recorded for undo yet never undoable: once it has run, nothing before it can be undone until
// another undoable command runs. GUI thread only.

#include <map>
#include <string>
#include <vector>

#include "app/framework/command.h"

namespace marquelle::app::models {
class Project;
class Projects;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

class SaveAllCmd : public framework::Command {
 public:
  using ProjectPaths = std::map<Project*, std::string>;

  explicit SaveAllCmd(Projects& root) : mRoot(&root) {}

  // The modified projects in tree order: those whose save command can write their own file, and
  // those that need a path.
  void findModifiedProjects(std::vector<Project*>& ready, std::vector<Project*>& needPath) const;
  void setProjects(const ProjectPaths& paths) { mProjectPaths = paths; }

  // Executable, something to save, and every project that needs a path has a usable one.
  bool canExecute() override;
  bool canUndo() override { return false; }
  // The same root and state, no paths.
  framework::CommandPtr clone() const override;
  // "Save All"
  QString name() const override;
  // The projects root.
  framework::BaseSubject* subject() const override;
  // The saves in order, stopping at the first that does not end Executed; ExecuteFailed when
  // there was nothing to save.
  int doExecute() override;
  int doUndo() override { return UndoFailed; }

 private:
  SaveAllCmd(const SaveAllCmd& other) : Command(other), mRoot(other.mRoot) {}
  // A clone of the project's save-as command with its mapped path, or null without one.
  framework::CommandPtr saveAsFor(Project& project) const;

  Projects* mRoot;
  ProjectPaths mProjectPaths;
};

}  // namespace marquelle::app::models::commands
