#include "app/models/commands/rolling_shutter_commands.h"

#include "app/models/rolling_shutter_node_impl.h"

namespace marquelle::app::models::commands {

framework::CommandPtr DeleteRollingShutterCmd::clone() const {
  return std::make_shared<DeleteRollingShutterCmd>(*this);
}

QString DeleteRollingShutterCmd::name() const {
  return QObject::tr("Delete %1").arg(mNode->name());
}

framework::BaseSubject* RollingShutterCommand::subject() const { return mNode; }

framework::CommandPtr SetAnalysisResultsCmd::clone() const {
  return std::make_shared<SetAnalysisResultsCmd>(*this);
}

QString SetAnalysisResultsCmd::name() const { return QObject::tr("Set Analysis"); }

framework::CommandPtr SetRollingShutterPropertiesCmd::clone() const {
  return std::make_shared<SetRollingShutterPropertiesCmd>(*this);
}

QString SetRollingShutterPropertiesCmd::name() const {
  return QObject::tr("Set Rolling Shutter Properties...");
}

}  // namespace marquelle::app::models::commands
