#pragma once

// The commands of a rolling-shutter node: its delete, Set Analysis (results the rolling-shutter
// views edited) and its properties (slices and rate). The delete is the node delete with the
// node's name; the properties command is a prototype so far (prototype_only.h). GUI thread only.

#include <optional>

#include "app/framework/delete_node_cmd.h"
#include "app/models/commands/prototype_only.h"
#include "core/clip/analysis_results.h"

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

// Puts in the results that the rolling-shutter views edited (setResults), by exchange with the
// analysis above the node, undoably. Without results it neither executes nor undoes; while the
// analysis is busy neither either, since a running analysis would overwrite the change.
class SetAnalysisResultsCmd : public framework::Command {
 public:
  explicit SetAnalysisResultsCmd(RollingShutterNodeImpl& node) : mNode(&node) {}
  // The same node, no results.
  framework::CommandPtr clone() const override;

  bool canExecute() override;
  bool canUndo() override;
  // "Set Analysis"
  QString name() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  // Replaces any results set before.
  void setResults(const core::clip::AnalysisResults& results) { mResults = results; }

 private:
  SetAnalysisResultsCmd(const SetAnalysisResultsCmd& other) : Command(other), mNode(other.mNode) {}
  // The node takes the results, the command keeps the node's previous ones.
  void exchange();

  RollingShutterNodeImpl* mNode;
  std::optional<core::clip::AnalysisResults> mResults;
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
