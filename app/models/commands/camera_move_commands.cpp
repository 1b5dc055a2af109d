/*
 * Supplies the command template's subject() and its instantiations for both command bases.
 */
#include "app/models/commands/camera_move_commands.h"

#include <memory>

#include "app/models/nodes/camera_move_node.h"

namespace marquelle::app::models::commands {

template <class Base>
framework::BaseSubject* CameraMoveCommand<Base>::subject() const {
  // Converting to BaseSubject needs the complete CameraMoveNode, which the header only
  // forward-declares.
  return mNode;
}

template class CameraMoveCommand<framework::Command>;
template class CameraMoveCommand<framework::UiCommand>;

}  // namespace marquelle::app::models::commands
