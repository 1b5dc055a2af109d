#pragma once

// Frame: one displayable picture of a clip with what a view needs to place and label it: the
// image, its pixel aspect ratio, its 1-based frame number in the clip's source, its time in
// seconds and whether it is a key frame. The kinds: MovieFrame (a stored clip's, decoded on
// demand), MoviePlayer::MovieFrame (a movie player's current frame, written by the player's
// threads), VirtualFrame (a virtual clip's, live) and the snapshot that clone makes.
//
// A frame belongs to the clip or player that made it and is used through plain pointers; a clone
// belongs to the caller. Which frames may be read on other threads is said by each kind;
// getFrameData gives all five values from one consistent moment.

#include <memory>

#include <osg/Image>
#include <osg/ref_ptr>

#include "core/geometry/point2.h"

namespace marquelle::app::models {

class Frame {
 public:
  virtual ~Frame();

  virtual void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio,
                            int& frameNumber, double& time, bool& keyFrame) = 0;
  // Null when there is no picture.
  virtual osg::ref_ptr<osg::Image> getImage() = 0;
  // The image's size in pixels; 0.0 without an image.
  virtual double getWidth();
  virtual double getHeight();
  // The image plane in normalised coordinates: x from -1 to 1 across the width, y scaled alike,
  // (1, h / w) and (-1, -h / w). A frame of width 0 (no image) spans (1, 0) and (-1, 0).
  virtual core::geometry::Point2<double> getUpperRight();
  virtual core::geometry::Point2<double> getLowerLeft();
  virtual double getPixelAspectRatio() = 0;
  virtual int getFrameNumber() = 0;
  virtual double getTime() = 0;
  // A snapshot of the frame's values now, owned by the caller.
  virtual std::unique_ptr<Frame> clone();
  virtual bool isKeyFrame() = 0;

 protected:
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

}  // namespace marquelle::app::models
