/*
 * Holds the ideal-pinhole side of the lens: point mappings that return their argument unchanged,
 * exact comparison, printing, and a default focal length shared with the frame-rotation
 * coefficients.
 */
#include "core/analyser/lens.h"

#include "core/geometry/frame_rotation_coeffs.h"

namespace marquelle::core::analyser {

Lens::Lens() : mFocalLength(getDefaultFocalLength()), mZoom(1.0) {}

Lens::Lens(double focalLength, double zoom) : mFocalLength(focalLength), mZoom(zoom) {}

Lens::~Lens() = default;

geometry::Point2<double> Lens::mapToIdeal(const geometry::Point2<double>& point) const {
  return point;
}

geometry::Point2<double> Lens::mapFromIdeal(const geometry::Point2<double>& point) const {
  return point;
}

double Lens::getDefaultFocalLength() {
  // Fetched once, on the first call, so it does not depend on the start-up order of other globals.
  static const double focalLength = geometry::FrameRotationCoeffs::getDefaultLogLambda();
  return focalLength;
}

// Exact comparison without tolerance; a NaN field makes a lens unequal even to itself.
bool operator==(const Lens& a, const Lens& b) {
  return a.mFocalLength == b.mFocalLength && a.mZoom == b.mZoom;
}

std::ostream& operator<<(std::ostream& out, const Lens& lens) {
  return out << "Lens[FL " << lens.mFocalLength << " Z " << lens.mZoom << "]";
}

}  // namespace marquelle::core::analyser
