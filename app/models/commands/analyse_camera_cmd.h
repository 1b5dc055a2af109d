#pragma once

// Analyse Camera Geometry and Analyse Camera Geometry for Selected Frames: long, undoable
// commands that have an analysis node measure the camera of its whole clip, or of the frames
// selected in the frame selection. The first run keeps the node's results and starts the
// analysis, which the node ends by setting the command's final state (Executed, ExecuteFailed or
// Cancelled); undo and redo exchange the kept results with the node's and analyse nothing.
// Cancel asks the node to stop; what it measured so far stays.
//
// GUI thread, except reportProgress, which the node's analyser callback calls on the analyser
// thread; the controller's automatic connection brings progressed to the GUI thread.

#include "app/framework/command.h"
#include "core/clip/analysis_results.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {
class BaseAnalysisNode;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

class AnalyseCameraCmd : public framework::Command {
 public:
  explicit AnalyseCameraCmd(BaseAnalysisNode& node);
  framework::CommandPtr clone() const override;

  // The node neither analyses nor is complete.
  bool canExecute() override;
  bool canUndo() override;
  // While the node analyses.
  bool isCancellable() override;
  // "Analyse Camera Geometry"
  QString name() const override;
  // "Analysing Camera"
  QString progressText() const override;
  // The node.
  framework::BaseSubject* subject() const override;
  // With no kept results (the first run), keeps the node's and starts the analysis: Executing.
  // Otherwise (a redo) gives the kept results back: Executed.
  int doExecute() override;
  int doCancel() override;
  int doUndo() override;

  BaseAnalysisNode& getNode() const { return *mNode; }

 protected:
  // The same node, fresh kept results.
  AnalyseCameraCmd(const AnalyseCameraCmd& other);
  // Starts the node's analysis.
  virtual void start();

 private:
  BaseAnalysisNode* mNode;
  core::clip::AnalysisResults mKeptResults;
};

class AnalyseCameraSelectedFramesCmd : public AnalyseCameraCmd {
 public:
  using AnalyseCameraCmd::AnalyseCameraCmd;
  framework::CommandPtr clone() const override;

  // The frame selection lies over the node's clip with at least two frames, and the node does not
  // analyse.
  bool canExecute() override;
  // "Analyse Camera Geometry for Selected Frames"
  QString name() const override;

  // Selects the command's frames again in the frame selection, when it lies over the clip they
  // were selected in: the first with clear-and-select, rows beyond the clip passed over.
  void reselectFrames();
  // The 0-based frame indexes of the movie that the first run analysed.
  const core::sequence::Sequence& getFrames() const { return mFrames; }

 protected:
  AnalyseCameraSelectedFramesCmd(const AnalyseCameraSelectedFramesCmd& other);
  void start() override;

 private:
  core::sequence::Sequence mFrames;
  // The clip whose selection gave the frames; the analysis may show another clip by its end.
  VideoClipModel* mClip = nullptr;
};

}  // namespace marquelle::app::models::commands
