/*
 * Turns analysis results into render inputs with one entry per rotation record, so that the frame
 * indices and the camera move of an input clip agree in size.
 */
#include "core/clip/render_inputs.h"

#include "core/render/camera_move.h"

namespace marquelle::core::clip {

sequence::Sequence coveredFrameIndices(const AnalysisResults& results) {
  std::vector<int> indices;
  indices.reserve(results.getFrameRotations().size());
  // Frame numbers count from 1 and movie indices from 0: records ending at frames 4, 5, 6 and 7
  // give indices 3, 4, 5 and 6.
  for (const auto& record : results.getFrameRotations()) indices.push_back(record.mFrameNumber2 - 1);
  sequence::Sequence sequence;
  sequence.insert(indices);
  return sequence;
}

std::shared_ptr<render::InputClip> makeInputClip(const movie::Movie& movie,
                                                 const AnalysisResults& results) {
  return std::make_shared<render::InputClip>(movie, render::CameraMove<render::Frame>(results),
                                             coveredFrameIndices(results));
}

std::shared_ptr<render::InputClip> makeInputClip(
    const movie::Movie& movie, const AnalysisResults& results,
    const std::vector<geometry::region::Region>& actionRegions) {
  return std::make_shared<render::InputClip>(movie, render::CameraMove<render::Frame>(results),
                                             coveredFrameIndices(results), actionRegions);
}

std::vector<render::OutputFrame> makeReplayFrames(const AnalysisResults& results) {
  // The clip's own frames, rolling-shutter models included, so a replay sees what the clip saw.
  const render::CameraMove<render::Frame> move(results);
  std::vector<render::OutputFrame> frames;
  frames.reserve(move.getFrames().size());
  int number = 1;
  for (const render::Frame& frame : move.getFrames()) {
    frames.emplace_back(frame);
    // Numbering ignores the records' own numbers: frames 4 to 7 replay as 1 to 4, so the last
    // number equals the frame count, by which the render worker knows the last frame.
    frames.back().setFrameNumber(number++);
  }
  return frames;
}

}  // namespace marquelle::core::clip
