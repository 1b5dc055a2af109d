#pragma once

// The logger of the numerical engines, "core.numerics", created on first use. The engines
// themselves write no records; their callers (the camera analysis logs each minimiser's status)
// report through it.

#include "core/diagnostics/logger.h"

namespace marquelle::core::numerics {

diagnostics::Logger* logger();

}  // namespace marquelle::core::numerics
