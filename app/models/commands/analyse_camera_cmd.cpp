/*
 * Runs a node's camera analysis as an undoable command. The first doExecute keeps the node's
 * results and calls start, the one step the selected-frames command replaces; undo and redo then
 * pass the kept results through setAnalysisResults, which swaps them with the node's.
 */
#include "app/models/commands/analyse_camera_cmd.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/kept_results.h"
#include "app/models/nodes/base_analysis_node.h"

namespace marquelle::app::models::commands {

AnalyseCameraCmd::AnalyseCameraCmd(BaseAnalysisNode& node) : mNode(&node) {}

AnalyseCameraCmd::AnalyseCameraCmd(const AnalyseCameraCmd& other)
    : Command(other), mNode(other.mNode) {}

framework::CommandPtr AnalyseCameraCmd::clone() const {
  return std::shared_ptr<AnalyseCameraCmd>(new AnalyseCameraCmd(*this));
}

bool AnalyseCameraCmd::canExecute() {
  return !mNode->isAnalysing() && !mNode->isAnalysisComplete();
}

bool AnalyseCameraCmd::canUndo() { return true; }

bool AnalyseCameraCmd::isCancellable() { return mNode->isAnalysing(); }

QString AnalyseCameraCmd::name() const { return QObject::tr("Analyse Camera Geometry"); }

QString AnalyseCameraCmd::progressText() const { return QObject::tr("Analysing Camera"); }

framework::BaseSubject* AnalyseCameraCmd::subject() const { return mNode; }

int AnalyseCameraCmd::doExecute() {
  // Kept rotations mean that an undo has already swapped the measured results in here, so this is
  // a redo.
  if (!holdsNoRotation(mKeptResults)) {
    mNode->setAnalysisResults(mKeptResults);
    return Executed;
  }
  // Must come before start, because the analysis changes the node's results.
  mKeptResults = mNode->getAnalysisResults();
  try {
    start();
  } catch (...) {
    // Nothing started: a later run must analyse, not exchange.
    mKeptResults = core::clip::AnalysisResults();
    throw;
  }
  return Executing;
}

void AnalyseCameraCmd::start() { mNode->analyse(*this); }

int AnalyseCameraCmd::doCancel() {
  mNode->stopAnalysis();
  return Cancelling;
}

int AnalyseCameraCmd::doUndo() {
  mNode->setAnalysisResults(mKeptResults);
  return Undone;
}

AnalyseCameraSelectedFramesCmd::AnalyseCameraSelectedFramesCmd(
    const AnalyseCameraSelectedFramesCmd& other)
    : AnalyseCameraCmd(other) {}

framework::CommandPtr AnalyseCameraSelectedFramesCmd::clone() const {
  return std::shared_ptr<AnalyseCameraSelectedFramesCmd>(
      new AnalyseCameraSelectedFramesCmd(*this));
}

// Unlike the base command this does not ask isAnalysisComplete, so frames of a complete analysis
// can be measured again.
bool AnalyseCameraSelectedFramesCmd::canExecute() {
  VideoClipModel* clip = getNode().getVideoClipModel();
  core::sequence::Sequence frames;
  return clip != nullptr && clip->getSelectedFrames(frames) && frames.size() >= 2 &&
         !getNode().isAnalysing();
}

QString AnalyseCameraSelectedFramesCmd::name() const {
  return QObject::tr("Analyse Camera Geometry for Selected Frames");
}

void AnalyseCameraSelectedFramesCmd::start() {
  // The frames and their clip are stored before the analysis starts, so reselectFrames can bring
  // back this run's selection after the user has selected something else.
  mFrames = core::sequence::Sequence();
  mClip = getNode().getVideoClipModel();
  if (mClip != nullptr) mClip->getSelectedFrames(mFrames);
  getNode().analyseFrames(*this, mFrames);
}

void AnalyseCameraSelectedFramesCmd::reselectFrames() {
  if (mClip != nullptr) mClip->selectSourceFrames(mFrames);
}

}  // namespace marquelle::app::models::commands
