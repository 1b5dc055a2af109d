#include "app/models/commands/create_project_cmd.h"

#include "app/models/projects.h"

namespace marquelle::app::models::commands {

CreateProjectCmd::CreateProjectCmd(Projects& root) : PrototypeOnly(root) {}

CreateProjectCmd::CreateProjectCmd(const CreateProjectCmd& other) : PrototypeOnly(other) {}

framework::CommandPtr CreateProjectCmd::clone() const {
  return std::make_shared<CreateProjectCmd>(*this);
}

QString CreateProjectCmd::name() const { return QObject::tr("Create Project"); }

framework::BaseNodePtr CreateProjectCmd::makeChild() { return nullptr; }

}  // namespace marquelle::app::models::commands
