#include "app/views/view_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function of the global namespace.
static void registerViewResources() { Q_INIT_RESOURCE(views); }

namespace marquelle::app::views {

void initViewResources() {
  static const bool registered = (registerViewResources(), true);
  (void)registered;
}

}  // namespace marquelle::app::views
