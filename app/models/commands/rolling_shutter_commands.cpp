#include "app/models/commands/rolling_shutter_commands.h"

#include "app/models/rolling_shutter_node_impl.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

framework::CommandPtr DeleteRollingShutterCmd::clone() const {
  return std::make_shared<DeleteRollingShutterCmd>(*this);
}

QString DeleteRollingShutterCmd::name() const {
  return QObject::tr("Delete %1").arg(mNode->name());
}

framework::BaseSubject* RollingShutterCommand::subject() const { return mNode; }

framework::CommandPtr SetAnalysisResultsCmd::clone() const {
  return std::shared_ptr<SetAnalysisResultsCmd>(new SetAnalysisResultsCmd(*this));
}

bool SetAnalysisResultsCmd::canExecute() {
  return isExecutable() && mResults.has_value() && !mNode->isBusy();
}

bool SetAnalysisResultsCmd::canUndo() {
  return isExecuted() && mResults.has_value() && !mNode->isBusy();
}

QString SetAnalysisResultsCmd::name() const { return QObject::tr("Set Analysis"); }

framework::BaseSubject* SetAnalysisResultsCmd::subject() const { return mNode; }

void SetAnalysisResultsCmd::exchange() {
  // The checks refuse a command without results; a direct call must not exchange nothing.
  if (!mResults) throw core::exception::Exception("Set Analysis has no results");
  mNode->setAnalysisResults(*mResults);
}

int SetAnalysisResultsCmd::doExecute() {
  exchange();
  return Executed;
}

int SetAnalysisResultsCmd::doUndo() {
  exchange();
  return Undone;
}

framework::CommandPtr SetRollingShutterPropertiesCmd::clone() const {
  return std::make_shared<SetRollingShutterPropertiesCmd>(*this);
}

QString SetRollingShutterPropertiesCmd::name() const {
  return QObject::tr("Set Rolling Shutter Properties...");
}

}  // namespace marquelle::app::models::commands
