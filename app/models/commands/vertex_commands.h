#pragma once

// The vertex commands of a stream: Insert Vertex (in the middle of each marked edge) and Remove
// Vertex (each marked vertex), in every control frame at once. They learn which vertices are
// marked through a getter that the stream editor supplies to the stream, which hands it to its
// prototypes; every clone carries it. Each command fixes its shapes and vertices at its first
// run, so a redo edits the same ones whatever the editor marks by then. Undoable. GUI thread
// only; the stream belongs to its tree.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/models/commands/shape_commands.h"

namespace marquelle::app::models {
struct VertexRemovalReverser;
}

namespace marquelle::app::models::commands {

// Puts into the vector the indexes of the marked vertices of the shape (empty when none).
using VertexGetter = std::function<void(int shape, std::vector<int>& vertices)>;

// A stream command that asks the getter which vertices it acts on.
class VertexCommand : public ShapeEditCommand {
 public:
  using ShapeEditCommand::ShapeEditCommand;
  void setVertexGetter(const VertexGetter& getter) { mVertexGetter = getter; }
  const VertexGetter& getVertexGetter() const { return mVertexGetter; }

 protected:
  VertexCommand(const VertexCommand& other)
      : ShapeEditCommand(other), mVertexGetter(other.mVertexGetter) {}
  // The marked vertices of the shape, with the vertices the shape has.
  std::vector<int> markedVertices(int shape) const;

 private:
  VertexGetter mVertexGetter;
};

// "Insert Vertex": for every polygon with two neighbouring vertices marked.
class AddVertexCmd : public VertexCommand {
 public:
  using VertexCommand::VertexCommand;
  // The same stream, state and getter; nothing worked out.
  AddVertexCmd(const AddVertexCmd& other) : VertexCommand(other) {}
  framework::CommandPtr clone() const override;
  QString name() const override;
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  // Shape index to the index the new vertex takes, from the getter now.
  std::map<int, int> findInsertions() const;

 private:
  std::map<int, int> mInsertions;
};

// "Remove Vertex": for every polygon of more than three vertices with one vertex marked.
class RemoveVertexCmd : public VertexCommand {
 public:
  using VertexCommand::VertexCommand;
  // The same stream, state and getter; nothing worked out.
  RemoveVertexCmd(const RemoveVertexCmd& other) : VertexCommand(other) {}
  framework::CommandPtr clone() const override;
  QString name() const override;
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  // Shape index to the vertex to remove, from the getter now.
  std::map<int, int> findRemovals() const;

 private:
  std::map<int, int> mRemovals;
  std::vector<std::shared_ptr<VertexRemovalReverser>> mRecords;
};

}  // namespace marquelle::app::models::commands
