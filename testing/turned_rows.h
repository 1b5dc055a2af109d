#pragma once

// Frames of a synthetic nodal clip (testing/nodal_clip.h) filmed as a rolling shutter films
// them: each pixel row r of an H-row frame sees the scene through the frame's pose turned, in
// camera space, by the share (r + 0.5) / H of a given turn, so the top row keeps the pose (nearly)
// and the bottom row has turned (nearly) the whole way. The share is the row centre's place
// between the top edge and the bottom edge of the frame. Header-only; the projection is the
// clip's own, sharing no code with the engine.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "testing/nodal_clip.h"

namespace marquelle::testing {

// The right-handed turn by angle (radians) about the axis (any length).
inline Matrix3 axisAngleMatrix(const Direction& axis, double angle) {
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double x = axis[0] / n, y = axis[1] / n, z = axis[2] / n;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  return Matrix3{{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                  {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                  {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

inline Direction applyMatrix(const Matrix3& m, const Direction& v) {
  return Direction{m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                   m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                   m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The share of the turn that pixel row `row` of a frame `height` rows high has made.
inline double rowShare(int row, int height) { return (row + 0.5) / height; }

// Frame `frame` of the clip as interleaved 8-bit RGB, rows top to bottom, every row turned by its
// share of the turn about the camera-space axis.
inline std::vector<std::uint8_t> renderTurnedRowsFrame(const NodalClipSpec& spec, int frame,
                                                       const Direction& axis, double angle) {
  const SyntheticPanorama& panorama = SyntheticPanorama::instance();
  const NodalPose& pose = spec.poses.at(frame);
  const Matrix3 m = cameraToWorld(pose);
  const int s = std::max(1, spec.supersampling);
  const double w = spec.width, h = spec.height;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(spec.width) * spec.height * 3);
  for (int y = 0; y < spec.height; ++y) {
    const Matrix3 turn = axisAngleMatrix(axis, angle * rowShare(y, spec.height));
    for (int x = 0; x < spec.width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int j = 0; j < s; ++j) {
        for (int i = 0; i < s; ++i) {
          const double sx = x + (i + 0.5) / s - 0.5, sy = y + (j + 0.5) / s - 0.5;
          const Direction inCamera{-2.0 * (sx - (w - 1) / 2) / w,
                                   -2.0 * (sy - (h - 1) / 2) / (w * spec.pixelAspect),
                                   pose.focalLength};
          const auto c = panorama.colour(applyMatrix(m, applyMatrix(turn, inCamera)));
          for (int k = 0; k < 3; ++k) sum[k] += c[k];
        }
      }
      std::uint8_t* pixel = &out[(static_cast<std::size_t>(y) * spec.width + x) * 3];
      for (int k = 0; k < 3; ++k) {
        pixel[k] =
            static_cast<std::uint8_t>(std::lround(std::clamp(sum[k] / (s * s), 0.0, 1.0) * 255.0));
      }
    }
  }
  return out;
}

}  // namespace marquelle::testing
