#pragma once

// Camera orientations of the renders.
//
// A Frame is one camera orientation: the rotation that turns the frame's camera space (looking
// along +z) into world orientation, the focal length in normalised frame units (half frame
// widths) and, for a frame of a clip analysed with rolling-shutter correction, the frame's own
// rolling-shutter model. The renderers project every ray through every source frame, so the
// inverse rotation and the squared focal length are kept with the frame; every operation that
// sets the rotation or the focal length recomputes them (updateDerived after changing the public
// members by hand).
//
// An OutputFrame is a Frame of the virtual camera with its output frame number and whether it is
// to be rendered.
//
// Plain values without locks: built on one thread, then only read; several render threads may
// read one frame at once (its quaternions have been used once by updateDerived, see Quaternion).

#include <memory>
#include <ostream>

#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/geometry/quaternion.h"

namespace marquelle::core::render {

class Frame {
 public:
  // Identity rotation, focal length 1, no rolling-shutter model.
  Frame();
  Frame(const geometry::Quaternion& rotation, double focalLength);
  // With its own copy of the rolling-shutter model.
  Frame(const geometry::Quaternion& rotation, double focalLength,
        const analyser::RollingShutterRotation& rollingShutter);
  // The rotation and focal length of an analysis's per-frame orientation record.
  explicit Frame(const analyser::InterFrameRotation& record);
  Frame(const analyser::InterFrameRotation& record,
        const analyser::RollingShutterRotation& rollingShutter);

  // A copy owns a copy of the source's rolling-shutter model, or none when the source has none.
  Frame(const Frame& other);
  Frame& operator=(const Frame& other);
  Frame(Frame&& other) noexcept;
  Frame& operator=(Frame&& other) noexcept;
  ~Frame();

  const geometry::Quaternion& getRotation() const { return mRotation; }
  const geometry::Quaternion& getInverseRotation() const { return mInverseRotation; }
  double getFocalLength() const { return mFocalLength; }
  double getFocalLengthSquared() const { return mFocalLengthSquared; }
  // Null when the frame has no rolling-shutter model.
  const analyser::RollingShutterRotation* getRollingShutter() const {
    return mRollingShutter.get();
  }
  bool hasRollingShutter() const { return mRollingShutter != nullptr; }

  // Recomputes the inverse rotation and the squared focal length.
  void updateDerived();

  // The rotations close within 1e-10 and the focal lengths exactly equal; the rolling-shutter
  // models are not compared.
  bool isSameCamera(const Frame& other) const;
  // The four quaternion components and the focal lengths equal.
  bool operator==(const Frame& other) const;
  bool operator!=(const Frame& other) const { return !(*this == other); }

  geometry::Quaternion mRotation;         // camera space to world
  geometry::Quaternion mInverseRotation;  // derived
  double mFocalLength;
  double mFocalLengthSquared;  // derived
  std::unique_ptr<analyser::RollingShutterRotation> mRollingShutter;

 private:
  // Quaternion copies start with an empty rotation cache; filling it while one thread owns the
  // frame lets render threads that share the frame only read.
  void fillRotationCaches() const;
};

class OutputFrame : public Frame {
 public:
  // As Frame (), to be rendered, frame number 0.
  OutputFrame();
  OutputFrame(int frameNumber, const geometry::Quaternion& rotation, double focalLength,
              bool render);
  // A copy of the frame, to be rendered, frame number 0.
  explicit OutputFrame(const Frame& frame);

  void setFrameNumber(int frameNumber) { mFrameNumber = frameNumber; }
  int getFrameNumber() const { return mFrameNumber; }

  bool operator==(const OutputFrame& other) const;
  bool operator!=(const OutputFrame& other) const { return !(*this == other); }

  bool mRender = true;   // frames with the flag clear are passed over by the renderers
  int mFrameNumber = 0;  // the number under which the rendered frame is reported and written
};

std::ostream& operator<<(std::ostream& out, const Frame& frame);
std::ostream& operator<<(std::ostream& out, const OutputFrame& frame);

}  // namespace marquelle::core::render
