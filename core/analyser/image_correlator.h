#pragma once

// Frequency-domain correlation of small images: how far the content of one image moved in the
// other. The flow analysis correlates a grid of frame sections with it, one displacement per
// section.
//
// Every call works on its own buffers and transforms, so any number of analysis threads may
// correlate at once.

#include <ostream>
#include <vector>

#include "core/analyser/peak_descriptor.h"
#include "core/image/image_view.h"

namespace marquelle::core::analyser {

// A local maximum of a correlation surface as the detector finds it: the sub-pixel position in
// surface pixels, the height and the contrast.
struct RawPeak {
  double mX = 0.0;
  double mY = 0.0;
  double mHeight = 0.0;
  double mContrast = 0.0;
};

std::ostream& operator<<(std::ostream& out, const RawPeak& peak);

// The 3×3 peak detector at surface position (x, y), whose window holds windowWidth ×
// windowHeight values row by row: when the centre is strictly greater than every other cell,
// appends the peak with its weighted centroid and returns the centre value, otherwise returns 0.
float findPeak(int windowWidth, int windowHeight, int x, int y, const float* window,
               std::vector<RawPeak>& found);

// Appends the peaks of the cross-correlation of second against first, highest first. A peak's
// position is the displacement in pixels of the content from first to second. Each image is
// padded with zeros to the next powers of two; the two must pad to the same size ("correlator
// images must have the same dimensions within a power of 2"); an empty image throws "invalid fft
// data length".
void correlateImages(const image::ImageView<const float, 3>& first,
                     const image::ImageView<const float, 3>& second,
                     std::vector<PeakDescriptor>& peaks);

// A rectangle of the frames to correlate and the peaks found in it.
struct CorrelationSection {
  int mLeft = 0;
  int mTop = 0;
  int mWidth = 0;
  int mHeight = 0;
  std::vector<PeakDescriptor> mPeaks;
};

std::ostream& operator<<(std::ostream& out, const CorrelationSection& section);

// Correlates every section of the previous frame with the same section of the current one into
// the section's peak list. A section that does not lie inside both frames throws "invalid image
// coordinates".
void correlateSections(const image::ImageView<const float, 3>& previous,
                       const image::ImageView<const float, 3>& current,
                       std::vector<CorrelationSection>& sections);

}  // namespace marquelle::core::analyser
