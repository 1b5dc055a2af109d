#pragma once

// Analysis results for the tests of the analysis nodes: the clip's frames with the steps between
// its first neighbouring positions measured (identity turns at focal length 2), so that a test
// sets how complete an analysis is. Header-only.

#include <vector>

#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/analysis_results.h"
#include "core/geometry/quaternion.h"
#include "core/sequence/sequence.h"

namespace marquelle::testing {

// The steps from position 0 to `pairs` (clipped to the clip) are measured; the rest are missing.
inline core::clip::AnalysisResults stepResults(const core::sequence::Sequence& clipFrames,
                                               int pairs) {
  core::clip::AnalysisResults results;
  results.reassignFrameNumbers(clipFrames);
  const std::vector<int> values = clipFrames.values();
  std::vector<core::analyser::InterFrameRotation> steps;
  for (int p = 0; p < pairs && p + 1 < static_cast<int>(values.size()); ++p) {
    steps.emplace_back(values[p] + 1, values[p + 1] + 1, core::geometry::Quaternion(), 2.0, 1.0,
                       1.0);
  }
  if (!steps.empty()) results.update(steps, true, false);
  return results;
}

// Every step of the clip measured.
inline core::clip::AnalysisResults completeResults(const core::sequence::Sequence& clipFrames) {
  return stepResults(clipFrames, clipFrames.size());
}

}  // namespace marquelle::testing
