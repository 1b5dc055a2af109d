#pragma once

// The commands of a camera move node: turning a frame, adding or removing a control frame,
// smoothing, the focal length, the frame size, extending the move, copying and pasting a frame's
// geometry, and creating the output and background clips rendered through the move (cueing the
// action is cue_action.h's). Prototypes so far (prototype_only.h): they name themselves and clone; the node's edit
// operations they will call stand (CameraMoveNode). GUI thread only.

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
class CameraMoveCommand : public PrototypeOnly<Base> {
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

// Declares a camera move command class with its menu text.
#define MARQUELLE_CAMERA_MOVE_COMMAND(Name, Base) \
  class Name : public CameraMoveCommand<Base> {   \
   public:                                        \
    using CameraMoveCommand::CameraMoveCommand;   \
    Name(const Name&) = default;                  \
    framework::CommandPtr clone() const override; \
    QString name() const override;                \
  };

// "Rotate frame"
MARQUELLE_CAMERA_MOVE_COMMAND(RotateVirtualFrameCmd, framework::Command)
// "Smooth Camera Move"
MARQUELLE_CAMERA_MOVE_COMMAND(SmoothCamera, framework::Command)
// "Set focal length"
MARQUELLE_CAMERA_MOVE_COMMAND(SetFocalLengthCmd, framework::Command)
// "Camera Move Properties..."
MARQUELLE_CAMERA_MOVE_COMMAND(SetFrameSizeCmd, framework::Command)
// "Extend Camera Move..."
MARQUELLE_CAMERA_MOVE_COMMAND(ExtendCameraMove, framework::Command)
// "Copy Frame Geometry"; not undoable.
MARQUELLE_CAMERA_MOVE_COMMAND(CopyFrameGeometryCmd, framework::UiCommand)
// "Paste Frame Geometry"
MARQUELLE_CAMERA_MOVE_COMMAND(PasteFrameGeometryCmd, framework::Command)

#undef MARQUELLE_CAMERA_MOVE_COMMAND

// "Add Control Frame", or "Remove Control Frame" while the current frame of the frame selection
// is a control frame of the move.
class CameraControlFrame : public CameraMoveCommand<framework::Command> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  CameraControlFrame(const CameraControlFrame&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  // The row of the frame selection's clip at its player, or -1 when a link is missing.
  static int currentFrame();
};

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
