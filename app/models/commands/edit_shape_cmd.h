#pragma once

// Edit Shape: moves vertices of one shape (a stream shape of one control frame, or a movie
// node's margins rectangle); the prototype every shape carries once its commands are made.
// Undoable; a prototype so far (prototype_only.h). GUI thread only.

#include "app/framework/command.h"
#include "app/models/commands/prototype_only.h"

namespace marquelle::app::models {
class ShapeSubject;
}

namespace marquelle::app::models::commands {

class EditShapeCmd : public PrototypeOnly<framework::Command> {
 public:
  explicit EditShapeCmd(ShapeSubject& shape);
  EditShapeCmd(const EditShapeCmd&) = default;
  framework::CommandPtr clone() const override;
  // "Edit Shape"
  QString name() const override;
  // The shape.
  framework::BaseSubject* subject() const override;

 private:
  ShapeSubject* mShape;
};

}  // namespace marquelle::app::models::commands
