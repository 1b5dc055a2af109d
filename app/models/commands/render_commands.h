#pragma once

// The commands of an output-clip node: Render Clip (every frame without its file), Render
// Selected Frames (the frames selected in the frame selector, replacing their files); its
// properties command is output_clip_commands.h's. The render commands are long, cancellable and
// not undoable: the node renders on its workers and reports through renderingProgressed, which
// each command (a prototype too) hears; a command acts on the reports only while it runs
// (WorkerCommand), and its percentage is the node's progress fraction, since the report knows
// only its own frame. GUI thread only.

#include <QObject>
#include <QString>

#include "app/framework/command.h"
#include "app/models/commands/prototype_only.h"
#include "app/models/commands/worker_command.h"
#include "app/models/nodes/renderable_node.h"

namespace marquelle::app::models::commands {

// "Render Clip": a whole render of the node, the frames without a file.
class RenderCommand : public WorkerCommand {
 public:
  // Throws "failed to connect render command progress" when the node's reports cannot reach it.
  explicit RenderCommand(RenderableNode& node);
  RenderCommand(const RenderCommand& other);
  framework::CommandPtr clone() const override;

  bool canExecute() override;
  // The node's renderRefusal for the frames.
  QString refusal() override;
  bool isCancellable() override;
  QString name() const override;
  QString progressText() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doCancel() override;

  RenderableNode& getNode() const { return *mNode; }
  // One report of the node's render.
  void handleProgressed(const RenderProgress& progress);

 protected:
  // The frames to render: none given, so all.
  virtual OptionalFrames frames() const;

 private:
  void connectNode();

  RenderableNode* mNode;
};

// "Render Selected Frames": the frames selected over the node's clip, taken afresh each time
// they are asked for (none when the selection lies over another clip).
class RenderSelectedFramesCmd : public RenderCommand {
 public:
  using RenderCommand::RenderCommand;
  framework::CommandPtr clone() const override;
  QString name() const override;
  QString progressText() const override;

 protected:
  OptionalFrames frames() const override;
};

}  // namespace marquelle::app::models::commands
