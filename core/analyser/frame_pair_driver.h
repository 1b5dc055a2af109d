#pragma once

// The front door of the camera analysis: measures the rotation between each frame of a list and
// the next, reading each frame from the movie once, and reports progress on the way.
//
// Everything runs on the calling thread, which owns the movie for the call; progress records are
// sent synchronously on it. A call runs to its end or to an exception; results already appended
// stay in results when a later pair throws.

#include <vector>

#include "core/analyser/frame_pair_analysis.h"
#include "core/movie/movie.h"

namespace marquelle::core::analyser {

// A frame number (from 1, as the video track counts) and the area of it that may be sampled.
struct FrameRegion {
  int mFrame = 0;
  SampleArea mArea;
};

std::ostream& operator<<(std::ostream& out, const FrameRegion& region);

// Every frame with the whole frame as its area.
std::vector<FrameRegion> makeFrameRegions(movie::Movie& movie, const std::vector<int>& frames);

// An exception thrown by the progress callback, of any type, leaves every entry point unchanged:
// nothing on its way catches it or is noexcept, and a pair's result is left as it was. The clip
// pipeline ends a measurement this way when it is asked to stop, with a type of its own that is
// no std::exception, so that nothing takes it for a failure.

// Every entry point takes the clip's reference fit (0 when there is none) and hands it unchanged
// to every pair it analyses: a pair whose fit stays well above it is searched once more
// (analysePair). The second double of the pair entry points is read by none.

// The pairs of first, first + step, … up to last (a step below 1 is 1). Throws "invalid frame
// numbers given to analyseFramePairs" unless first < last.
bool analyseFramePairs(movie::Movie& movie, const ToolSet& tools, int first, int last, int step,
                       std::vector<InterFrameRotation>& results, double referenceFit,
                       const ProgressCallback& progress);

bool analyseFrameList(movie::Movie& movie, const ToolSet& tools, const std::vector<int>& frames,
                      std::vector<InterFrameRotation>& results, double referenceFit,
                      const ProgressCallback& progress);

// One pair (first's frame, secondFrame), both sampled in first's area; result is written only
// on success.
bool analyseFramePair(movie::Movie& movie, const ToolSet& tools, const FrameRegion& first,
                      int secondFrame, const InterFrameRotation& estimate,
                      InterFrameRotation& result, double referenceFit, double reserved,
                      const ProgressCallback& progress);
bool analyseFramePair(movie::Movie& movie, const ToolSet& tools, const FrameRegion& first,
                      int secondFrame, InterFrameRotation& result, double referenceFit,
                      double reserved, const ProgressCallback& progress);

// The driver. The start is the first entry that the movie seeks to and then reports as its
// current frame; a failed seek there, or no such entry, throws "analyser failed to seek to start
// frame". A failed seek to a later frame throws "analyser failed to seek to frame <n>".
// A pair without an estimate of the caller's also starts from the previous pair's result.
bool analyseFrames(movie::Movie& movie, const ToolSet& tools,
                   const std::vector<FrameRegion>& frames,
                   const std::vector<InterFrameRotation>* estimates,
                   std::vector<InterFrameRotation>& results, double referenceFit, double reserved,
                   const ProgressCallback& progress);

}  // namespace marquelle::core::analyser
