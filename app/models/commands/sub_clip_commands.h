#pragma once

// The commands that turn the frames selected in the frame selector into an edit: Create Clip
// (a new clip node of the selected frames under the node) and Drop Frames (the selected frames
// leave the node's clip). Undoable; prototypes so far (prototype_only.h). GUI thread only.

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class BaseMovieNode;
}

namespace marquelle::app::models::commands {

class CreateSubClipCmd : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  explicit CreateSubClipCmd(framework::BaseNode& parent);
  CreateSubClipCmd(const CreateSubClipCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Clip"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;
};

class DropFramesCmd : public PrototypeOnly<framework::Command> {
 public:
  explicit DropFramesCmd(BaseMovieNode& node) : mNode(&node) {}
  DropFramesCmd(const DropFramesCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Drop Frames"
  QString name() const override;
  // The node.
  framework::BaseSubject* subject() const override;

 private:
  BaseMovieNode* mNode;
};

}  // namespace marquelle::app::models::commands
