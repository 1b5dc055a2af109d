#pragma once

// Low-pass filtering of a planar float view by a separable Gaussian of a given standard deviation
// in pixels, truncated at three deviations, into a new image of the same size. Outside the view
// the edge pixels are repeated, so a uniform view stays uniform up to its borders.
//
// The camera analysis smooths both frames of a pair that shares little picture alike before its
// last refinement: interpolating a smoothed picture between pixels changes its colours far less
// with the sub-pixel position, so the position at which a frame is sampled no longer pulls on the
// measured turn.
//
// Runs on the calling thread and only reads the view.

#include "core/image/image.h"

namespace marquelle::core::image {

// Throws "invalid Gaussian blur deviation" unless sigma is finite and positive, and
// "Gaussian blur needs a non-empty image" for an empty view.
Image<float, 1> gaussianBlur(const ImageView<const float, 1>& view, double sigma);
Image<float, 3> gaussianBlur(const ImageView<const float, 3>& view, double sigma);

}  // namespace marquelle::core::image
