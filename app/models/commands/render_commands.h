#pragma once

// The commands of an output-clip node: Render Clip (every frame without its file), Render
// Selected Frames (the frames selected in the frame selector, replacing their files) and the
// node's properties (SetOutputClipPropertiesCmd, one class per node kind). The render commands
// are long, cancellable and not undoable. Prototypes so far (prototype_only.h): they name
// themselves, clone and keep their node; the node operations they will call stand
// (RenderableNode::canRender, render, cancelRender, getProgressFraction, renderingProgressed).
// GUI thread only.

#include <QObject>
#include <QString>

#include "app/framework/command.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class RenderableNode;
}

namespace marquelle::app::models::commands {

// A command on one output-clip node, its subject.
class RenderNodeCommand : public PrototypeOnly<framework::Command> {
 public:
  explicit RenderNodeCommand(RenderableNode& node) : mNode(&node) {}
  bool isUndoable() const override { return false; }
  bool isCancellable() override { return true; }
  framework::BaseSubject* subject() const override;
  RenderableNode& getNode() const { return *mNode; }

 protected:
  RenderNodeCommand(const RenderNodeCommand&) = default;

 private:
  RenderableNode* mNode;
};

class RenderCommand : public RenderNodeCommand {
 public:
  using RenderNodeCommand::RenderNodeCommand;
  RenderCommand(const RenderCommand&) = default;
  framework::CommandPtr clone() const override;
  // "Render Clip"
  QString name() const override;
};

class RenderSelectedFramesCmd : public RenderNodeCommand {
 public:
  using RenderNodeCommand::RenderNodeCommand;
  RenderSelectedFramesCmd(const RenderSelectedFramesCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Render Selected Frames"
  QString name() const override;
};

// Made for a node: holds a copy of its record, unchanged. An edited record is kept, and counts
// as a change, only when it differs by the record's operator!= (a spec that is no pattern
// differs even from itself, so re-applying it is a change).
template <class Kind>
class SetOutputClipPropertiesCmd : public PrototypeOnly<framework::Command> {
 public:
  using Properties = typename Kind::Properties;

  explicit SetOutputClipPropertiesCmd(Kind& node) : mNode(&node), mProperties(node.getProperties()) {}
  SetOutputClipPropertiesCmd(const SetOutputClipPropertiesCmd&) = default;
  framework::CommandPtr clone() const override {
    return std::make_shared<SetOutputClipPropertiesCmd>(*this);
  }
  // "<node name> Properties..."
  QString name() const override { return QObject::tr("%1 Properties...").arg(mNode->name()); }
  framework::BaseSubject* subject() const override { return mNode; }

  const Properties& getProperties() const { return mProperties; }
  void setProperties(const Properties& properties) {
    if (properties != mProperties) {
      mProperties = properties;
      mChanged = true;
    }
  }
  bool isChanged() const { return mChanged; }

 private:
  Kind* mNode;
  Properties mProperties;
  bool mChanged = false;
};

}  // namespace marquelle::app::models::commands
