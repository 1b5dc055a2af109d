#pragma once

// Edit Shape: moves vertices of one shape (a stream shape of one control frame, or a movie
// node's margins rectangle); the prototype every shape carries once its commands are made.
// Undoable: every run first reads the old positions of all the vertices it moves, then moves
// them in ascending vertex order (a rectangle's corner before its size). GUI thread only; the
// shape belongs to its owner.

#include <map>

#include "app/framework/command.h"
#include "core/geometry/point2.h"

namespace marquelle::app::models {
class ShapeSubject;
}

namespace marquelle::app::models::commands {

class EditShapeCmd : public framework::Command {
 public:
  using Positions = std::map<int, core::geometry::Point2<int>>;

  explicit EditShapeCmd(ShapeSubject& shape);
  EditShapeCmd(const EditShapeCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Edit Shape"
  QString name() const override;
  // The shape.
  framework::BaseSubject* subject() const override;
  // Executable and every vertex index inside the shape.
  bool canExecute() override;
  bool canUndo() override;
  // Throws "Edit Shape: the shape has no vertex <i>", before any vertex moves, for an index
  // outside the shape.
  int doExecute() override;
  int doUndo() override;

  void setVertices(const Positions& positions) { mNewPositions = positions; }
  void setVertex(int index, const core::geometry::Point2<int>& position) {
    mNewPositions = Positions{{index, position}};
  }

 private:
  bool inShape(const Positions& positions) const;
  void place(const Positions& positions);

  ShapeSubject* mShape;
  Positions mNewPositions;
  Positions mOldPositions;
};

}  // namespace marquelle::app::models::commands
