#pragma once

// Clear Analysed Camera Geometry: an undoable short command that empties an analysis node's
// results by exchange (the node takes the command's empty results, the command keeps the node's),
// so undo hands them back and redo empties them again. Refused, and its undo too, while the node
// cannot edit its results or is busy: a running analysis would overwrite the change when it ends.
// GUI thread only.

#include "app/framework/command.h"
#include "core/clip/analysis_results.h"

namespace marquelle::app::models {
class AnalysisNode;
}

namespace marquelle::app::models::commands {

class ClearAnalysisCmd : public framework::Command {
 public:
  explicit ClearAnalysisCmd(AnalysisNode& node);
  // The same node, nothing kept.
  framework::CommandPtr clone() const override;

  // The node can edit its results and is not busy.
  bool canExecute() override;
  // Results are kept and the node is not busy.
  bool canUndo() override;
  // "Clear Analysed Camera Geometry", untranslated.
  QString name() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  AnalysisNode& getAnalysis() const { return *mNode; }

 private:
  ClearAnalysisCmd(const ClearAnalysisCmd& other);

  AnalysisNode* mNode;
  core::clip::AnalysisResults mKeptResults;
};

}  // namespace marquelle::app::models::commands
