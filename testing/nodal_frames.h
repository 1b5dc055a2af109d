#pragma once

// Frames of a synthetic nodal clip as the engine holds them: planar float RGB, 0 to 1.

#include <cstdint>
#include <vector>

#include "core/image/image.h"
#include "testing/nodal_clip.h"

namespace marquelle::testing {

inline core::image::Image<float, 3> toPlanarImage(int width, int height,
                                                   const std::vector<std::uint8_t>& rgb) {
  core::image::Image<float, 3> image(width, height);
  const auto& view = image.view();
  for (int i = 0; i < width * height; ++i) {
    for (int p = 0; p < 3; ++p) view.plane(p)[i] = rgb[3 * i + p] / 255.0f;
  }
  return image;
}

inline core::image::Image<float, 3> renderPlanarFrame(const NodalClipSpec& spec, int frame) {
  return toPlanarImage(spec.width, spec.height, renderFrame(spec, frame));
}

}  // namespace marquelle::testing
