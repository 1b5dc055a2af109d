#pragma once

// What the commands that exchange analysis results with a node take for "nothing kept": results
// that hold no measured rotation between two frames. A command with nothing kept is on its first
// run (or its analysis stored nothing) and must compute or fetch its results; otherwise undo and
// redo only exchange.

#include "core/clip/analysis_results.h"

namespace marquelle::app::models::commands {

inline bool holdsNoRotation(const core::clip::AnalysisResults& results) {
  return results.getInterFrameRotations().empty();
}

}  // namespace marquelle::app::models::commands
