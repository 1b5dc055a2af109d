/*
 * Saves every modified project below the root in one go. The projects are split into those whose
 * plain save can run and those that need a path; the latter are saved through a save-as clone
 * given the path held for them in mProjectPaths. The check and the run use the same split, and the
 * run stops at the first save that does not end as Executed.
 */
#include "app/models/commands/save_all_cmd.h"

#include "app/framework/save_command.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"

namespace marquelle::app::models::commands {
namespace {

using Save = framework::SaveCommand<Project>;
using SaveAs = framework::SaveAsCommand<Project>;

// The first command of the project that is of kind C (a save-as command is a save command too:
// the plain one comes first).
template <class C>
C* findSave(const Project& project) {
  return dynamic_cast<C*>(project.findCommand(
      [](const framework::Command& command) { return dynamic_cast<const C*>(&command) != nullptr; }));
}

// Runs the clone directly and gives it the state it returns.
int runSave(const framework::CommandPtr& save) { return save->setState(save->doExecute()); }

}  // namespace

void SaveAllCmd::findModifiedProjects(std::vector<Project*>& ready,
                                      std::vector<Project*>& needPath) const {
  std::vector<framework::BaseNode*> projects;
  mRoot->findDescendants(
      [](const framework::BaseNode& node) { return dynamic_cast<const Project*>(&node) != nullptr; },
      projects);
  for (framework::BaseNode* node : projects) {
    // The predicate let only Project nodes through, so the static cast holds.
    auto* project = static_cast<Project*>(node);
    if (!project->isModified()) continue;
    // A project with no plain save, or with one that cannot execute now, goes to needPath.
    Save* save = findSave<Save>(*project);
    (save != nullptr && save->canExecute() ? ready : needPath).push_back(project);
  }
}

// Works on a clone, so the filename is not set on the project's own save-as command. Returns null
// if the project has none.
framework::CommandPtr SaveAllCmd::saveAsFor(Project& project) const {
  SaveAs* prototype = findSave<SaveAs>(project);
  if (prototype == nullptr) return nullptr;
  auto save = std::static_pointer_cast<SaveAs>(prototype->clone());
  const auto path = mProjectPaths.find(&project);
  save->setFilename(path == mProjectPaths.end() ? std::string() : path->second);
  return save;
}

bool SaveAllCmd::canExecute() {
  std::vector<Project*> ready;
  std::vector<Project*> needPath;
  findModifiedProjects(ready, needPath);
  if (!isExecutable() || (ready.empty() && needPath.empty())) return false;
  for (Project* project : needPath) {
    // A project without a save-as command does not block the others; doExecute skips it.
    const framework::CommandPtr save = saveAsFor(*project);
    if (save && !save->canExecute()) return false;
  }
  return true;
}

framework::CommandPtr SaveAllCmd::clone() const {
  return std::shared_ptr<SaveAllCmd>(new SaveAllCmd(*this));
}

QString SaveAllCmd::name() const { return QObject::tr("Save All"); }

framework::BaseSubject* SaveAllCmd::subject() const { return mRoot; }

int SaveAllCmd::doExecute() {
  std::vector<Project*> ready;
  std::vector<Project*> needPath;
  // Both lists are filled before the first save, so saving cannot move a project from one to the
  // other midway.
  findModifiedProjects(ready, needPath);
  // Stays the result if every project is skipped and nothing is saved.
  int result = ExecuteFailed;
  for (Project* project : needPath) {
    const framework::CommandPtr save = saveAsFor(*project);
    if (!save) continue;
    result = runSave(save);
    // Returning here leaves the ready projects unsaved, while projects saved earlier in the loop
    // stay saved.
    if (result != Executed) return result;
  }
  for (Project* project : ready) {
    result = runSave(findSave<Save>(*project)->clone());
    if (result != Executed) return result;
  }
  return result;
}

}  // namespace marquelle::app::models::commands
