#pragma once

// The distributors that the frame-pair analysis builds from a tool set, and the parts of the
// texture and edge strategies that tests and tools look at on their own.

#include <vector>

#include "core/analyser/sample_point_distributor.h"
#include "core/analyser/tool_set.h"
#include "core/image/image.h"

namespace marquelle::core::analyser {

// The fine analysis's distributor: random, edge and texture strategies, in that order, each
// only when its sampling factor is above 0, with the tool set's density, margin and texture
// measure; the points are kept when the sampling strategy reports sample diagnostics.
SamplePointDistributor makeSamplerDistributor(const ToolSet& tools);

// A distributor of that one strategy and the default texture measure and edge settings.
SamplePointDistributor makeSingleStrategyDistributor(const SamplePointStrategy& strategy);

// Edge strength |Gx| + |Gy| of the Prewitt pair at every pixel, reduced over the colour planes
// as the root of the sum of squares (perChannel), or taken of the brightness plane
// sqrt(r² + g² + b²). Windows that leave the frame repeat its edge pixels.
image::Image<float, 1> makeEdgeImage(const image::ImageView<const float, 3>& frame,
                                     bool perChannel);

}  // namespace marquelle::core::analyser
