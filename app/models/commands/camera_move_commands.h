#pragma once

// The commands of a camera move node: turning a frame, adding or removing a control frame,
// smoothing, the focal length, the frame size, extending the move, copying and pasting a frame's
// geometry, and creating the output and background clips rendered through the move (cueing the
// action is cue_action.h's). The frame-geometry commands live in camera_move_frame_commands.h,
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

// "Create <the kind's type name>": a new node of the kind under the camera move.
template <class Kind>
class CreateOutputClipCmd : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  explicit CreateOutputClipCmd(framework::BaseNode& parent) : PrototypeOnly(parent) {}
  CreateOutputClipCmd(const CreateOutputClipCmd& other) : PrototypeOnly(other) {}
  framework::CommandPtr clone() const override {
    return std::make_shared<CreateOutputClipCmd>(*this);
  }
  QString name() const override { return QObject::tr("Create %1").arg(Kind().typeName()); }
  framework::BaseNodePtr makeChild() override { return std::make_shared<Kind>(); }
};

}  // namespace marquelle::app::models::commands
