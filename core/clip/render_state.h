#pragma once

// The states of a render as every long-running clip job reports them: the clip renderers, the
// frame conditioners' progress, the analyser and the application's render progress share these
// values and their texts.

#include <string>

namespace marquelle::core::clip {

namespace render_state {
constexpr int kUnknown = 0;
constexpr int kInitialised = 1;
constexpr int kRunning = 2;
constexpr int kStopping = 3;
constexpr int kStopped = 4;
constexpr int kComplete = 5;
constexpr int kFailed = 6;
}  // namespace render_state

// "unknown", "initialised", "running", "stopping", "stopped", "complete", "failed"; any other
// value, negative ones included, gives "unknown".
std::string getRenderStateName(int state);

}  // namespace marquelle::core::clip
