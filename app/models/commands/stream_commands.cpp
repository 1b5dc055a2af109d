#include "app/models/commands/stream_commands.h"

#include "app/models/stream_node.h"
#include "app/models/streams_node.h"

namespace marquelle::app::models::commands {

StreamCommand::StreamCommand(StreamNode& stream) : mStream(&stream) {}

framework::BaseSubject* StreamCommand::subject() const { return mStream; }

CreateStreamCmd::CreateStreamCmd(StreamsNode& group) : PrototypeOnly(group) {}

CreateStreamCmd::CreateStreamCmd(const CreateStreamCmd& other) : PrototypeOnly(other) {}

framework::CommandPtr CreateStreamCmd::clone() const {
  return std::make_shared<CreateStreamCmd>(*this);
}

QString CreateStreamCmd::name() const { return QObject::tr("Create Stream"); }

framework::BaseNodePtr CreateStreamCmd::makeChild() { return nullptr; }

CreateControlFrameCmd::CreateControlFrameCmd(StreamNode& stream) : PrototypeOnly(stream) {}

CreateControlFrameCmd::CreateControlFrameCmd(const CreateControlFrameCmd& other)
    : PrototypeOnly(other) {}

framework::CommandPtr CreateControlFrameCmd::clone() const {
  return std::make_shared<CreateControlFrameCmd>(*this);
}

QString CreateControlFrameCmd::name() const { return QObject::tr("Create Control Frame"); }

framework::BaseNodePtr CreateControlFrameCmd::makeChild() { return nullptr; }

framework::CommandPtr ConfigureStreamCmd::clone() const {
  return std::make_shared<ConfigureStreamCmd>(*this);
}

QString ConfigureStreamCmd::name() const {
  return QObject::tr("%1 Properties...").arg(getStream().name());
}

}  // namespace marquelle::app::models::commands
