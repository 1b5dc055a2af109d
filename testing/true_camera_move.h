#pragma once

// The true camera move of a synthetic nodal clip (testing/nodal_clip.h) in the engine's terms:
// each frame's camera-to-world rotation as a quaternion and its focal length in half frame
// widths. The clip's camera space is the engine's (looking along +z, x to the left of the
// picture, y up), so the pose's matrix is the engine's rotation as it stands. Header-only; a test
// that includes it links core_analyser.

#include <array>
#include <vector>

#include "core/analyser/inter_frame_rotation.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/rotation.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"

namespace marquelle::testing {

// The rotation that turns frame `frame`'s camera space into world orientation.
inline core::geometry::Quaternion trueRotation(const NodalClipSpec& spec, int frame) {
  const Matrix3 m = cameraToWorld(spec.poses[frame]);
  const std::array<double, 9> rows{m[0][0], m[0][1], m[0][2], m[1][0], m[1][1],
                                   m[1][2], m[2][0], m[2][1], m[2][2]};
  const core::geometry::Quaternion q{core::geometry::Rotation(rows)};
  // The matrix constructor does not renormalise; the four-value one does.
  return core::geometry::Quaternion(q.getS(), q.getV().mX, q.getV().mY, q.getV().mZ);
}

// The whole move in the shape of an analysis's per-frame orientation records: record k holds
// frame numbers 1 and k + 1, frame k's absolute rotation, its focal length, zoom 1 and fit 0.
inline std::vector<core::analyser::InterFrameRotation> trueFrameRotations(
    const NodalClipSpec& spec) {
  std::vector<core::analyser::InterFrameRotation> records;
  for (int k = 0; k < static_cast<int>(spec.poses.size()); ++k) {
    records.emplace_back(1, k + 1, trueRotation(spec, k), spec.poses[k].focalLength, 1.0, 0.0);
  }
  return records;
}

// The clip's true step rotations, as a measured analysis would hold them: record k turns frame
// k + 2 into frame k + 1 at frame k's focal length, zoom 1 and fit 1.
inline std::vector<core::analyser::InterFrameRotation> trueSteps(const NodalClipSpec& spec) {
  std::vector<core::analyser::InterFrameRotation> steps;
  for (int k = 0; k + 1 < static_cast<int>(spec.poses.size()); ++k) {
    const Matrix3 m = trueTurn(spec, k, k + 1);
    const core::geometry::Quaternion turn(core::geometry::Rotation(
        {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]}));
    steps.emplace_back(k + 1, k + 2, turn, spec.poses[k].focalLength, 1.0, 1.0);
  }
  return steps;
}

}  // namespace marquelle::testing
