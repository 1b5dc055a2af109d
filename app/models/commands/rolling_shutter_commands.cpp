/*
 * Carries out three undoable changes to a rolling-shutter node and the analysis results reached
 * through it. Each command holds results in an optional that doubles as its memory of the earlier
 * state. The two "set" commands undo by swapping with the node, so what one direction takes out
 * the next puts back; the delete reads the results afresh on each run. Clones start without
 * results.
 */
#include "app/models/commands/rolling_shutter_commands.h"

#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

framework::CommandPtr DeleteRollingShutterCmd::clone() const {
  return std::make_shared<DeleteRollingShutterCmd>(*this);
}

QString DeleteRollingShutterCmd::name() const {
  return QObject::tr("Delete %1").arg(mNode->name());
}

DeleteRollingShutterCmd::DeleteRollingShutterCmd(RollingShutterNodeImpl& node)
    : DeleteNodeCmd(node), mRollingShutter(&node) {}

DeleteRollingShutterCmd::DeleteRollingShutterCmd(const DeleteRollingShutterCmd& other)
    : DeleteNodeCmd(other), mRollingShutter(other.mRollingShutter) {}

int DeleteRollingShutterCmd::doExecute() {
  // While the node still reaches its analysis.
  mResults = mRollingShutter->getAnalysisResults();
  // Strips the rotations after the copy above, so that mResults still holds them, and before the
  // base delete, because the analysis is reached through the node.
  mRollingShutter->clearRollingShutter();
  return DeleteNodeCmd::doExecute();
}

int DeleteRollingShutterCmd::doUndo() {
  const int state = DeleteNodeCmd::doUndo();
  // Only now, back in place, does the node reach its analysis again.
  if (mResults) mRollingShutter->setAnalysisResults(*mResults);
  return state;
}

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

// Serves both execute and undo, as it is its own inverse. With A in the node and B in the command,
// execute leaves B in the node and A here; undo turns that round.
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
  return std::shared_ptr<SetRollingShutterPropertiesCmd>(new SetRollingShutterPropertiesCmd(*this));
}

QString SetRollingShutterPropertiesCmd::name() const {
  return QObject::tr("Set Rolling Shutter Properties...");
}

framework::BaseSubject* SetRollingShutterPropertiesCmd::subject() const { return mNode; }

bool SetRollingShutterPropertiesCmd::canExecute() {
  return isExecutable() && mToolSet.has_value() && !mNode->isBusy();
}

bool SetRollingShutterPropertiesCmd::canUndo() { return isExecuted() && !mNode->isBusy(); }

// With T1 in the node and T2 set here, the first run leaves T2 in the node and T1 here, undo swaps
// them, and redo swaps them again.
int SetRollingShutterPropertiesCmd::doExecute() {
  // A redo exchanges back what the undo exchanged.
  if (mResults) {
    // The Undone it returns is dropped, so that a redo still reports Executed.
    doUndo();
    return Executed;
  }
  if (!mToolSet) throw core::exception::Exception("Set Rolling Shutter Properties has no tool set");
  // Must come before setToolSet, which rebuilds the rotations here; a filled mResults also marks
  // later runs as redos.
  mResults = mNode->getAnalysisResults();
  const RollingShutterNode::ToolSet previous = mNode->getToolSet();
  mNode->setToolSet(*mToolSet, true);
  mToolSet = previous;
  return Executed;
}

int SetRollingShutterPropertiesCmd::doUndo() {
  if (!mResults || !mToolSet)
    throw core::exception::Exception("Set Rolling Shutter Properties has nothing to undo");
  const RollingShutterNode::ToolSet current = mNode->getToolSet();
  mNode->setToolSet(*mToolSet, false);
  mToolSet = current;
  mNode->setAnalysisResults(*mResults);
  return Undone;
}

}  // namespace marquelle::app::models::commands
