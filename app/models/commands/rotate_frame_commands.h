#pragma once

// Rotate Frame and Repeat Rotate Frame: undoable short commands that replace the measured
// rotation between two rows of an analysed clip by one the user dragged in the analysis viewer,
// and have the results take in the change evenly (algorithm 1) or weighted by the fits
// (algorithm 2). The first run builds the replacement and keeps the node's results; undo and
// redo only exchange results with the node. The repeat command follows the application's
// controller and takes the parameters (rows, rotation, algorithm) of every rotate-frame command
// that finishes there, of any node, to repeat them on its own node.
//
// Both refuse to run or undo while the node is busy: a running analysis would overwrite the
// rotation when it ends, and an undo would drop the rotations it stored meanwhile. GUI thread
// only.

#include <vector>

#include <osg/Quat>

#include "app/framework/command.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/analysis_results.h"

namespace marquelle::app::models {
class AnalysisNode;
}

namespace marquelle::app::models::commands {

class RotateFrameCmd : public framework::Command {
  Q_OBJECT

 public:
  enum Algorithm { None = 0, Even = 1, Weighted = 2 };

  RotateFrameCmd(AnalysisNode& node, int algorithm);
  // The same node, algorithm, rows and rotation; no replacement, nothing kept.
  framework::CommandPtr clone() const override;

  // Not running, the node has results and is not busy, both rows are set and an algorithm too.
  bool canExecute() override;
  bool canUndo() override;
  // "Rotate Frame " and " Even" or " Weighted" (two blanks between the words).
  QString name() const override;
  framework::BaseSubject* subject() const override;
  // The first run builds the replacement (throwing "unknown rotate frame algorithm" for an
  // algorithm other than 1 or 2, before anything changed), keeps the node's results and has the
  // node take the replacement; later runs exchange.
  int doExecute() override;
  int doUndo() override;

  void setParameters(int frame1, int frame2, const osg::Quat& rotation);
  void getParameters(int& frame1, int& frame2, osg::Quat& rotation) const;
  void setAlgorithm(int algorithm) { mAlgorithm = algorithm; }
  int getAlgorithm() const { return mAlgorithm; }
  AnalysisNode& getAnalysis() const { return *mNode; }

 protected:
  RotateFrameCmd(const RotateFrameCmd& other);
  // Takes the parameters of another rotate-frame command.
  void copyParameters(const RotateFrameCmd& other);

 private:
  // The one replacement step: the rows' frame numbers (counted from 1), the rotation and the
  // results' focal length at the second frame. Throws for a row outside the clip.
  void makeInterFrameRotation();

  AnalysisNode* mNode;
  std::vector<core::analyser::InterFrameRotation> mReplacement;
  core::clip::AnalysisResults mKeptResults;
  int mAlgorithm;
  int mFrame1 = -1;
  int mFrame2 = -1;
  osg::Quat mRotation;
};

class RepeatRotateFrameCmd : public RotateFrameCmd {
  Q_OBJECT

 public:
  // Follows Controller::instance when there is one. The connection goes with the command (Qt
  // cuts every connection of a destroyed object), without asking the controller, which may
  // have gone first.
  RepeatRotateFrameCmd(AnalysisNode& node, int algorithm);
  framework::CommandPtr clone() const override;

  // "Repeat " and the rotate-frame name.
  QString name() const override;

 public slots:
  // A rotate-frame command the controller finished (in any end state) gives its parameters.
  void commandFinished(const framework::CommandPtr& command);

 private:
  RepeatRotateFrameCmd(const RepeatRotateFrameCmd& other);
  void followController();
};

}  // namespace marquelle::app::models::commands
