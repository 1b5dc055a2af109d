#pragma once

// The commands of streams and stream groups: Create Stream (a new stream in a group), Create
// Control Frame (a new control frame of a stream at the player's frame) and the stream's
// properties (its interpolation method). Undoable; prototypes so far (prototype_only.h). GUI
// thread only.

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class StreamNode;
class StreamsNode;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// A command on one stream, its subject.
class StreamCommand : public PrototypeOnly<framework::Command> {
 public:
  explicit StreamCommand(StreamNode& stream);
  framework::BaseSubject* subject() const override;
  StreamNode& getStream() const { return *mStream; }

 protected:
  StreamCommand(const StreamCommand&) = default;

 private:
  StreamNode* mStream;
};

class CreateStreamCmd : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  explicit CreateStreamCmd(StreamsNode& group);
  CreateStreamCmd(const CreateStreamCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Stream"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;
};

class CreateControlFrameCmd : public PrototypeOnly<framework::CreateChildNodeCmd> {
 public:
  explicit CreateControlFrameCmd(StreamNode& stream);
  CreateControlFrameCmd(const CreateControlFrameCmd& other);
  framework::CommandPtr clone() const override;
  // "Create Control Frame"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;
};

class ConfigureStreamCmd : public StreamCommand {
 public:
  using StreamCommand::StreamCommand;
  ConfigureStreamCmd(const ConfigureStreamCmd&) = default;
  framework::CommandPtr clone() const override;
  // "<the stream's name> Properties..."
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
