#include "app/models/commands/edit_shape_cmd.h"

#include "app/models/shape_subject.h"

namespace marquelle::app::models::commands {

EditShapeCmd::EditShapeCmd(ShapeSubject& shape) : mShape(&shape) {}

framework::CommandPtr EditShapeCmd::clone() const { return std::make_shared<EditShapeCmd>(*this); }
QString EditShapeCmd::name() const { return QObject::tr("Edit Shape"); }
framework::BaseSubject* EditShapeCmd::subject() const { return mShape; }

}  // namespace marquelle::app::models::commands
