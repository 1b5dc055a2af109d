#pragma once

// VirtualFrame: a frame of a virtual clip, live: its picture, time and key flag are asked of the
// clip on every call, so a clone (another VirtualFrame on the same row) follows later renders
// and changes of the move. The clip's cursor and its player each hold one.
//
// The row is guarded by the frame's own recursive lock, so frame loaders may read a frame on
// their threads while the GUI thread moves it; the picture comes through the clip's image lock.

#include <mutex>

#include "app/models/clips/frame.h"

namespace marquelle::app::models {

class VirtualClip;

class VirtualFrame : public Frame {
 public:
  VirtualFrame(VirtualClip& clip, int index);

  void setIndex(int index);
  int getIndex();

  void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio, int& frameNumber,
                    double& time, bool& keyFrame) override;
  // The clip's rendered picture of the row; null until it is rendered.
  osg::ref_ptr<osg::Image> getImage() override;
  double getPixelAspectRatio() override;
  int getFrameNumber() override;
  // The start of the row: the player's duration × row / frame count.
  double getTime() override;
  // A new frame on the same clip and row.
  std::unique_ptr<Frame> clone() override;
  // Whether the row is a control frame of the move; false once the node has gone.
  bool isKeyFrame() override;

 private:
  VirtualClip& mClip;
  std::recursive_mutex mMutex;
  int mIndex;  // guarded by mMutex
};

}  // namespace marquelle::app::models
