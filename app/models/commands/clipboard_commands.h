#pragma once

// The commands that move camera data through the system clipboard (clipboard_records.h): Copy
// Frame Geometry and Paste Frame Geometry (a virtual camera's focal length and rotation at one
// frame, from a move onto a control frame), Copy Geometry and Paste Geometry (the measured
// rotations of an analysed clip) and Copy Input Clip (an analysed clip as a render input, for
// other programs). The first two copies are never undone; the pastes and Copy Input Clip are
// undone by exchange.
//
// The pastes refuse, in canExecute, any clipboard text that is not their record, whatever
// program put it there, and a paste that finds the clipboard changed when it runs throws with a
// message instead of failing silently. Paste Geometry and its undo also wait while the analysis
// is busy: the analysis's end would overwrite the pasted rotations, and an undo would drop what
// it stored. GUI thread only; the nodes belong to their trees.

#include <QString>
#include <memory>
#include <optional>

#include "app/framework/command.h"
#include "app/framework/edit_node_command.h"
#include "app/framework/ui_command.h"
#include "app/models/commands/camera_move_commands.h"
#include "app/models/commands/clipboard_records.h"

namespace marquelle::app::models {
class AnalysisNodeImpl;
}

namespace marquelle::app::models::commands {

// "Copy Frame Geometry": the move's interpolated focal length and rotation at the current frame
// of its own clip.
class CopyFrameGeometryCmd : public CameraMoveCommand<framework::UiCommand> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  CopyFrameGeometryCmd(const CopyFrameGeometryCmd&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  // Executable, a clipboard, and the current frame lies inside the move.
  bool canExecute() override;
  int doExecute() override;
};

// "Paste Frame Geometry": onto the control frame at the current frame of the frame selection.
// The first run fixes the control frame and the values; a redo puts the same values back,
// whatever the clipboard holds by then.
class PasteFrameGeometryCmd : public CameraMoveCommand<framework::Command> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  // The same node, state and control frame; no values.
  PasteFrameGeometryCmd(const PasteFrameGeometryCmd& other);
  framework::CommandPtr clone() const override;
  QString name() const override;
  // First run: executable, the current frame is a control frame and the clipboard holds a frame
  // geometry. A redo: executable and the control frame still exists.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

 private:
  void exchange();

  int mControlFrameIndex = -1;
  std::optional<FrameGeometry> mFrameGeometry;
};

// "Copy Geometry", or "Copy Selected Geometry" while frames of the node's clip are selected: the
// measured rotation into every frame but the first. Not undoable.
class CopyGeometryCmd : public framework::Command {
 public:
  explicit CopyGeometryCmd(AnalysisNodeImpl& node);
  // The same node; Ready; no text.
  framework::CommandPtr clone() const override;
  QString name() const override;
  framework::BaseSubject* subject() const override;
  bool isUndoable() const override;
  // Results and a clip model.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  // Puts the text from before the copy back.
  int doUndo() override;

 private:
  CopyGeometryCmd(const CopyGeometryCmd& other);

  AnalysisNodeImpl* mNode;
  QString mClipboardText;
};

// "Paste Geometry": the clipboard's rotations replace the analysis's rotations of the same frame
// pairs. Every run reads the clipboard anew, a redo too.
class PasteGeometryCmd : public framework::Command {
 public:
  explicit PasteGeometryCmd(AnalysisNodeImpl& node);
  // The same node; Ready; no undo record.
  framework::CommandPtr clone() const override;
  QString name() const override;
  framework::BaseSubject* subject() const override;
  // A rotation list on the clipboard whose every pair the analysis has, and the node not busy.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

 private:
  PasteGeometryCmd(const PasteGeometryCmd& other);

  AnalysisNodeImpl* mNode;
  std::unique_ptr<RotationList> mOldRotations;
};

// "Copy Input Clip": the analysed frames of the node's clip as a render input (the clip's movie,
// the analysis's camera move, the frames and, per frame, the union of the action streams'
// shapes there). Undo puts back the clipboard text it replaced; redo puts the input clip back
// without building it again.
class CopyInputClipCmd : public framework::EditNodeCommand, public framework::Command {
 public:
  explicit CopyInputClipCmd(AnalysisNodeImpl& node);
  // The same node and state; no text.
  framework::CommandPtr clone() const override;
  QString name() const override;
  framework::BaseSubject* subject() const override;
  // Executable, a clipboard, and analysis results over a clip with a movie: a clip without
  // results has no camera move to copy.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

 private:
  CopyInputClipCmd(const CopyInputClipCmd& other);
  void exchange();

  AnalysisNodeImpl* mNode;
  QString mClipboardText;
  bool mCopied = false;
};

}  // namespace marquelle::app::models::commands
