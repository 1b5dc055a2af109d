/*
 * Overwrites chosen vertices of a shape and puts them back on undo. Execution checks the indexes,
 * saves what the shape holds at those same indexes and then writes the new positions; undo writes
 * the saved ones through the same helper.
 */
#include "app/models/commands/edit_shape_cmd.h"

#include <string>

#include "app/models/nodes/shape_subject.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

EditShapeCmd::EditShapeCmd(ShapeSubject& shape) : mShape(&shape) {}

framework::CommandPtr EditShapeCmd::clone() const { return std::make_shared<EditShapeCmd>(*this); }
QString EditShapeCmd::name() const { return QObject::tr("Edit Shape"); }
framework::BaseSubject* EditShapeCmd::subject() const { return mShape; }

bool EditShapeCmd::inShape(const Positions& positions) const {
  const int count = mShape->getVertexCount();
  for (const auto& entry : positions) {
    // With four vertices, indexes 0 to 3 pass, while -1 and 4 fail.
    if (entry.first < 0 || entry.first >= count) return false;
  }
  return true;
}

bool EditShapeCmd::canExecute() { return isExecutable() && inShape(mNewPositions); }

bool EditShapeCmd::canUndo() { return isExecuted(); }

void EditShapeCmd::place(const Positions& positions) {
  for (const auto& [index, position] : positions) mShape->setVertex(index, position);
}

int EditShapeCmd::doExecute() {
  const int count = mShape->getVertexCount();
  for (const auto& entry : mNewPositions) {
    core::exception::throwUnless(
        entry.first >= 0 && entry.first < count,
        "Edit Shape: the shape has no vertex " + std::to_string(entry.first));
  }
  // Positions saved by an earlier run must go first, or undo would also move vertices that are no
  // longer in the new set.
  mOldPositions.clear();
  for (const auto& entry : mNewPositions)
    mOldPositions[entry.first] = mShape->getVertex(entry.first);
  place(mNewPositions);
  return Executed;
}

int EditShapeCmd::doUndo() {
  place(mOldPositions);
  return Undone;
}

}  // namespace marquelle::app::models::commands
