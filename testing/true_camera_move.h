#pragma once

// The true camera move of a synthetic nodal clip (testing/nodal_clip.h) in the engine's terms:
// each frame's camera-to-world rotation as a quaternion and its focal length in half frame
// widths. The clip's camera space is the engine's (looking along +z, x to the left of the
// picture, y up), so the pose's matrix is the engine's rotation as it stands. Header-only; a test
// that includes it links core_analyser.
//
// Also where a camera that looks through the true move looks through a measured move of the same
// frames (cameraInMove), so that plates rendered through the two can be compared view for view.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

// The rotation vector (axis times angle, the angle in [0, pi]) of a unit quaternion.
inline core::geometry::Point3<double> rotationVector(const core::geometry::Quaternion& q) {
  const double sign = q.getS() < 0 ? -1.0 : 1.0;
  const core::geometry::Point3<double> v = q.getV() * sign;
  const double length = v.length();
  if (!(length > 0.0)) return core::geometry::Point3<double>(0, 0, 0);
  return v * (2.0 * std::atan2(length, sign * q.getS()) / length);
}

// The turn by a rotation vector.
inline core::geometry::Quaternion fromRotationVector(const core::geometry::Point3<double>& w) {
  const double angle = w.length();
  if (!(angle > 0.0)) return core::geometry::Quaternion();
  return core::geometry::Quaternion(w, angle);
}

// The turn G of world directions that carries one move of a clip's frames onto another, frame by
// frame (measured[k] as near as can be to truth[k] followed by G), by least squares over the
// frames' rotation vectors. An analysed move starts at the identity on its first frame and chains
// its measured turns from there, so its world is the truth's turned by whatever those turns drift
// by on the way to the middle of the clip: a turn of the whole move, which changes no picture made
// through it.
inline core::geometry::Quaternion moveOffset(
    const std::vector<core::geometry::Quaternion>& truth,
    const std::vector<core::geometry::Quaternion>& measured) {
  core::geometry::Quaternion offset;
  const std::size_t n = std::min(truth.size(), measured.size());
  if (n == 0) return offset;
  for (int iteration = 0; iteration < 8; ++iteration) {
    core::geometry::Point3<double> mean(0, 0, 0);
    for (std::size_t k = 0; k < n; ++k)
      mean = mean + rotationVector((truth[k] * offset).inverse() * measured[k]);
    offset = offset * fromRotationVector(mean * (1.0 / static_cast<double>(n)));
  }
  return offset;
}

// An output camera: its rotation (camera to world) and focal length (half frame widths).
struct MoveCamera {
  core::geometry::Quaternion mRotation;
  double mFocalLength = 0.0;
};

// The camera that sees through a measured move (frame rotations `measured`, focal length
// `measuredFocalLength`) what `camera` sees through the clip's true move (`truth`,
// `trueFocalLength`): turned by the moves' offset, and with its focal length scaled by the
// moves' ratio, as a measured move's angles follow its own focal length (a focal length 0.1% long
// measures every turn 0.1% short, and a plate through the move at the move's own focal length
// shows the scene as the true one does).
inline MoveCamera cameraInMove(const std::vector<core::geometry::Quaternion>& truth,
                               double trueFocalLength,
                               const std::vector<core::geometry::Quaternion>& measured,
                               double measuredFocalLength, const MoveCamera& camera) {
  return MoveCamera{camera.mRotation * moveOffset(truth, measured),
                    camera.mFocalLength * measuredFocalLength / trueFocalLength};
}

}  // namespace marquelle::testing
