/*
 * Looks up the "app.views" logger once, on first use, and keeps it.
 */
#include "app/views/guarded.h"

namespace marquelle::app::views {

core::diagnostics::Logger& viewLogger() {
  static core::diagnostics::Logger* const instance = core::diagnostics::getLogger("app.views");
  return *instance;
}

}  // namespace marquelle::app::views
