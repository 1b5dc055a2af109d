/*
 * Matches shapes by exact class and vertex count, ignoring positions, and gives a shape its edit
 * command.
 */
#include "app/models/nodes/shape_subject.h"

#include <typeinfo>

#include "app/models/commands/edit_shape_cmd.h"

namespace marquelle::app::models {

ShapeSubject::ShapeSubject() = default;

ShapeSubject::~ShapeSubject() = default;

bool ShapeSubject::isSameShape(const ShapeSubject& other) const {
  return typeid(*this) == typeid(other) && getVertexCount() == other.getVertexCount();
}

void ShapeSubject::createCommands() {
  // The flag lets hasEditCommand answer without searching the prototypes.
  mEditCmd = true;
  addCommand(commands::EditShapeCmd(*this));
}

}  // namespace marquelle::app::models
