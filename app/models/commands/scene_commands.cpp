#include "app/models/commands/scene_commands.h"

#include "app/models/scene_node.h"

namespace marquelle::app::models::commands {

SceneChildCommand::SceneChildCommand(SceneNode& scene) : PrototypeOnly(scene) {}

SceneChildCommand::SceneChildCommand(const SceneChildCommand& other) : PrototypeOnly(other) {}

framework::BaseNodePtr SceneChildCommand::makeChild() { return nullptr; }

framework::CommandPtr CreateCameraMove::clone() const {
  return std::make_shared<CreateCameraMove>(*this);
}

QString CreateCameraMove::name() const { return QObject::tr("Create Camera Move"); }

framework::CommandPtr CreateCameraMoveFromSource::clone() const {
  return std::make_shared<CreateCameraMoveFromSource>(*this);
}

QString CreateCameraMoveFromSource::name() const {
  return QObject::tr("Create Camera Move from Original");
}

framework::CommandPtr FocalSortOnSet::clone() const {
  return std::make_shared<FocalSortOnSet>(*this);
}

QString FocalSortOnSet::name() const { return QObject::tr("Order Frames by Focal Length"); }

framework::BaseSubject* FocalSortOnSet::subject() const { return mScene; }

}  // namespace marquelle::app::models::commands
