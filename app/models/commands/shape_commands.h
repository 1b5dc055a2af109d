#pragma once

// The shape commands of a stream: Create Rectangle, Create Polygon, Convert Rectangle to Polygon
// and Delete Shape act on every control frame of the stream at once (the stream's shape layout
// stays the same in all of them). Undoable; prototypes so far (prototype_only.h). GUI thread
// only.

#include "app/framework/node_command.h"
#include "app/models/commands/prototype_only.h"
#include "app/models/commands/stream_commands.h"

namespace marquelle::app::models::commands {

class CreateRectangleCmd : public StreamCommand {
 public:
  using StreamCommand::StreamCommand;
  CreateRectangleCmd(const CreateRectangleCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Create Rectangle"
  QString name() const override;
};

class CreatePolygonCmd : public StreamCommand {
 public:
  using StreamCommand::StreamCommand;
  CreatePolygonCmd(const CreatePolygonCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Create Polygon"
  QString name() const override;
};

class ConvertRectangleToQuad : public StreamCommand {
 public:
  using StreamCommand::StreamCommand;
  ConvertRectangleToQuad(const ConvertRectangleToQuad&) = default;
  framework::CommandPtr clone() const override;
  // "Convert Rectangle to Polygon"
  QString name() const override;
};

// A node command: its subject is the stream.
class DeleteShapeCmd : public PrototypeOnly<framework::NodeCommand> {
 public:
  explicit DeleteShapeCmd(StreamNode& stream);
  DeleteShapeCmd(const DeleteShapeCmd& other);
  framework::CommandPtr clone() const override;
  // "Delete Shape"
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
