/*
 * Answers a frame's queries by passing its row on to the clip at every call, so nothing but the
 * row is stored here, and that is read and written under the frame's own lock.
 */
#include "app/models/clips/virtual_frame.h"

#include "app/models/clips/virtual_clip.h"
#include "app/models/clips/virtual_playable.h"

namespace marquelle::app::models {

VirtualFrame::VirtualFrame(VirtualClip& clip, int index) : mClip(clip), mIndex(index) {}

void VirtualFrame::setIndex(int index) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mIndex = index;
}

int VirtualFrame::getIndex() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mIndex;
}

void VirtualFrame::getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio,
                                int& frameNumber, double& time, bool& keyFrame) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  // These calls reach getIndex, which locks mMutex again: the mutex has to be recursive. Holding
  // it across them keeps the image, number, time and key flag on one row.
  image = getImage();
  pixelAspectRatio = getPixelAspectRatio();
  frameNumber = getFrameNumber();
  time = getTime();
  keyFrame = isKeyFrame();
}

osg::ref_ptr<osg::Image> VirtualFrame::getImage() { return mClip.getFrameImage(getIndex()); }

double VirtualFrame::getPixelAspectRatio() { return mClip.getPixelAspectRatio(); }

int VirtualFrame::getFrameNumber() { return getIndex() + 1; }

double VirtualFrame::getTime() {
  const int count = mClip.getFrameCount();
  if (count <= 0) return 0.0;
  // The duration is a double, so nothing is cut: with 50 frames over 2.0 s, row 25 starts at 2.0 *
  // 25 / 50 = 1.0 s.
  return mClip.getVirtualPlayable().getDuration() * getIndex() / count;
}

std::unique_ptr<Frame> VirtualFrame::clone() {
  return std::make_unique<VirtualFrame>(mClip, getIndex());
}

bool VirtualFrame::isKeyFrame() { return mClip.isControlFrame(getIndex()); }

}  // namespace marquelle::app::models
