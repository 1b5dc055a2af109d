#pragma once

// What a render reads, built from a clip's analysis results: the input clip over the frames the
// results cover, and the output frames that replay the clip's own camera move. The render layer
// cannot see AnalysisResults, so the application's render adapters build their inputs here.
// Plain functions, on the thread that sets up a render.

#include <memory>
#include <vector>

#include "core/clip/analysis_results.h"
#include "core/geometry/region/region.h"
#include "core/movie/movie.h"
#include "core/render/frame.h"
#include "core/render/input_clip.h"
#include "core/sequence/sequence.h"

namespace marquelle::core::clip {

// The movie frame indices (0-based) of the results' per-frame orientation records, in order:
// each record's second frame number minus 1.
sequence::Sequence coveredFrameIndices(const AnalysisResults& results);

// An input clip over a clone of the movie holding exactly the frames the results orient, with
// the results' camera move, so the indices and the move agree in size on a partly analysed clip.
// With regions there must be one per covered frame (the input clip's own size check throws
// otherwise).
std::shared_ptr<render::InputClip> makeInputClip(const movie::Movie& movie,
                                                 const AnalysisResults& results);
std::shared_ptr<render::InputClip> makeInputClip(
    const movie::Movie& movie, const AnalysisResults& results,
    const std::vector<geometry::region::Region>& actionRegions);

// One output frame per orientation record (its rotation, focal length and rolling-shutter model),
// to be rendered, numbered 1, 2, … in record order: the camera move that renders the clip from
// its own viewpoints.
std::vector<render::OutputFrame> makeReplayFrames(const AnalysisResults& results);

}  // namespace marquelle::core::clip
