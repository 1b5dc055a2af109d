#pragma once

// A whole-frame estimate of how far the picture moved between two frames, and the start records
// of the rotation search that it gives.
//
// The start records of every pair lie a few degrees from no turn; the cost's basin around the
// true turn of a fast pan or tilt (tens of pixels to half the frame per frame) lies outside their
// reach. A phase correlation of the two frames reduced to about 256 pixels across finds that
// displacement in a few milliseconds, and a turn that moves the middle of the shared picture by
// it starts the search inside the basin.
//
// Plain functions on their own buffers: any number of analysis threads may call them at once.

#include <optional>
#include <ostream>
#include <vector>

#include "core/analyser/parameters_base.h"
#include "core/analyser/sample_frame_transform.h"
#include "core/image/image_view.h"

namespace marquelle::core::analyser {

// The movement of the picture from the previous frame to the current one, in pixels of the
// frames: content at pixel (x, y) of the previous frame appears near (x + mX, y + mY).
struct FrameShift {
  double mX = 0.0;
  double mY = 0.0;
};

std::ostream& operator<<(std::ostream& out, const FrameShift& shift);

// Phase correlation of the two frames, each reduced by averaging square blocks of pixels to at
// most 256 pixels across, freed of its mean and tapered towards its edges. The strongest peak,
// refined to a fraction of a reduced pixel, is the shift. No estimate when either frame has no
// picture to correlate (a uniform frame) or the frames differ in size.
std::optional<FrameShift> estimateFrameShift(const image::ImageView<const float, 3>& previous,
                                             const image::ImageView<const float, 3>& current);

// The start record of focal-length term logLambda whose turn carries the middle of the picture
// that the two frames share, as the shift places it, from the previous frame onto the current
// one, spinning the picture about that point by roll (radians; none by default). The transform
// gives the frames' size and pixel aspect ratio.
Parameters makeShiftCandidate(const FrameShift& shift, const SampleFrameTransform& transform,
                              double logLambda, double roll = 0.0);

// Start records for shifts on a grid of steps × steps points (steps odd, at least 3) centred on
// the given shift and reaching half the frame width and height to either side, the centre itself
// left out, each at the focal-length term logLambda.
std::vector<Parameters> makeShiftGridCandidates(const FrameShift& centre,
                                                const SampleFrameTransform& transform,
                                                double logLambda, int steps);

}  // namespace marquelle::core::analyser
