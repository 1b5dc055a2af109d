#pragma once

// Low-pass filtering of a planar float view by a separable Gaussian of a given standard deviation
// in pixels, truncated at three deviations, into a new image of the same size. Outside the view
// the edge pixels are repeated, so a uniform view stays uniform up to its borders.
//
// The camera analysis smooths both frames of a pair that shares little picture alike before its
// last refinement: interpolating a smoothed picture between pixels changes its colours far less
// with the sub-pixel position, so the position at which a frame is sampled no longer pulls on the
// measured turn. It compares every frame with its colour smoothed (gaussianBlurChroma), so that
// the subsampled colour of movies does not pull on it either.
//
// Runs on the calling thread and only reads the view.

#include "core/image/image.h"

namespace marquelle::core::image {

// Throws "invalid Gaussian blur deviation" unless sigma is finite and positive, and
// "Gaussian blur needs a non-empty image" for an empty view.
Image<float, 1> gaussianBlur(const ImageView<const float, 1>& view, double sigma);
Image<float, 3> gaussianBlur(const ImageView<const float, 3>& view, double sigma);

// The brightness Y = 0.299 R + 0.587 G + 0.114 B kept as it is, and the colour differences of
// each channel from it (R − Y, G − Y, B − Y) blurred as gaussianBlur does: what video's chroma
// subsampling keeps of a picture, at any siting. The same errors.
Image<float, 3> gaussianBlurChroma(const ImageView<const float, 3>& view, double sigma);
// The same into out, a view of the same size that does not overlap the source, allocating nothing
// of the frame's size (a caller that smooths frame after frame reuses its image); throws
// "unequal image view dimensions", writing nothing, when the sizes differ. A brightnessSigma above
// 0 blurs the brightness too, by a Gaussian of that deviation (a negative or infinite one, or
// not a number, throws "invalid Gaussian blur deviation").
void gaussianBlurChroma(const ImageView<const float, 3>& view, double sigma,
                        const ImageView<float, 3>& out, double brightnessSigma = 0.0);

}  // namespace marquelle::core::image
