#pragma once

// The rolling-shutter model of one frame: the frame's rows as a stack of horizontal slices, each
// ending at an image row (image-plane y, +1/aspect at the top, -1/aspect at the bottom) and
// carrying the rotation and focal length of that row relative to the reference row mY0, whose
// rotation is the identity. Rows between slice rows are interpolated spherically; rows beyond
// the last slice are extrapolated along the last slice's motion.
//
// The analysis results keep one per frame; render frames own a copy and correct the points where
// rays meet a source frame with it. A plain value: const operations only read, so a model that
// no thread changes may be shared (after its quaternions have rotated once, see Quaternion).

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/geometry_archive.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/lens.h"
#include "core/exception/exception.h"
#include "core/geometry/frame_rotation_coeffs.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"

namespace marquelle::core::analyser {

class RollingShutterRotation {
 public:
  struct Slice {
    Slice();
    Slice(double frameY, const geometry::Quaternion& rotation, double focalLength);

    // Version 1 stored frame-rotation coefficients as the rotation and no focal length.
    template <typename Archive>
    void save(Archive& archive, const unsigned int /*version*/) const {
      archive << boost::serialization::make_nvp("mFrameY", mFrameY);
      archive << boost::serialization::make_nvp("mRotation", mRotation);
      archive << boost::serialization::make_nvp("mFocalLength", mFocalLength);
    }
    template <typename Archive>
    void load(Archive& archive, const unsigned int version) {
      archive >> boost::serialization::make_nvp("mFrameY", mFrameY);
      if (version == 1) {
        geometry::FrameRotationCoeffs coeffs;
        archive >> boost::serialization::make_nvp("mRotation", coeffs);
        mRotation = coeffs.getQuaternion();
        mFocalLength = std::exp(coeffs.mLogLambda);
        return;
      }
      exception::throwUnless(version == 2,
                             "incorrect serialization class version rolling shutter rotation slice");
      archive >> boost::serialization::make_nvp("mRotation", mRotation);
      archive >> boost::serialization::make_nvp("mFocalLength", mFocalLength);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // The row at which the slice ends.
    double mFrameY;
    // The rotation of that row relative to the reference row.
    geometry::Quaternion mRotation;
    double mFocalLength;
  };

  // One slice at row 1 with the identity and focal length e; reference row 1.
  RollingShutterRotation();
  // setSliceCount(sliceCount, or 8 when below 1, aspect), then the rotation distributed by rate.
  RollingShutterRotation(double aspect, int sliceCount, double rate,
                         const InterFrameRotation& rotation);
  // The same layout with identity rotations and focal length e.
  RollingShutterRotation(double aspect, int sliceCount);

  // Reference row 1/aspect (the top row) and n slices ending at equal steps down to the bottom
  // row -1/aspect (a count below 2 gives the bottom slice alone); every slice gets the identity
  // and focal length e.
  void setSliceCount(int count, double aspect);
  int getSliceCount() const { return static_cast<int>(mSlices.size()); }

  // Every index outside 0 ... count - 1 throws "rolling shutter rotation invalid slice index".
  Slice& getSlice(int i);
  const Slice& getSlice(int i) const;
  geometry::Quaternion getSliceRotation(int i) const;
  void setSliceRotation(int i, const geometry::Quaternion& rotation);
  // The ends of slice i's row in 3-D: the slice rotation applied to (+1, y, f) and (-1, y, f).
  void getSliceLineEnds(int i, geometry::Point3<double>& first,
                        geometry::Point3<double>& second) const;
  // The rotations at both ends of slice i (the identity above slice 0); returns the row where
  // the slice starts (mY0 for slice 0) and the reciprocal of the slice's signed height.
  std::pair<double, double> getSliceRowRange(int i, geometry::Quaternion& from,
                                             geometry::Quaternion& to) const;

  // Each slice gets the turn from the identity towards q by its share of the frame height; the
  // bottom slice gets q itself. Focal lengths stay.
  void distributeRotation(const geometry::Quaternion& q);
  // Each slice gets the turn about q's axis by q's angle times rate times its share of the frame
  // height, and the focal length given.
  void distributeRotation(double rate, const geometry::Quaternion& q, double focalLength);
  void distributeRotation(double rate, const InterFrameRotation& rotation);

  // The row rotation at p's row applied to p, rescaled to p's length, z kept: the point stays on
  // its image plane.
  geometry::Point3<double> rotatePoint(const geometry::Point3<double>& p) const;
  // The same with the inverse row rotation: undoes rotatePoint.
  geometry::Point3<double> correctPoint(const geometry::Point3<double>& p) const;

  // The spherical interpolation of the slice rotations at row y. A slice of no height (only the
  // default model has one) stands for its own rotation; a model without slices (only a hostile
  // archive makes one) turns nothing.
  geometry::Quaternion getRowRotation(double y) const;

  double getReferenceRow() const { return mY0; }

  // "RS: <count> slices: " then "<row>, <quaternion> " per slice.
  std::string toString() const;

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    exception::throwUnless(version == 1,
                           "incorrect serialization class version rolling shutter rotation");
    archive& boost::serialization::make_nvp("mSlices", mSlices);
    archive& boost::serialization::make_nvp("mY0", mY0);
  }

 private:
  void checkIndex(int i) const;
  double rowShare(const Slice& slice) const;

  std::vector<Slice> mSlices;
  double mY0;
};

std::ostream& operator<<(std::ostream& out, const RollingShutterRotation& rotation);

}  // namespace marquelle::core::analyser

BOOST_CLASS_VERSION(marquelle::core::analyser::RollingShutterRotation, 1)
BOOST_CLASS_VERSION(marquelle::core::analyser::RollingShutterRotation::Slice, 2)
