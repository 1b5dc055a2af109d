#pragma once

// The main window's action bound to a command: given a node's prototype command, the QAction that
// runs commands of its class, or null when there is none (the main window binds it to its command
// handler's findActionOfCommand). Copyable; GUI thread.

#include <functional>

class QAction;

namespace marquelle::app::framework {
class Command;
}

namespace marquelle::app::views {

using ActionLookup = std::function<QAction*(const framework::Command&)>;

}  // namespace marquelle::app::views
