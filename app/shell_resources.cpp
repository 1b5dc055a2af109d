#include "app/shell_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function of the global namespace.
static void registerShellResources() { Q_INIT_RESOURCE(shell); }

namespace marquelle::app {

void initShellResources() {
  static const bool registered = (registerShellResources(), true);
  (void)registered;
}

}  // namespace marquelle::app
