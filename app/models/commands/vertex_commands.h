#pragma once

// The vertex commands of a stream: Insert Vertex (in the middle of each marked edge) and Remove
// Vertex (each marked vertex), in every control frame at once. They learn which vertices are
// marked through a getter that the stream editor supplies to the stream, which hands it to its
// prototypes; every clone carries it. Undoable; prototypes so far (prototype_only.h). GUI thread
// only.

#include <functional>
#include <vector>

#include "app/models/commands/stream_commands.h"

namespace marquelle::app::models::commands {

// Puts into the vector the indexes of the marked vertices of the shape (empty when none).
using VertexGetter = std::function<void(int shape, std::vector<int>& vertices)>;

// A stream command that asks the getter which vertices it acts on.
class VertexCommand : public StreamCommand {
 public:
  using StreamCommand::StreamCommand;
  void setVertexGetter(const VertexGetter& getter) { mVertexGetter = getter; }
  const VertexGetter& getVertexGetter() const { return mVertexGetter; }

 protected:
  VertexCommand(const VertexCommand&) = default;

 private:
  VertexGetter mVertexGetter;
};

class AddVertexCmd : public VertexCommand {
 public:
  using VertexCommand::VertexCommand;
  AddVertexCmd(const AddVertexCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Insert Vertex"
  QString name() const override;
};

class RemoveVertexCmd : public VertexCommand {
 public:
  using VertexCommand::VertexCommand;
  RemoveVertexCmd(const RemoveVertexCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Remove Vertex"
  QString name() const override;
};

}  // namespace marquelle::app::models::commands
