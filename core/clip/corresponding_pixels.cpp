/*
 * Pairs pixels of two neighbouring frame specs and turns colour magnitudes into histogram bins. A
 * pixel of the first area goes to centred coordinates, through the mapping of the analysis results
 * and back to a position in the second frame. Positions that survive both area and sampling tests
 * are queued, and the second pass samples them in that same order.
 */
#include "core/clip/corresponding_pixels.h"

#include <algorithm>

#include "core/image/sampling_config.h"

namespace marquelle::core::clip {

int histogramBin(double magnitude) {
  if (std::fabs(magnitude - kSqrt3) <= 1e-6) return 255;
  const double scaled = std::floor(magnitude / kSqrt3 * 256.0);
  // Written as a negated comparison so that not-a-number also lands in bin 0 and never reaches the
  // integer cast.
  if (!(scaled >= 0.0)) return 0;
  return scaled > 255.0 ? 255 : static_cast<int>(scaled);
}

bool visitCorrespondingPixels(FrameConditioner& conditioner, int specIndex, BoundsEnd end,
                              const PairVisit& visit) {
  const auto& specs = conditioner.getFrameSpecs();
  const FrameConditioner::FrameSpec& first = specs.at(specIndex);
  const FrameConditioner::FrameSpec& second = specs.at(specIndex + 1);
  const AnalysisResults& results = conditioner.getAnalysisResults();

  FrameConditioner::FrameView frame = conditioner.getFrame(first.mFrame);
  const int w = frame.width();
  const int h = frame.height();
  const double p = conditioner.getPixelAspectRatio();
  const double cx = (w - 1) / 2.0;
  const double cy = (h - 1) / 2.0;
  const double wp = w * p;

  const auto& firstArea = first.mArea.getRegion();
  const auto& secondArea = second.mArea.getRegion();
  const geometry::Rectangle<int> bounds = firstArea.getBounds();
  // Adds one column and one row past the box. The clamp to the frame still holds: a box 64 wide at
  // 0 in a 64-wide frame ends at 64 either way.
  const int inclusive = end == BoundsEnd::kInclusive ? 1 : 0;
  const int x0 = std::max(0, bounds.mX);
  const int y0 = std::max(0, bounds.mY);
  const int x1 = std::min(w, bounds.mX + bounds.mWidth + inclusive);
  const int y1 = std::min(h, bounds.mY + bounds.mHeight + inclusive);

  std::vector<geometry::Point2<double>> points;
  image::Pixel<float, 3> probe;
  for (int y = y0; y < y1; ++y) {
    if (visit.mStop && visit.mStop()) return false;
    for (int x = x0; x < x1; ++x) {
      if (!firstArea.contains(geometry::Point2<double>(x, y))) continue;
      // Both axes are divided by the square-pixel width, so one unit means the same distance
      // across and down. With w = 64, x = 0 gives u = 63 / 64, and the inverse below gives 31.5 −
      // 32 × 63 / 64 = 0 again when the mapping changes nothing.
      const geometry::Point2<double> u(-2.0 * (x - cx) / w, -2.0 * (y - cy) / wp);
      const geometry::Point2<double> mapped = results.mapPoint(first.mFrame, second.mFrame, u);
      const geometry::Point2<double> point(cx - (w / 2.0) * mapped.mX,
                                           cy - (wp / 2.0) * mapped.mY);
      if (!secondArea.contains(point)) continue;
      // Frame i + 1 has the buffer's size, so a point the buffer cannot sample now cannot be
      // sampled then either: such a pair is left out on both sides.
      if (!image::sampleBilinear(image::ImageView<const float, 3>(frame), point, probe)) continue;
      if (visit.mFirst) visit.mFirst(frame.at(x, y).get());
      points.push_back(point);
    }
  }
  // No pairs is a completed walk, not an abandoned one, and the second frame need not be read.
  if (points.empty()) return true;

  frame = conditioner.getFrame(second.mFrame);
  const image::SamplingConfig sampling(image::SamplingConfig::kBilinear, true);
  image::Pixel<float, 3> sample;
  for (const auto& point : points) {
    if (visit.mStop && visit.mStop()) return false;
    if (sampling.sample(image::ImageView<const float, 3>(frame), point, sample) && visit.mSecond) {
      visit.mSecond(sample);
    }
  }
  return true;
}

}  // namespace marquelle::core::clip
