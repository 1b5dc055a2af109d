#pragma once

// The commands an analysis node and an analysable node offer besides the analyse commands
// (analyse_camera_cmd.h), the clear command (clear_analysis_cmd.h), the settings and preview-frame
// commands (analysis_settings_commands.h) and the rotate-frame commands
// (rotate_frame_commands.h): Create Analysis, Create Rolling Shutter and Create Exposure Balanced
// Clip (new children). The focal-length and transparency commands are in focal_sort_commands.h,
// the clipboard commands in clipboard_commands.h. GUI thread only.

#include <memory>
#include <optional>

#include "app/framework/create_child_node_cmd.h"
#include "core/clip/analysis_results.h"

namespace marquelle::core::clip {
class FrameConditioner;
}

namespace marquelle::app::models {
class AnalysableNode;
class AnalysisNode;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// A new analysis below an analysable node.
class CreateAnalysisCmd : public framework::CreateChildNodeCmd {
 public:
  explicit CreateAnalysisCmd(AnalysableNode& parent);
  CreateAnalysisCmd(const CreateAnalysisCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Analysis"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;
};

// A new rolling-shutter node below a complete analysis that has none, which builds the
// rolling-shutter rotations of the results from its tool set; undo gives the analysis back the
// results from before, exactly, and removes the node. A redo adds the same node again and
// rebuilds the rotations from the tool set it has.
class CreateRollingShutterCmd : public framework::CreateChildNodeCmd {
 public:
  explicit CreateRollingShutterCmd(AnalysisNode& parent);
  // The parent and analysis; no node, no results.
  CreateRollingShutterCmd(const CreateRollingShutterCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Rolling Shutter"
  QString name() const override;
  int doExecute() override;
  int doUndo() override;
  // A rolling-shutter node with the default tool set (8 slices, rate 1.0).
  framework::BaseNodePtr makeChild() override;

 private:
  AnalysisNode* mAnalysis;
  std::optional<core::clip::AnalysisResults> mResults;
};

// Create Exposure Balanced Clip: a new conditioned-clip node below the analysis, made from the
// analysable node's clip, the analysis results and the command's conditioner, which the node and
// the command then share. Each clone conditions with its own copy of the conditioner; a command
// without one never runs, nor does one whose conditioner needs results while the analysis is
// busy or incomplete.
class CreateConditionedClipCmd : public framework::CreateChildNodeCmd {
 public:
  // The parent is the analysis node.
  CreateConditionedClipCmd(AnalysableNode& analysable, AnalysisNode& analysis);
  // A copy of the conditioner made with its own clone (none when the source has none).
  CreateConditionedClipCmd(const CreateConditionedClipCmd& other);

  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Create Exposure Balanced Clip"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;

  // Shared, not copied.
  void setConditioner(std::shared_ptr<core::clip::FrameConditioner> conditioner) {
    mConditioner = std::move(conditioner);
  }
  AnalysableNode& getAnalysable() const { return *mAnalysable; }
  const std::shared_ptr<core::clip::FrameConditioner>& getConditioner() const {
    return mConditioner;
  }

 private:
  AnalysableNode* mAnalysable;
  AnalysisNode* mAnalysis;
  std::shared_ptr<core::clip::FrameConditioner> mConditioner;
};

}  // namespace marquelle::app::models::commands
