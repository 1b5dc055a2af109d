/*
 * Builds, copies and compares camera orientations, and prints them for logs and test messages. The
 * inverse rotation and the squared focal length are derived from the two main values, so
 * constructors that set those end in updateDerived, while copies and moves carry the derived
 * values over. Each of these paths finishes by using both quaternions once, which fills their
 * caches before the frame is shared between threads. The rolling-shutter model is owned by its
 * frame: copying duplicates it, moving hands it over.
 */
#include "core/render/frame.h"

namespace marquelle::core::render {

Frame::Frame() : Frame(geometry::Quaternion(), 1.0) {}

Frame::Frame(const geometry::Quaternion& rotation, double focalLength)
    : mRotation(rotation), mFocalLength(focalLength) {
  updateDerived();
}

Frame::Frame(const geometry::Quaternion& rotation, double focalLength,
             const analyser::RollingShutterRotation& rollingShutter)
    : Frame(rotation, focalLength) {
  // The delegated constructor has already set the rotation, focal length and derived values, so
  // only the model is left to add.
  mRollingShutter = std::make_unique<analyser::RollingShutterRotation>(rollingShutter);
}

Frame::Frame(const analyser::InterFrameRotation& record)
    : Frame(record.mRotation, record.mLens.mFocalLength) {}

Frame::Frame(const analyser::InterFrameRotation& record,
             const analyser::RollingShutterRotation& rollingShutter)
    : Frame(record.mRotation, record.mLens.mFocalLength, rollingShutter) {}

Frame::Frame(const Frame& other)
    : mRotation(other.mRotation),
      mInverseRotation(other.mInverseRotation),
      mFocalLength(other.mFocalLength),
      mFocalLengthSquared(other.mFocalLengthSquared),
      mRollingShutter(other.mRollingShutter
                          ? std::make_unique<analyser::RollingShutterRotation>(*other.mRollingShutter)
                          : nullptr) {
  fillRotationCaches();
}

// Only the model is really moved. The source keeps its rotation and focal length but has no
// rolling-shutter model afterwards.
Frame::Frame(Frame&& other) noexcept
    : mRotation(other.mRotation),
      mInverseRotation(other.mInverseRotation),
      mFocalLength(other.mFocalLength),
      mFocalLengthSquared(other.mFocalLengthSquared),
      mRollingShutter(std::move(other.mRollingShutter)) {
  fillRotationCaches();
}

Frame& Frame::operator=(Frame&& other) noexcept {
  if (this == &other) return *this;
  mRotation = other.mRotation;
  mInverseRotation = other.mInverseRotation;
  mFocalLength = other.mFocalLength;
  mFocalLengthSquared = other.mFocalLengthSquared;
  mRollingShutter = std::move(other.mRollingShutter);
  fillRotationCaches();
  return *this;
}

Frame& Frame::operator=(const Frame& other) {
  if (this == &other) return *this;
  // The copy first: a failing copy leaves the target as it was.
  std::unique_ptr<analyser::RollingShutterRotation> model =
      other.mRollingShutter
          ? std::make_unique<analyser::RollingShutterRotation>(*other.mRollingShutter)
          : nullptr;
  mRotation = other.mRotation;
  mInverseRotation = other.mInverseRotation;
  mFocalLength = other.mFocalLength;
  mFocalLengthSquared = other.mFocalLengthSquared;
  // The old model is released here, after the only allocation has succeeded.
  mRollingShutter = std::move(model);
  fillRotationCaches();
  return *this;
}

Frame::~Frame() = default;

void Frame::updateDerived() {
  mInverseRotation = mRotation.inverse();
  // A focal length of 1.5 is kept as 2.25; after a change of mFocalLength by hand the old square
  // stays until this runs.
  mFocalLengthSquared = mFocalLength * mFocalLength;
  fillRotationCaches();
}

void Frame::fillRotationCaches() const {
  // The rotated points are thrown away; the calls are made for the caches they fill inside the
  // quaternions.
  mRotation.rotate(geometry::Point3<double>(0.0, 0.0, 1.0));
  mInverseRotation.rotate(geometry::Point3<double>(0.0, 0.0, 1.0));
}

bool Frame::isSameCamera(const Frame& other) const {
  return geometry::isClose(mRotation, other.mRotation, 1e-10) &&
         mFocalLength == other.mFocalLength;
}

bool Frame::operator==(const Frame& other) const {
  // Stricter than isSameCamera, as rounding differences in the rotation count here. The models are
  // ignored, so a frame with one can equal a frame without.
  return mRotation == other.mRotation && mFocalLength == other.mFocalLength;
}

OutputFrame::OutputFrame() = default;

OutputFrame::OutputFrame(int frameNumber, const geometry::Quaternion& rotation,
                         double focalLength, bool render)
    : Frame(rotation, focalLength), mRender(render), mFrameNumber(frameNumber) {}

// Passing an OutputFrame picks the implicit copy constructor instead, which keeps its number and
// render flag.
OutputFrame::OutputFrame(const Frame& frame) : Frame(frame) {}

bool OutputFrame::operator==(const OutputFrame& other) const {
  // The qualified call reaches the base comparison, which the operator of this class hides.
  return Frame::operator==(other) && mFrameNumber == other.mFrameNumber &&
         mRender == other.mRender;
}

std::ostream& operator<<(std::ostream& out, const Frame& frame) {
  return out << "Frame(" << frame.getRotation() << ", focal length " << frame.getFocalLength()
             << (frame.hasRollingShutter() ? ", rolling shutter" : "") << ")";
}

std::ostream& operator<<(std::ostream& out, const OutputFrame& frame) {
  return out << "OutputFrame(" << frame.getFrameNumber() << ", "
             << static_cast<const Frame&>(frame) << (frame.mRender ? "" : ", not rendered")
             << ")";
}

}  // namespace marquelle::core::render
