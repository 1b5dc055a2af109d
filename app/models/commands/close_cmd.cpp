/*
 * Gives the inherited delete command a way to copy itself and a menu text built from the node's
 * present name.
 */
#include "app/models/commands/close_cmd.h"

namespace marquelle::app::models::commands {

framework::CommandPtr CloseCmd::clone() const { return std::make_shared<CloseCmd>(*this); }

QString CloseCmd::name() const { return QObject::tr("Close %1").arg(mNode->name()); }

}  // namespace marquelle::app::models::commands
