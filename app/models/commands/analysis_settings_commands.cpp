/*
 * Carries out three undoable edits of an analysis node's settings, each command keeping what its
 * next undo or redo needs. A clone shares the node but starts without values of its own. Preview
 * frames are toggled singly or exchanged as a whole list, while the tool set is exchanged together
 * with its modified mark. Undo and redo run the same helper, so what a command's members hold
 * depends on whether it is executed.
 */
#include "app/models/commands/analysis_settings_commands.h"

#include <algorithm>
#include <utility>

#include "app/models/commands/current_frames.h"

namespace marquelle::app::models::commands {

framework::CommandPtr SetPreviewFrameCmd::clone() const {
  // std::make_shared could not reach the private copy constructor.
  return std::shared_ptr<SetPreviewFrameCmd>(new SetPreviewFrameCmd(*this));
}

int SetPreviewFrameCmd::getFrame() const {
  return mFrame >= 0 ? mFrame : frameSelectionCurrentFrame();
}

bool SetPreviewFrameCmd::canExecute() { return isExecutable() && getFrame() >= 0; }

bool SetPreviewFrameCmd::canUndo() { return isExecuted() && mFrame >= 0; }

QString SetPreviewFrameCmd::name() const { return tr("Set Preview Frame"); }

framework::BaseSubject* SetPreviewFrameCmd::subject() const { return mNode; }

int SetPreviewFrameCmd::doExecute() {
  // Undo and redo act on the frame of the first run, wherever the player has gone since.
  if (mFrame < 0) mFrame = getFrame();
  toggle();
  return Executed;
}

int SetPreviewFrameCmd::doUndo() {
  toggle();
  return Undone;
}

void SetPreviewFrameCmd::toggle() {
  std::vector<int> frames = mNode->getPreviewFrames();
  const auto found = std::find(frames.begin(), frames.end(), mFrame);
  if (found != frames.end()) {
    frames.erase(found);
  } else {
    // With mFrame 7, {3, 5} becomes {7, 3, 5}; toggling again removes the 7.
    frames.insert(frames.begin(), mFrame);
  }
  mNode->setPreviewFrames(frames);
}

framework::CommandPtr SetPreviewFramesCmd::clone() const {
  return std::shared_ptr<SetPreviewFramesCmd>(new SetPreviewFramesCmd(*this));
}

bool SetPreviewFramesCmd::canExecute() {
  return isExecutable() && mFrames != mNode->getPreviewFrames();
}

bool SetPreviewFramesCmd::canUndo() { return isExecuted(); }

QString SetPreviewFramesCmd::name() const {
  // Once executed, mFrames holds the replaced list, so the one put in is read from the node.
  const std::vector<int>& putIn = isExecuted() ? mNode->getPreviewFrames() : mFrames;
  return putIn.empty() ? tr("Clear Preview Frames") : tr("Set Preview Frames");
}

framework::BaseSubject* SetPreviewFramesCmd::subject() const { return mNode; }

int SetPreviewFramesCmd::doExecute() {
  exchange();
  return Executed;
}

int SetPreviewFramesCmd::doUndo() {
  exchange();
  return Undone;
}

void SetPreviewFramesCmd::exchange() {
  // Copied before the node's list is overwritten: node {1, 2} and command {4} end as node {4} and
  // command {1, 2}.
  std::vector<int> previous = mNode->getPreviewFrames();
  mNode->setPreviewFrames(mFrames);
  mFrames = std::move(previous);
}

framework::CommandPtr ConfigureAnalysisCmd::clone() const {
  return std::shared_ptr<ConfigureAnalysisCmd>(new ConfigureAnalysisCmd(*this));
}

void ConfigureAnalysisCmd::setToolSet(const core::clip::CameraGeometryAnalyser::ToolSet& toolSet) {
  mNewToolSet = AnalysisNode::ToolSet{toolSet};
}

bool ConfigureAnalysisCmd::canExecute() {
  return isExecutable() && !mNode->isBusy() && mNewToolSet.has_value();
}

bool ConfigureAnalysisCmd::canUndo() {
  return !mNode->isBusy() && mNewToolSet.has_value() && mOldToolSet.has_value() && isExecuted();
}

QString ConfigureAnalysisCmd::name() const { return tr("%1 Properties...").arg(mNode->name()); }

framework::BaseSubject* ConfigureAnalysisCmd::subject() const { return mNode; }

int ConfigureAnalysisCmd::doExecute() {
  // An empty mOldToolSet marks the first run; after an undo it holds the new set, ready for the
  // exchange.
  if (!mOldToolSet) {
    mOldToolSet = mNode->getToolSet();
    mKeptModified = mNode->isToolSetModified();
    mNode->setToolSet(*mNewToolSet);
    mNode->setToolSetModified(true);
  } else {
    exchange();
  }
  return Executed;
}

int ConfigureAnalysisCmd::doUndo() {
  exchange();
  return Undone;
}

void ConfigureAnalysisCmd::exchange() {
  // After the swap mNewToolSet is the set to install, in either direction; both must be filled by
  // now.
  std::swap(mOldToolSet, mNewToolSet);
  // Held aside because the next line overwrites it: undoing a first run on an unmodified node
  // restores false and keeps true for redo.
  const bool modified = mKeptModified;
  mKeptModified = mNode->isToolSetModified();
  mNode->setToolSet(*mNewToolSet);
  mNode->setToolSetModified(modified);
}

}  // namespace marquelle::app::models::commands
