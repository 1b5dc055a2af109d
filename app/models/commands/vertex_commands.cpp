#include "app/models/commands/vertex_commands.h"

namespace marquelle::app::models::commands {

framework::CommandPtr AddVertexCmd::clone() const { return std::make_shared<AddVertexCmd>(*this); }
QString AddVertexCmd::name() const { return QObject::tr("Insert Vertex"); }

framework::CommandPtr RemoveVertexCmd::clone() const {
  return std::make_shared<RemoveVertexCmd>(*this);
}
QString RemoveVertexCmd::name() const { return QObject::tr("Remove Vertex"); }

}  // namespace marquelle::app::models::commands
