#pragma once

// The commands of a rolling-shutter node: its delete, Set Analysis (results the rolling-shutter
// views edited) and its properties (slices and rate). Each keeps the analysis results from
// before its change and undo exchanges them back, so undo and redo rebuild nothing (Create
// Rolling Shutter, analysis_commands.h, does the same). GUI thread only.

#include <optional>

#include "app/framework/delete_node_cmd.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "core/clip/analysis_results.h"

namespace marquelle::app::models {
class RollingShutterNodeImpl;
}

namespace marquelle::app::models::commands {

// Delete Rolling Shutter: strips the rolling-shutter rotations from the analysis results and
// removes the node; undo puts the node back at its position and then the results from before,
// rolling-shutter rotations included.
class DeleteRollingShutterCmd : public framework::DeleteNodeCmd {
 public:
  explicit DeleteRollingShutterCmd(RollingShutterNodeImpl& node);
  // What the delete copy takes; no results.
  DeleteRollingShutterCmd(const DeleteRollingShutterCmd& other);
  framework::CommandPtr clone() const override;
  // "Delete <the node's name>"
  QString name() const override;
  int doExecute() override;
  int doUndo() override;

 private:
  RollingShutterNodeImpl* mRollingShutter;
  std::optional<core::clip::AnalysisResults> mResults;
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

// Set Rolling Shutter Properties...: gives the node a new tool set (setToolSet) and rebuilds the
// rolling-shutter rotations of the analysis from it; undo gives back the old tool set and the
// results from before, and a redo exchanges both again, rebuilding nothing. Refused, with its
// undo, while the analysis above is busy: a running analysis would overwrite the rebuilt results
// when it ends, and the undo would drop what it stored.
class SetRollingShutterPropertiesCmd : public framework::Command {
 public:
  explicit SetRollingShutterPropertiesCmd(RollingShutterNodeImpl& node) : mNode(&node) {}

  // Executable, a tool set held, the analysis not busy.
  bool canExecute() override;
  // Executed, the analysis not busy.
  bool canUndo() override;
  // The same node and state, without results or tool set.
  framework::CommandPtr clone() const override;
  // "Set Rolling Shutter Properties..."
  QString name() const override;
  // The rolling-shutter node.
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  void setToolSet(const RollingShutterNode::ToolSet& toolSet) { mToolSet = toolSet; }

 private:
  SetRollingShutterPropertiesCmd(const SetRollingShutterPropertiesCmd& other)
      : Command(other), mNode(other.mNode) {}

  RollingShutterNodeImpl* mNode;
  std::optional<core::clip::AnalysisResults> mResults;
  std::optional<RollingShutterNode::ToolSet> mToolSet;
};

}  // namespace marquelle::app::models::commands
