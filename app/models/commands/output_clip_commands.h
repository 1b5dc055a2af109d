#pragma once

// The commands that make the output-clip nodes and change their properties, one class per node
// kind (OutputClipNode, BackgroundClipNode, ForegroundClipNode):
// - CreateOutputClipCmd<Kind>, "Create <the kind's type name>": a new node of the kind under the
//   command's node (a camera move for output and background clips, a background clip for
//   foreground clips), by the creation protocol of CreateChildNodeCmd; whether the parent takes
//   it is the parent's canAttach.
// - SetOutputClipPropertiesCmd<Kind>, "<node name> Properties...": the properties dialog hands it
//   the edited record; execute, undo and redo exchange the held record with the node's.
// Templates: the node kinds register them in their constructors. GUI thread only.

#include <memory>

#include <QObject>
#include <QString>

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/output/output_clip_properties.h"

namespace marquelle::app::models {
class RenderableNode;
}

namespace marquelle::app::models::commands {

// After the node took a record: a node whose clip was prepared before keeps that clip over the
// old directory and pattern, so a change of either fits the new pattern to the node's move and
// opens the clip again over the images there (none yet: no clip, and the node renders them).
// Otherwise its views, its completeness and its foreground permission would still be the old
// location's, and a whole render would be refused there as complete.
void followOutputLocation(RenderableNode& node, const OutputClipProperties& previous,
                          bool wasPrepared);

template <class Kind>
class CreateOutputClipCmd : public framework::CreateChildNodeCmd {
 public:
  // Learns the kind's type name from a node made for that alone, so that the menu text, asked at
  // every menu refresh, costs nothing.
  explicit CreateOutputClipCmd(framework::BaseNode& parent)
      : CreateChildNodeCmd(parent), mTypeName(std::make_shared<Kind>()->typeName()) {}
  // No child and no selection; the type name is copied, no node is made.
  CreateOutputClipCmd(const CreateOutputClipCmd& other)
      : CreateChildNodeCmd(other), mTypeName(other.mTypeName) {}

  framework::CommandPtr clone() const override {
    return std::make_shared<CreateOutputClipCmd>(*this);
  }
  QString name() const override { return QObject::tr("Create %1").arg(mTypeName); }
  framework::BaseNodePtr makeChild() override { return std::make_shared<Kind>(); }

 private:
  QString mTypeName;
};

// Made for a node: holds a copy of its record and no change. An edited record is kept, and
// counts as a change (recorded, announced, undoable), only when it differs by the record's
// operator!=; an accepted dialog without a change still runs but leaves the histories alone.
// Refused, with its undo, while the node is busy: a render (never recorded itself) would
// otherwise have its directory or file names changed under it by an undo. Refused too for a
// file name pattern a render cannot name its files by (a conversion other than one number, a
// directory part).
template <class Kind>
class SetOutputClipPropertiesCmd : public framework::Command {
 public:
  using Properties = typename Kind::Properties;

  explicit SetOutputClipPropertiesCmd(Kind& node)
      : mNode(&node), mProperties(node.getProperties()) {}
  // The node's record as it is now, not the one the original holds; the change flag is copied.
  SetOutputClipPropertiesCmd(const SetOutputClipPropertiesCmd& other)
      : Command(other), mNode(other.mNode), mProperties(other.mNode->getProperties()),
        mChanged(other.mChanged) {}

  bool canExecute() override {
    return isExecutable() && !mNode->isBusy() &&
           isRenderableImageFileSpec(mProperties.mImageFileSpec);
  }
  bool canUndo() override { return isExecuted() && !mNode->isBusy(); }
  framework::CommandPtr clone() const override {
    return std::make_shared<SetOutputClipPropertiesCmd>(*this);
  }
  bool isUndoable() const override { return mChanged; }
  QString name() const override {
    return QObject::tr("%1 Properties...").arg(mNode->getPlainName());
  }
  framework::BaseSubject* subject() const override { return mNode; }
  int doExecute() override {
    exchange();
    return Executed;
  }
  int doUndo() override {
    exchange();
    return Undone;
  }

  const Properties& getProperties() const { return mProperties; }
  // The flag tells of this call only: whether the record differs from the held one, which it
  // then replaces.
  void setProperties(const Properties& properties) {
    mChanged = properties != mProperties;
    if (mChanged) mProperties = properties;
  }
  bool isChanged() const { return mChanged; }

 private:
  // The node takes the held record (and prepares its clip when it has none yet); the command
  // keeps the node's previous one.
  void exchange() {
    Properties previous = mNode->getProperties();
    const bool wasPrepared = mNode->getCameraMoveNodeCopy() != nullptr;
    mNode->setProperties(mProperties);
    followOutputLocation(*mNode, previous, wasPrepared);
    mProperties = std::move(previous);
  }

  Kind* mNode;
  Properties mProperties;
  bool mChanged = false;
};

}  // namespace marquelle::app::models::commands
