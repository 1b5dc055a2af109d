/*
 * Keeps the pictures a test has rendered, by position, and a log of the positions asked for while
 * no picture was there. render files a picture, forget drops it, and getFrameImage returns it or
 * logs the miss. Pictures and log are touched under mMutex; the rotations the test sets are read
 * without it.
 */
#include "testing/fake_camera_move_node.h"

#include "core/movie/osg_image_conversion.h"

namespace marquelle::testing {

FakeCameraMoveNode::FakeCameraMoveNode(int frameCount, double fps)
    : mFrameCount(frameCount), mFps(fps) {}

void FakeCameraMoveNode::render(int position, bool announce) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mImages[position] = core::movie::makeRgbImage(mFrameWidth, mFrameHeight,
                                                  static_cast<unsigned char>(position));
  }
  // Emitted after the lock is released: a directly connected slot that calls getFrameImage would
  // otherwise lock mMutex twice on one thread.
  if (announce) emit imageRendered(position);
}

void FakeCameraMoveNode::renderAll() {
  for (int position = 0; position < mFrameCount; ++position) render(position, false);
}

void FakeCameraMoveNode::forget(int position) {
  std::lock_guard<std::mutex> lock(mMutex);
  mImages.erase(position);
}

std::vector<int> FakeCameraMoveNode::requests() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRequests;
}

void FakeCameraMoveNode::clearRequests() {
  std::lock_guard<std::mutex> lock(mMutex);
  mRequests.clear();
}

core::geometry::Quaternion FakeCameraMoveNode::rotationAt(int position) const {
  const auto found = mRotations.find(position);
  return found == mRotations.end() ? core::geometry::Quaternion() : found->second;
}

core::geometry::Quaternion FakeCameraMoveNode::getRotationBetween(int from, int to) {
  return rotationAt(from).inverse() * rotationAt(to);
}

core::geometry::Quaternion FakeCameraMoveNode::getControlFrameRotation(int i) {
  // at() throws std::out_of_range past the end, and for a negative i too, which the cast turns
  // into a huge index.
  return mControlFrameRotations.at(static_cast<std::size_t>(i));
}

osg::ref_ptr<osg::Image> FakeCameraMoveNode::getFrameImage(int position) {
  std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mImages.find(position);
  if (found != mImages.end()) return found->second;
  // Repeated misses are logged again; a position outside the move gets null without a log entry.
  if (position >= 0 && position < mFrameCount) mRequests.push_back(position);
  return nullptr;
}

}  // namespace marquelle::testing
