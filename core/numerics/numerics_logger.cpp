/*
 * Looks the logger up by name on the first call and keeps the pointer.
 */
#include "core/numerics/numerics_logger.h"

namespace marquelle::core::numerics {

diagnostics::Logger* logger() {
  static diagnostics::Logger* const instance = diagnostics::getLogger("core.numerics");
  return instance;
}

}  // namespace marquelle::core::numerics
