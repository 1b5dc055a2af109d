#include "app/models/commands/sub_clip_commands.h"

#include "app/models/base_movie_node.h"

namespace marquelle::app::models::commands {

CreateSubClipCmd::CreateSubClipCmd(framework::BaseNode& parent) : PrototypeOnly(parent) {}

CreateSubClipCmd::CreateSubClipCmd(const CreateSubClipCmd& other) : PrototypeOnly(other) {}

framework::CommandPtr CreateSubClipCmd::clone() const {
  return std::make_shared<CreateSubClipCmd>(*this);
}

QString CreateSubClipCmd::name() const { return QObject::tr("Create Clip"); }

framework::BaseNodePtr CreateSubClipCmd::makeChild() { return nullptr; }

framework::CommandPtr DropFramesCmd::clone() const {
  return std::make_shared<DropFramesCmd>(*this);
}

QString DropFramesCmd::name() const { return QObject::tr("Drop Frames"); }

framework::BaseSubject* DropFramesCmd::subject() const { return mNode; }

}  // namespace marquelle::app::models::commands
