#pragma once

// The lens model of a frame pair: the focal length of the first frame in half frame widths and
// the zoom from the first frame to the second. The model is an ideal pinhole lens, so the
// mappings to and from ideal image coordinates are the identity; they are virtual so that a lens
// with distortion can take their place without changing the callers.
//
// A plain value; the fields are public for the minimiser, the fits and the project file.

#include <ostream>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include "core/exception/exception.h"
#include "core/geometry/point2.h"

namespace marquelle::core::analyser {

class Lens {
 public:
  // Focal length getDefaultFocalLength(), zoom 1.
  Lens();
  Lens(double focalLength, double zoom);
  Lens(const Lens& other) = default;
  Lens& operator=(const Lens& other) = default;
  virtual ~Lens();

  virtual geometry::Point2<double> mapToIdeal(const geometry::Point2<double>& point) const;
  virtual geometry::Point2<double> mapFromIdeal(const geometry::Point2<double>& point) const;

  // e, the same constant as the default log-lambda of the frame-rotation coefficients.
  static double getDefaultFocalLength();

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1, "incorrect serialization class version Lens");
    archive& boost::serialization::make_nvp("mFocalLength", mFocalLength);
    archive& boost::serialization::make_nvp("mZoom", mZoom);
  }

  double mFocalLength;
  double mZoom;
};

bool operator==(const Lens& a, const Lens& b);
inline bool operator!=(const Lens& a, const Lens& b) { return !(a == b); }

// "Lens[FL f Z z]", the numbers in the stream's current settings.
std::ostream& operator<<(std::ostream& out, const Lens& lens);

}  // namespace marquelle::core::analyser

BOOST_CLASS_VERSION(marquelle::core::analyser::Lens, 1)
