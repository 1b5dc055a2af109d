#pragma once

// The result of analysing one pair of frames: the two frame numbers (track numbering, from 1),
// the camera rotation from the first frame to the second, the lens of the pair and the cost of
// the fit that produced them (lower is better, -1 while not fitted).
//
// The pair analysis makes one per pair; the focal-length and rolling-shutter models are fitted
// to lists of them, progress records carry the latest one, and the analysis results keep and
// archive them. A plain value.

#include <ostream>
#include <string>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/geometry_archive.h"
#include "core/analyser/lens.h"
#include "core/exception/exception.h"
#include "core/geometry/frame_rotation_coeffs.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"

namespace marquelle::core::analyser {

class InterFrameRotation {
 public:
  InterFrameRotation();
  InterFrameRotation(int frame1, int frame2);
  InterFrameRotation(int frame1, int frame2, double fit);
  InterFrameRotation(int frame1, int frame2, const geometry::Quaternion& rotation,
                     double focalLength, double zoom, double fit);
  // The coefficients' rotation, focal length exp(mLogLambda) and zoom.
  InterFrameRotation(int frame1, int frame2, const geometry::FrameRotationCoeffs& coeffs,
                     double fit);
  InterFrameRotation(int frame1, int frame2, const geometry::FrameRotationCoeffs& coeffs);

  // The rotation with the focal-length term log(focal length) and the zoom: the coefficients
  // the constructor above takes.
  geometry::FrameRotationCoeffs getCoeffs() const;

  geometry::Point3<double> rotatePoint(const geometry::Point3<double>& p) const;

  // Re-expresses the rotation for another focal length: the axis stays, the pan and tilt part
  // of the angle scales inversely with the focal length, a roll keeps its angle. The zoom is
  // unchanged.
  void setFocalLength(double focalLength);

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version InterFrameRotation");
    archive& boost::serialization::make_nvp("mFrameNumber1", mFrameNumber1);
    archive& boost::serialization::make_nvp("mFrameNumber2", mFrameNumber2);
    archive& boost::serialization::make_nvp("mRotation", mRotation);
    archive& boost::serialization::make_nvp("mLens", mLens);
    archive& boost::serialization::make_nvp("mFit", mFit);
  }

  int mFrameNumber1;
  int mFrameNumber2;
  geometry::Quaternion mRotation;
  Lens mLens;
  double mFit;
};

// "IR[   1-  2: <quaternion> FL <f> Z <z>] cost <fit>]": frame numbers in three columns, the
// focal length and zoom rounded to 5 digits in 7 columns, the fit to 6 digits in 8 columns.
std::ostream& operator<<(std::ostream& out, const InterFrameRotation& rotation);
std::string toString(const InterFrameRotation& rotation);

}  // namespace marquelle::core::analyser

BOOST_CLASS_VERSION(marquelle::core::analyser::InterFrameRotation, 1)
