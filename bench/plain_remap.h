#pragma once

// The floor the renders are measured against: per output pixel, rotate the ray into each input
// frame, project it, sample bilinearly and store. No ray groups, no frame cache.

#include <vector>

#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "core/image/frame_to_image.h"
#include "core/image/image.h"
#include "core/image/image_view.h"
#include "core/image/sampling_config.h"
#include "core/render/camera_move.h"

namespace marquelle::bench {

// Remaps every frame of `frames` (posed by `move`) into `output`, an output camera turned by
// `outputRotation` with `outputFocalLength`; later frames overwrite earlier ones where they see.
inline void plainRemap(const core::image::ImageView<float, 3>& output,
                       const std::vector<core::image::Image<float, 3>>& frames,
                       const core::render::CameraMove<core::render::Frame>& move,
                       const core::geometry::Quaternion& outputRotation,
                       double outputFocalLength) {
  namespace geometry = core::geometry;
  const int width = output.width();
  const int height = output.height();
  const core::image::SamplingConfig sampling;
  for (size_t f = 0; f < frames.size(); ++f) {
    const core::render::Frame& frame = move.mFrames[f];
    const double k = frame.getFocalLength() / outputFocalLength;
    const core::image::ImageView<const float, 3> input = frames[f].view();
    const core::image::FrameToImage mapping(input.width(), input.height(), 1.0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const geometry::Point3<double> ray = outputRotation.rotate(geometry::Point3<double>(
            -2.0 * (x - (width - 1) / 2.0) / width, -2.0 * (y - (height - 1) / 2.0) / width,
            outputFocalLength));
        const geometry::Point3<double> q = frame.getInverseRotation().rotate(ray * k);
        if (q.mZ <= 0.0) continue;
        const double s = frame.getFocalLength() / q.mZ;
        core::image::Pixel<float, 3> colour;
        if (sampling.sample(input, mapping.map(geometry::Point2<double>(q.mX * s, q.mY * s)),
                            colour)) {
          const int i = y * width + x;
          for (int c = 0; c < 3; ++c) output.plane(c)[i] = colour[c];
        }
      }
    }
  }
}

}  // namespace marquelle::bench
