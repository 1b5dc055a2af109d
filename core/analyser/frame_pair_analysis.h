#pragma once

// The analysis of one frame pair from its two frames: every start record is tried with the
// coarse analyser, the best is refined twice with the fine one, and the result is the pair's
// inter-frame rotation with the final sampling cost as its fit. Besides the fixed start records
// and the estimates, the turn that the whole-frame shift of the picture gives (frame_shift.h) is
// tried, so that pans and tilts of up to half the frame per frame are found. When the frames
// share less than about 80% of the picture, the result is refined once more on both frames
// smoothed alike, from sample points drawn in the shared part: there the focal length rests on a
// narrow part of the frame, and the sub-pixel pull of interpolating sharp frames would otherwise
// show as an error across the rest of it. The fit is then the fine cost at the refined record.
//
// Runs on the calling thread; the progress callback is called on it.

#include <vector>

#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/interleaved_frame.h"
#include "core/analyser/sampling_analyser.h"

namespace marquelle::core::analyser {

// Whether a pair's fit is poor against the clip's reference fit: above referenceFit × (2 ×
// retryCostFactor − 1); never when there is no reference (0). The clip pipeline takes a new
// reference from every pair whose fit is not poor.
bool isPoorFit(double fit, double referenceFit, double retryCostFactor);

// The coarse distributor of every pair: 400 random points inside the tool set's margin.
SamplePointDistributor makeCoarseDistributor(const ToolSet& tools);

// Frames p and c of the pair, their pixel aspect ratio; the analysers are built on the previous
// frame. estimates may be null; the first one for (p, c) adds a start record and its fit. The
// whole-frame shift adds start records at several focal lengths. referenceFit is the fit of the
// clip's good pairs as the clip pipeline keeps it (0 when there is none): a fit above it times
// (2 × mRetryCostFactor − 1) makes the pair search again from a wider grid of start records.
// A pair whose frames share less than about 30% of the picture cannot be compared: its fit is
// then at least 70% of the sample count times mOutOfFrameValue, far above a measured pair's.
// copyStorage, when given, is memory for the pair's copy of the current frame, taken for the pair
// and handed back in it afterwards.
InterFrameRotation analysePair(int p, int c, double pixelAspectRatio,
                               const image::ImageView<const float, 3>& previous,
                               const image::ImageView<const float, 3>& current,
                               const ToolSet& tools, SamplingAnalyser& fine,
                               SamplingAnalyser& coarse,
                               const std::vector<InterFrameRotation>* estimates,
                               double referenceFit, const ProgressCallback& progress,
                               InterleavedFrame::Storage* copyStorage = nullptr);

// The estimate pair (p, c) is analysed with: the caller's first one for (p, c); otherwise, when
// there is a previous pair, that pair's result renumbered to (p, c). A camera turns smoothly, so
// its last turn starts the search near this one: the fixed start records alone leave fast pans at
// wide fields on a plateau of the cost, pixels away from the true turn. Empty when there is
// nothing to estimate from; otherwise one entry, so that no pair copies the caller's whole list.
std::vector<InterFrameRotation> estimatesForPair(const std::vector<InterFrameRotation>* estimates,
                                                 int p, int c,
                                                 const InterFrameRotation* previousResult);

// The same with analysers made for the pair from the tool set, over the whole frame or the
// given area of the previous frame.
InterFrameRotation analyseFrameViews(int p, int c, double pixelAspectRatio,
                                     const image::ImageView<const float, 3>& previous,
                                     const image::ImageView<const float, 3>& current,
                                     const ToolSet& tools, const SampleArea& area,
                                     const ProgressCallback& progress = {});

}  // namespace marquelle::core::analyser
