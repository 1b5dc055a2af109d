/*
 * Clears and restores an analysis node's results with one and the same call: execute and undo both
 * pass the kept member to the node, so the direction depends only on what that member holds at the
 * time.
 */
#include "app/models/commands/clear_analysis_cmd.h"

#include "app/models/commands/kept_results.h"
#include "app/models/nodes/analysis_node.h"

namespace marquelle::app::models::commands {

ClearAnalysisCmd::ClearAnalysisCmd(AnalysisNode& node) : mNode(&node) {}

// Leaves mKeptResults empty, as a clone's first run must have empty results to hand to the node.
ClearAnalysisCmd::ClearAnalysisCmd(const ClearAnalysisCmd& other)
    : Command(other), mNode(other.mNode) {}

framework::CommandPtr ClearAnalysisCmd::clone() const {
  return std::shared_ptr<ClearAnalysisCmd>(new ClearAnalysisCmd(*this));
}

bool ClearAnalysisCmd::canExecute() { return mNode->canEditResults() && !mNode->isBusy(); }

// Asks the kept results, not the command's state, so a command that took no rotations from the
// node has nothing to undo.
bool ClearAnalysisCmd::canUndo() { return !holdsNoRotation(mKeptResults) && !mNode->isBusy(); }

QString ClearAnalysisCmd::name() const { return "Clear Analysed Camera Geometry"; }

framework::BaseSubject* ClearAnalysisCmd::subject() const { return mNode; }

int ClearAnalysisCmd::doExecute() {
  mNode->setAnalysisResults(mKeptResults);
  return Executed;
}

int ClearAnalysisCmd::doUndo() {
  mNode->setAnalysisResults(mKeptResults);
  return Undone;
}

}  // namespace marquelle::app::models::commands
