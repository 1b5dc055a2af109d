#pragma once

// The archived forms of the geometry values that the analysis and render records hold: points
// (class version 1, a point's lower-dimensional base first, under the base's name: a Point4 is
// "Point3" holding "Point2" holding "mX", "mY", then "mZ", then "mW"), quaternions (class
// version 1: "mS", "mV", read back exactly as stored; the rotation cache is not stored) and, for reading the old form of a
// rolling-shutter slice only, frame-rotation coefficients (class version 1: "mAxis", "mTheta",
// "mLogLambda"; the zoom term is not stored). Integer rectangles (class version 1: "mX", "mY",
// "mWidth", "mHeight") are the stream shapes' and the clips' margins.
//
// Non-intrusive, so that the geometry library itself stays free of the archive library.

#include <boost/mpl/int.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/version.hpp>

#include "core/exception/exception.h"
#include "core/geometry/frame_rotation_coeffs.h"
#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/geometry/point4.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/rectangle.h"

namespace boost::serialization {

template <typename T>
struct version<marquelle::core::geometry::Point2<T>> {
  typedef mpl::int_<1> type;
  typedef mpl::integral_c_tag tag;
  BOOST_STATIC_CONSTANT(int, value = version::type::value);
};

template <typename T>
struct version<marquelle::core::geometry::Point3<T>> {
  typedef mpl::int_<1> type;
  typedef mpl::integral_c_tag tag;
  BOOST_STATIC_CONSTANT(int, value = version::type::value);
};

template <typename T>
struct version<marquelle::core::geometry::Point4<T>> {
  typedef mpl::int_<1> type;
  typedef mpl::integral_c_tag tag;
  BOOST_STATIC_CONSTANT(int, value = version::type::value);
};

template <typename T>
struct version<marquelle::core::geometry::Rectangle<T>> {
  typedef mpl::int_<1> type;
  typedef mpl::integral_c_tag tag;
  BOOST_STATIC_CONSTANT(int, value = version::type::value);
};

template <typename Archive, typename T>
void serialize(Archive& archive, marquelle::core::geometry::Rectangle<T>& rectangle,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Rectangle");
  archive& make_nvp("mX", rectangle.mX);
  archive& make_nvp("mY", rectangle.mY);
  archive& make_nvp("mWidth", rectangle.mWidth);
  archive& make_nvp("mHeight", rectangle.mHeight);
}

template <typename Archive, typename T>
void serialize(Archive& archive, marquelle::core::geometry::Point2<T>& point,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Point2");
  archive& make_nvp("mX", point.mX);
  archive& make_nvp("mY", point.mY);
}

template <typename Archive, typename T>
void serialize(Archive& archive, marquelle::core::geometry::Point3<T>& point,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Point3");
  archive& make_nvp("Point2", base_object<marquelle::core::geometry::Point2<T>>(point));
  archive& make_nvp("mZ", point.mZ);
}

template <typename Archive, typename T>
void serialize(Archive& archive, marquelle::core::geometry::Point4<T>& point,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Point4");
  archive& make_nvp("Point3", base_object<marquelle::core::geometry::Point3<T>>(point));
  archive& make_nvp("mW", point.mW);
}

template <typename Archive>
void save(Archive& archive, const marquelle::core::geometry::Quaternion& q,
          const unsigned int /*version*/) {
  const double s = q.getS();
  const marquelle::core::geometry::Point3<double> v = q.getV();
  archive << make_nvp("mS", s);
  archive << make_nvp("mV", v);
}

template <typename Archive>
void load(Archive& archive, marquelle::core::geometry::Quaternion& q, const unsigned int version) {
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Quaternion");
  double s = 1.0;
  marquelle::core::geometry::Point3<double> v;
  archive >> make_nvp("mS", s);
  archive >> make_nvp("mV", v);
  // Renormalising would move the last bit of many stored rotations, and a reopened project
  // would no longer save as it was read.
  q = marquelle::core::geometry::Quaternion::fromComponents(s, v);
}

template <typename Archive>
void serialize(Archive& archive, marquelle::core::geometry::Quaternion& q,
               const unsigned int version) {
  split_free(archive, q, version);
}

// Read only: no current record stores coefficients.
template <typename Archive>
void serialize(Archive& archive, marquelle::core::geometry::FrameRotationCoeffs& coeffs,
               const unsigned int version) {
  static_assert(Archive::is_loading::value, "frame-rotation coefficients are never written");
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version FrameRotationCoeffs");
  archive& make_nvp("mAxis", coeffs.mAxis);
  archive& make_nvp("mTheta", coeffs.mTheta);
  archive& make_nvp("mLogLambda", coeffs.mLogLambda);
}

}  // namespace boost::serialization

BOOST_CLASS_VERSION(marquelle::core::geometry::Quaternion, 1)
BOOST_CLASS_VERSION(marquelle::core::geometry::FrameRotationCoeffs, 1)
