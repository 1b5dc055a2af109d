/*
 * Looks up a render state's text in a table after a range check.
 */
#include "core/clip/render_state.h"

namespace marquelle::core::clip {

std::string getRenderStateName(int state) {
  // Entries must follow the constants' values, kFailed last, as it bounds the lookup.
  static const char* const kNames[] = {"unknown", "initialised", "running", "stopping",
                                       "stopped", "complete",    "failed"};
  if (state < 0 || state > render_state::kFailed) return kNames[render_state::kUnknown];
  return kNames[state];
}

}  // namespace marquelle::core::clip
