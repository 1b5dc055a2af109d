#pragma once

// The commands that turn the frames selected in the frame selector into an edit: Create Clip
// (a new clip node of the selected frames under the node) and Drop Frames (the selected frames
// leave the node's clip). Undoable: Create Clip keeps the node it made, so a redo attaches the
// same node; Drop Frames works out its frames once, so a redo drops the same frames whatever is
// selected by then. Drop Frames never empties a clip. GUI thread only.

#include <memory>

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {
class BaseMovieNode;
class VideoClip;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

class CreateSubClipCmd : public framework::CreateChildNodeCmd {
 public:
  explicit CreateSubClipCmd(framework::BaseNode& parent);
  // The same parent and state; no child.
  CreateSubClipCmd(const CreateSubClipCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Clip"
  QString name() const override;
  // A redo; else frames of the parent's clip selected, and the base's test.
  bool canExecute() override;
  // No frames of the parent's clip selected.
  QString refusal() override;
  // A Video Clip node over a sub clip of the selected rows. Throws std::logic_error
  // "createsubclipcmd makeChild already made" once the child exists, and "createsubclipcmd no
  // predecessor clip in selection" without a selection over a movie clip.
  framework::BaseNodePtr makeChild() override;

  // Whether the frame selection lies over a clip model (the given one, when given) and selects
  // a row.
  static bool hasSelectedFrames(VideoClipModel* clip);
  // A clip of the selected rows of the movie clip the selection lies over, or null.
  static std::unique_ptr<VideoClip> makeSubClip();
};

class DropFramesCmd : public framework::Command {
 public:
  explicit DropFramesCmd(BaseMovieNode& node) : mNode(&node) {}
  // A new command for the same node: nothing worked out.
  DropFramesCmd(const DropFramesCmd& other);
  framework::CommandPtr clone() const override;
  // "Drop Frames"
  QString name() const override;
  // The node.
  framework::BaseSubject* subject() const override;
  // A selection over the node's clip that leaves at least one frame (for a redo, the frames
  // worked out the first time), and no control frame of the clip on a frame it drops.
  bool canExecute() override;
  // The first of those that fails.
  QString refusal() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

 private:
  // The frames the selection would leave in the node's clip, false when it lies elsewhere or
  // selects nothing.
  bool remainingFrames(core::sequence::Sequence& old, core::sequence::Sequence& remaining) const;
  // Gives the clip the frames `to` and moves the clip's control frames with their frames;
  // throws, changing nothing, when a control frame stands on a frame `to` lacks.
  void changeFrames(const core::sequence::Sequence& from, const core::sequence::Sequence& to);

  BaseMovieNode* mNode;
  bool mComputed = false;
  core::sequence::Sequence mOldFrames;
  core::sequence::Sequence mRemainingFrames;
};

}  // namespace marquelle::app::models::commands
