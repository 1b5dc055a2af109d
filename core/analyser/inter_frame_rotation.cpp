/*
 * Builds the record of one frame pair, converts it to and from rotation coefficients, and prints
 * it. The coefficients carry the logarithm of the focal length while the lens holds the length
 * itself, so getCoeffs takes the log and the constructor from coefficients takes the exponential.
 * setFocalLength goes through the coefficients too, because theta is what it has to preserve.
 */
#include "core/analyser/inter_frame_rotation.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "core/geometry/frame_rotation.h"
#include "core/utils/rounded_value.h"

namespace marquelle::core::analyser {

namespace {

const utils::RoundedValueFormat kLensFormat{5, 1e-10, 7, std::ios_base::fmtflags(),
                                            std::ios_base::dec};
// A cost of 1e-12 prints as "~0" in this format, while an exact zero prints as "0", so the two
// stay distinguishable in the text.
const utils::RoundedValueFormat kFitFormat{6, 1e-10, 8, std::ios_base::fmtflags(),
                                           std::ios_base::dec};

}  // namespace

InterFrameRotation::InterFrameRotation() : InterFrameRotation(-1, -1) {}

InterFrameRotation::InterFrameRotation(int frame1, int frame2)
    : InterFrameRotation(frame1, frame2, -1.0) {}

// The rotation starts as the identity and the lens with its own defaults.
InterFrameRotation::InterFrameRotation(int frame1, int frame2, double fit)
    : mFrameNumber1(frame1), mFrameNumber2(frame2), mRotation(), mLens(), mFit(fit) {}

InterFrameRotation::InterFrameRotation(int frame1, int frame2,
                                       const geometry::Quaternion& rotation, double focalLength,
                                       double zoom, double fit)
    : mFrameNumber1(frame1),
      mFrameNumber2(frame2),
      mRotation(rotation),
      mLens(focalLength, zoom),
      mFit(fit) {}

InterFrameRotation::InterFrameRotation(int frame1, int frame2,
                                       const geometry::FrameRotationCoeffs& coeffs, double fit)
    : InterFrameRotation(frame1, frame2, coeffs.getQuaternion(), std::exp(coeffs.mLogLambda),
                         coeffs.mZoomFactor, fit) {}

InterFrameRotation::InterFrameRotation(int frame1, int frame2,
                                       const geometry::FrameRotationCoeffs& coeffs)
    : InterFrameRotation(frame1, frame2, coeffs, -1.0) {}

geometry::FrameRotationCoeffs InterFrameRotation::getCoeffs() const {
  // Needs a focal length above zero: the logarithm of 0 is minus infinity and that of a negative
  // number is not a number.
  return geometry::FrameRotationCoeffs(mRotation, std::log(mLens.mFocalLength), mLens.mZoom);
}

geometry::Point3<double> InterFrameRotation::rotatePoint(const geometry::Point3<double>& p) const {
  return mRotation.rotate(p);
}

void InterFrameRotation::setFocalLength(double focalLength) {
  // Theta is the quantity that moves image points; keeping it while the focal length changes is
  // what keeps the measured image motion.
  const geometry::FrameRotationCoeffs current = getCoeffs();
  // Theta must be taken while mLens still holds the old focal length. A pan of 0.05 at focal
  // length 4 has theta 0.2, which at focal length 8 becomes an angle of 0.025.
  const geometry::FrameRotation changed(current.mAxis, current.mTheta, std::log(focalLength),
                                        mLens.mZoom);
  mRotation = changed.getCoeffs().getQuaternion();
  // Stored as given, not as exp(log(focalLength)), which could differ in the last bit.
  mLens.mFocalLength = focalLength;
}

std::ostream& operator<<(std::ostream& out, const InterFrameRotation& rotation) {
  // Clears a width set by the caller, which would otherwise pad the opening "IR[ ".
  const std::streamsize oldWidth = out.width(0);
  const std::ios_base::fmtflags oldFlags = out.flags();
  out << "IR[ ";
  out << std::dec << std::right << std::setw(3) << rotation.mFrameNumber1 << "-" << std::setw(3)
      << rotation.mFrameNumber2;
  out.flags(oldFlags);
  out << ": " << rotation.mRotation << " FL "
      << utils::RoundedValue(kLensFormat, rotation.mLens.mFocalLength) << " Z "
      << utils::RoundedValue(kLensFormat, rotation.mLens.mZoom) << "] cost "
      << utils::RoundedValue(kFitFormat, rotation.mFit) << "]";
  // The caller's width was not used on this text and now applies to whatever is written next.
  out.width(oldWidth);
  return out;
}

std::string toString(const InterFrameRotation& rotation) {
  std::ostringstream out;
  out << rotation;
  return out.str();
}

}  // namespace marquelle::core::analyser
