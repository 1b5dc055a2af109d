#include "app/models/nodes/base_import_node.h"

#include <stdexcept>

#include "app/models/commands/create_project_cmd.h"
#include "app/models/nodes/projects.h"

namespace marquelle::app::models {
namespace {

Projects* liveProjects = nullptr;
// Counts the roots made, so that a command made for a root that has gone is never handed out
// for a new one (which may come to live at the same address).
std::uint64_t liveProjectsNumber = 0;

}  // namespace

BaseImportNode::BaseImportNode(const QString& name) : BaseMovieNode(name, name) {}

BaseImportNode::BaseImportNode(const QString& typeName, const QString& name)
    : BaseMovieNode(typeName, name) {}

BaseImportNode::~BaseImportNode() = default;

void BaseImportNode::setProjects(Projects* projects) {
  liveProjects = projects;
  if (projects != nullptr) ++liveProjectsNumber;
}

void BaseImportNode::forgetProjects(const Projects* projects) {
  if (liveProjects == projects) liveProjects = nullptr;
}

int BaseImportNode::commandCount() const {
  const int own = BaseMovieNode::commandCount();
  if (liveProjects != nullptr) return own + 1;
  mCreateProject.reset();
  return own;
}

framework::Command& BaseImportNode::command(int index) const {
  const int own = BaseMovieNode::commandCount();
  if (index >= 0 && index < own) return BaseMovieNode::command(index);
  if (index != own || liveProjects == nullptr)
    throw std::logic_error("Accessing unavailable command");
  if (!mCreateProject || mCreateProjectRoot != liveProjectsNumber) {
    mCreateProject = std::make_shared<commands::CreateProjectCmd>(*liveProjects);
    mCreateProjectRoot = liveProjectsNumber;
  }
  return *mCreateProject;
}

}  // namespace marquelle::app::models
