#pragma once

// The undoable short commands that edit an analysis node's settings without touching its
// results: Set Preview Frame (one row of the clip into or out of the node's ordered preview
// frames), Set Preview Frames (the whole list, by exchange) and the analysis properties (a new
// analysis tool set, by exchange with the node's, its modified mark kept with it). The analysis
// viewer and the settings dialog fill clones of the node's prototypes. GUI thread only.

#include <optional>
#include <vector>

#include "app/framework/command.h"
#include "app/models/nodes/analysis_node.h"

namespace marquelle::app::models::commands {

class SetPreviewFrameCmd : public framework::Command {
 public:
  explicit SetPreviewFrameCmd(AnalysisNode& node) : mNode(&node) {}
  // The same node, frame -1.
  framework::CommandPtr clone() const override;

  // Executable with a frame to use.
  bool canExecute() override;
  bool canUndo() override;
  // "Set Preview Frame"
  QString name() const override;
  framework::BaseSubject* subject() const override;
  // Fixes the frame to use on the first run, then toggles it.
  int doExecute() override;
  int doUndo() override;

  // A row of the node's clip; -1 for the current frame at the first run.
  void setFrame(int frame) { mFrame = frame; }
  // The stored frame when set, else the current frame of the player of the clip the frame
  // selection lies over (made on first use); -1 without one.
  int getFrame() const;

 private:
  SetPreviewFrameCmd(const SetPreviewFrameCmd& other) : Command(other), mNode(other.mNode) {}
  // A row in the list leaves it; any other goes first.
  void toggle();

  AnalysisNode* mNode;
  int mFrame = -1;
};

class SetPreviewFramesCmd : public framework::Command {
 public:
  explicit SetPreviewFramesCmd(AnalysisNode& node) : mNode(&node) {}
  // The same node, an empty list.
  framework::CommandPtr clone() const override;

  // The command's list differs from the node's.
  bool canExecute() override;
  bool canUndo() override;
  // "Set Preview Frames", or "Clear Preview Frames" when the list it puts in is empty (the
  // node's while Executed, else its own).
  QString name() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  void setFrames(const std::vector<int>& frames) { mFrames = frames; }

 private:
  SetPreviewFramesCmd(const SetPreviewFramesCmd& other) : Command(other), mNode(other.mNode) {}
  void exchange();

  AnalysisNode* mNode;
  std::vector<int> mFrames;
};

class ConfigureAnalysisCmd : public framework::Command {
 public:
  explicit ConfigureAnalysisCmd(AnalysisNode& node) : mNode(&node) {}
  // The same node, no tool sets.
  framework::CommandPtr clone() const override;

  // A new tool set is given and the node is not busy.
  bool canExecute() override;
  bool canUndo() override;
  // "<the node's name> Properties..."
  QString name() const override;
  framework::BaseSubject* subject() const override;
  // The first run keeps the node's tool set and modified mark and marks the new set modified;
  // later runs exchange.
  int doExecute() override;
  int doUndo() override;

  AnalysisNode& getAnalysis() const { return *mNode; }
  void setToolSet(const core::clip::CameraGeometryAnalyser::ToolSet& toolSet);

 private:
  ConfigureAnalysisCmd(const ConfigureAnalysisCmd& other) : Command(other), mNode(other.mNode) {}
  // The node takes the command's tool set and kept mark; the command keeps the node's.
  void exchange();

  AnalysisNode* mNode;
  std::optional<AnalysisNode::ToolSet> mNewToolSet;
  std::optional<AnalysisNode::ToolSet> mOldToolSet;
  bool mKeptModified = false;
};

}  // namespace marquelle::app::models::commands
