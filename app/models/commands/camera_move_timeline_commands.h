#pragma once

// The commands that edit the timeline of a virtual camera move: Extend Camera Move... (frames
// before the first control frame, after the last, or inside the span that ends at a control
// frame), Add / Remove Control Frame (at the current frame of the frame selection) and Smooth
// Camera Move (every second inner control frame goes). Undoable; each keeps what its undo needs
// from its first run. Requests the move cannot carry out (an index past its control frames, a
// frame past its end) are refused before they run. GUI thread only; the node belongs to its tree.

#include <QString>
#include <memory>

#include "app/framework/command.h"
#include "app/models/commands/camera_move_commands.h"

namespace marquelle::app::models {
struct ControlFrameRemovalReverser;
struct ControlFramesRemovalReverser;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// "Extend Camera Move..."
class ExtendCameraMove : public CameraMoveCommand<framework::Command> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  ExtendCameraMove(const ExtendCameraMove&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  // Executable, an index from 0 to the control-frame count and a count above 0.
  bool canExecute() override;
  bool canUndo() override;
  // Throws "Extend Camera Move: no control frame <i>" for an index past the control frames.
  int doExecute() override;
  int doUndo() override;

  // Index 0: before the first control frame; another index: inside the span ending there.
  void setLength(int controlFrameIndex, int frameCount);
  // After the last control frame.
  void setExtraFrames(int frameCount);

 private:
  enum class Applied { Nothing, Start, End, Inside };

  int mControlFrameIndex = -1;
  int mFrameCount = 0;
  Applied mApplied = Applied::Nothing;
};

// "Add Control Frame", or "Remove Control Frame" while the current frame of the frame selection
// is a control frame of the move; after its first run, the text of what it did.
class CameraControlFrame : public CameraMoveCommand<framework::Command> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  // The same node, state and frame; no record, no name.
  CameraControlFrame(const CameraControlFrame& other);
  framework::CommandPtr clone() const override;
  QString name() const override;
  // Executable, the move has 2 frames or more and the frame (the one fixed by the first run, else
  // the current one) lies inside the move.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  // The row of the frame selection's clip at its player, or -1 when a link is missing.
  static int currentFrame();

 private:
  // Adds or removes the control frame at mFrame, or restores the kept record.
  void toggle();

  int mFrame = -1;
  std::shared_ptr<ControlFrameRemovalReverser> mReverser;
  QString mName;
};

// "Smooth Camera Move"
class SmoothCamera : public CameraMoveCommand<framework::Command> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  // The same node and state; no record.
  SmoothCamera(const SmoothCamera& other);
  framework::CommandPtr clone() const override;
  QString name() const override;
  // Executable and more than 2 control frames.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

 private:
  std::shared_ptr<ControlFramesRemovalReverser> mReverser;
};

}  // namespace marquelle::app::models::commands
