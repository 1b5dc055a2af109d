#pragma once

// The record that the rotation analysis judges and minimises: the frame-rotation coefficients of
// a pair (axis, angle term, focal-length term and zoom) and a count of auxiliary parameters.
// This instantiation holds no auxiliary values, so its count stays 0. A plain value.

#include <ostream>

#include "core/geometry/frame_rotation_coeffs.h"

namespace marquelle::core::analyser {

template <int N>
struct ParametersBase : geometry::FrameRotationCoeffs {
  ParametersBase() = default;
  explicit ParametersBase(const geometry::FrameRotationCoeffs& coeffs)
      : geometry::FrameRotationCoeffs(coeffs) {}

  int mNumAuxParams = 0;
};

template <int N>
std::ostream& operator<<(std::ostream& out, const ParametersBase<N>& parameters) {
  return out << static_cast<const geometry::FrameRotationCoeffs&>(parameters) << " aux "
             << parameters.mNumAuxParams;
}

using Parameters = ParametersBase<0>;

}  // namespace marquelle::core::analyser
