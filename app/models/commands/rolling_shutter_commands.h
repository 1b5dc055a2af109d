#pragma once

// The commands of a rolling-shutter node: its delete, Set Analysis (results the rolling-shutter
// views edited) and its properties (slices and rate). The delete is the node delete with the
// node's name; the other two are prototypes so far (prototype_only.h). GUI thread only.

#include "app/framework/delete_node_cmd.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class RollingShutterNodeImpl;
}

namespace marquelle::app::models::commands {

class DeleteRollingShutterCmd : public framework::DeleteNodeCmd {
 public:
  using DeleteNodeCmd::DeleteNodeCmd;
  DeleteRollingShutterCmd(const DeleteRollingShutterCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Delete <the node's name>"
  QString name() const override;
};

// A command on one rolling-shutter node, its subject.
class RollingShutterCommand : public PrototypeOnly<framework::Command> {
 public:
  explicit RollingShutterCommand(RollingShutterNodeImpl& node) : mNode(&node) {}
  framework::BaseSubject* subject() const override;

 protected:
  RollingShutterCommand(const RollingShutterCommand&) = default;

 private:
  RollingShutterNodeImpl* mNode;
};

class SetAnalysisResultsCmd : public RollingShutterCommand {
 public:
  using RollingShutterCommand::RollingShutterCommand;
  SetAnalysisResultsCmd(const SetAnalysisResultsCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Set Analysis"
  QString name() const override;
};

class SetRollingShutterPropertiesCmd : public RollingShutterCommand {
 public:
  using RollingShutterCommand::RollingShutterCommand;
  SetRollingShutterPropertiesCmd(const SetRollingShutterPropertiesCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Set Rolling Shutter Properties..."
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
