#include "app/models/commands/shape_commands.h"

#include "app/models/stream_node.h"

namespace marquelle::app::models::commands {

framework::CommandPtr CreateRectangleCmd::clone() const {
  return std::make_shared<CreateRectangleCmd>(*this);
}
QString CreateRectangleCmd::name() const { return QObject::tr("Create Rectangle"); }

framework::CommandPtr CreatePolygonCmd::clone() const {
  return std::make_shared<CreatePolygonCmd>(*this);
}
QString CreatePolygonCmd::name() const { return QObject::tr("Create Polygon"); }

framework::CommandPtr ConvertRectangleToQuad::clone() const {
  return std::make_shared<ConvertRectangleToQuad>(*this);
}
QString ConvertRectangleToQuad::name() const { return QObject::tr("Convert Rectangle to Polygon"); }

DeleteShapeCmd::DeleteShapeCmd(StreamNode& stream) : PrototypeOnly(stream) {}

DeleteShapeCmd::DeleteShapeCmd(const DeleteShapeCmd& other) : PrototypeOnly(other) {}

framework::CommandPtr DeleteShapeCmd::clone() const {
  return std::make_shared<DeleteShapeCmd>(*this);
}
QString DeleteShapeCmd::name() const { return QObject::tr("Delete Shape"); }

}  // namespace marquelle::app::models::commands
