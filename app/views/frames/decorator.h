#pragma once

// Decorator: the maker of one overlay node (a text label or an icon) that a frame presentation
// adds to every frame node it builds, placed relative to the frame's picture. The presentation
// replaces a decorator of the same placement, and the decorator's transform callback moves the
// node when the picture changes height, by which edge it hangs from.
//
// Held by shared pointer by the presentation; the nodes it makes belong to the scene graph. GUI
// thread only.

#include <osg/BoundingBox>
#include <osg/Node>
#include <osg/ref_ptr>

#include "app/views/frames/frame.h"

namespace marquelle::app::views {

class Decorator {
 public:
  // Vertical edge: 1 the edge at the box's minimum y, any other value the maximum. Horizontal
  // anchor: 0 the maximum-x side, 2 the centre, any other value the minimum-x side. Placement: 0
  // outside the frame, 1 in front of it, any other value on it.
  Decorator(int verticalEdge, int horizontalAnchor, int placement)
      : mVerticalEdge(verticalEdge), mHorizontalAnchor(horizontalAnchor), mPlacement(placement) {}
  virtual ~Decorator() = default;

  // The node for the frame whose picture has the bounding box.
  virtual osg::ref_ptr<osg::Node> decorate(FramePtr frame, const osg::BoundingBox& box) = 0;

  bool hasPlacementOf(const Decorator& other) const {
    return mVerticalEdge == other.mVerticalEdge && mHorizontalAnchor == other.mHorizontalAnchor &&
           mPlacement == other.mPlacement;
  }

  int mVerticalEdge;
  int mHorizontalAnchor;
  int mPlacement;
};

}  // namespace marquelle::app::views
