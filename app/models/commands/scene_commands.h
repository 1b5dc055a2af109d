#pragma once

// The commands of a scene: a new camera move (its parameters from a dialog or the scene's clip),
// the "Original Camera Move" again from the scene's analysed clip, ordering the background frames
// by focal length, and the avoidance and inclusion stream groups. Prototypes so far
// (prototype_only.h). GUI thread only.

#include <QObject>
#include <QString>

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"
#include "app/models/streams_node.h"

namespace marquelle::app::models {
class SceneNode;
}

namespace marquelle::app::models::commands {

// A new child of the scene.
class SceneChildCommand : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  explicit SceneChildCommand(SceneNode& scene);
  SceneChildCommand(const SceneChildCommand& other);
  framework::BaseNodePtr makeChild() override;
};

class CreateCameraMove : public SceneChildCommand {
 public:
  using SceneChildCommand::SceneChildCommand;
  CreateCameraMove(const CreateCameraMove&) = default;
  framework::CommandPtr clone() const override;
  // "Create Camera Move"
  QString name() const override;
};

class CreateCameraMoveFromSource : public SceneChildCommand {
 public:
  using SceneChildCommand::SceneChildCommand;
  CreateCameraMoveFromSource(const CreateCameraMoveFromSource&) = default;
  framework::CommandPtr clone() const override;
  // "Create Camera Move from Original"
  QString name() const override;
};

// "Create <kind> Stream": a new stream group of the kind in the scene.
template <int StreamType>
class CreateStreamsCmd : public SceneChildCommand {
 public:
  using SceneChildCommand::SceneChildCommand;
  CreateStreamsCmd(const CreateStreamsCmd&) = default;
  framework::CommandPtr clone() const override { return std::make_shared<CreateStreamsCmd>(*this); }
  QString name() const override {
    switch (StreamType) {
      case StreamsNode::Avoidance:
        return QObject::tr("Create %1").arg(QObject::tr("Avoidance Stream"));
      case StreamsNode::Inclusion:
        return QObject::tr("Create %1").arg(QObject::tr("Background Inclusion Stream"));
      default:
        return QObject::tr("Create %1").arg(QObject::tr("Action Stream"));
    }
  }
  framework::BaseNodePtr makeChild() override { return std::make_shared<StreamsNode>(StreamType); }
};

// "Order Frames by Focal Length": the scene's background frames.
class FocalSortOnSet : public PrototypeOnly<framework::Command> {
 public:
  explicit FocalSortOnSet(SceneNode& scene) : mScene(&scene) {}
  FocalSortOnSet(const FocalSortOnSet&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  framework::BaseSubject* subject() const override;

 private:
  SceneNode* mScene;
};

}  // namespace marquelle::app::models::commands
