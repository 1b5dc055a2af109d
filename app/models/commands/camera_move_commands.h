#pragma once

// The commands of a camera move node: turning a frame, adding or removing a control frame,
// smoothing, the focal length, the frame size, extending the move, copying and pasting a frame's
// geometry (creating the output and background clips rendered through the move is
// output_clip_commands.h's, cueing the action cue_action.h's). The frame-geometry commands live in camera_move_frame_commands.h,
// the timeline commands in camera_move_timeline_commands.h, the clipboard commands in
// clipboard_commands.h; those declared here with the PrototypeOnly layer are prototypes so far
// (prototype_only.h): they name themselves and clone. GUI thread only.

#include <QString>

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/framework/ui_command.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class CameraMoveNode;
}

namespace marquelle::app::models::commands {

// A command on one camera move, its subject.
template <class Base>
class CameraMoveCommand : public Base {
 public:
  explicit CameraMoveCommand(CameraMoveNode& node) : mNode(&node) {}
  framework::BaseSubject* subject() const override;
  CameraMoveNode& getCameraMove() const { return *mNode; }

 protected:
  CameraMoveCommand(const CameraMoveCommand&) = default;

 private:
  CameraMoveNode* mNode;
};

extern template class CameraMoveCommand<framework::Command>;
extern template class CameraMoveCommand<framework::UiCommand>;

}  // namespace marquelle::app::models::commands
