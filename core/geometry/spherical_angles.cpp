#include "core/geometry/spherical_angles.h"

#include <cmath>

namespace marquelle::core::geometry {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kLargeAngle = 1e6;
}  // namespace

SphericalAngles::SphericalAngles(const Point3<double>& direction)
    : mAlpha(std::atan2(direction.mX, direction.mZ)),
      mBeta(std::atan2(-direction.mY, std::hypot(direction.mX, direction.mZ))) {}

Point3<double> SphericalAngles::getDirection() const {
  const double cosBeta = std::cos(mBeta);
  return Point3<double>(std::sin(mAlpha) * cosBeta, -std::sin(mBeta), std::cos(mAlpha) * cosBeta);
}

void SphericalAngles::normalise() {
  // Loops rather than fmod so that values already near the range come back as the step-wise
  // rule gives them. Values that are not finite, or so large that adding 2 pi leaves them
  // unchanged, would never leave the loops: the former stay as they are, the latter are first
  // reduced by fmod.
  if (!std::isfinite(mAlpha) || !std::isfinite(mBeta)) return;
  if (std::fabs(mBeta) > kLargeAngle) mBeta = std::fmod(mBeta, kTwoPi);
  if (std::fabs(mAlpha) > kLargeAngle) mAlpha = std::fmod(mAlpha, kTwoPi);
  while (mBeta <= -kPi) mBeta += kTwoPi;
  while (mBeta > kPi) mBeta -= kTwoPi;
  // Crossing a pole turns the azimuth half round. At the poles themselves (-pi/2 reflects onto
  // itself) the azimuth does not matter and the pair stays as it is.
  while (mBeta <= -kHalfPi) {
    const double reflected = -kPi - mBeta;
    if (reflected == mBeta) break;
    mBeta = reflected;
    mAlpha += kPi;
  }
  while (mBeta > kHalfPi) {
    const double reflected = kPi - mBeta;
    if (reflected == mBeta) break;
    mBeta = reflected;
    mAlpha += kPi;
  }
  while (mAlpha <= 0) mAlpha += kTwoPi;
  while (mAlpha > kTwoPi) mAlpha -= kTwoPi;
}

std::ostream& operator<<(std::ostream& out, const SphericalAngles& angles) {
  return out << "[alpha: " << angles.mAlpha << ", beta:" << angles.mBeta << "]";
}

}  // namespace marquelle::core::geometry
