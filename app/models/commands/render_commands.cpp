#include "app/models/commands/render_commands.h"

#include "app/models/renderable_node.h"

namespace marquelle::app::models::commands {

framework::BaseSubject* RenderNodeCommand::subject() const { return mNode; }

framework::CommandPtr RenderCommand::clone() const { return std::make_shared<RenderCommand>(*this); }
QString RenderCommand::name() const { return QObject::tr("Render Clip"); }

framework::CommandPtr RenderSelectedFramesCmd::clone() const {
  return std::make_shared<RenderSelectedFramesCmd>(*this);
}
QString RenderSelectedFramesCmd::name() const { return QObject::tr("Render Selected Frames"); }

}  // namespace marquelle::app::models::commands
