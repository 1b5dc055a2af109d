#pragma once

// The icons of frame miniatures: IconDecorator gives every frame a switch over a few icons placed
// at an edge of the frame's picture (one set of icon nodes, built once per picture height and
// shared by all frames' switches); the switch's own update callback asks which icon the frame's
// number shows at every update traversal and turns the children only when the answer changed.
// PredicateIconDecorator shows one icon on the frames for which a predicate holds (the film-key
// icon on key frames).
//
// Held by shared pointer by a frame presentation (app/views/frames/frame_presentation.h), which
// each frame node's decorator transform shares, so the switches' callbacks may point at it; the
// nodes belong to the scene graph. GUI thread only; the icon file is read under the
// process-wide image file lock.

#include <functional>
#include <string>
#include <vector>

#include <osg/Image>
#include <osg/MatrixTransform>

#include "app/views/frames/decorator.h"

namespace marquelle::app::views {

class IconDecorator : public Decorator {
 public:
  osg::ref_ptr<osg::Node> decorate(FramePtr frame, const osg::BoundingBox& box) override;

  virtual int getIconCount() = 0;
  virtual osg::ref_ptr<osg::Image> getIcon(int index) = 0;
  // The icon frameNumber shows; -1 for none.
  virtual int getIconIndex(int frameNumber) = 0;

 protected:
  using Decorator::Decorator;

 private:
  void buildIconNodes(const osg::BoundingBox& box);

  std::vector<osg::ref_ptr<osg::MatrixTransform>> mIconNodes;
  // The frame box the icon nodes were built for; empty at first.
  osg::BoundingBox mBox;
};

class PredicateIconDecorator : public IconDecorator {
 public:
  using Predicate = std::function<bool(int frameNumber)>;

  // Reads the image through the scene graph's readers, then as a Qt image (so Qt resource paths
  // work); throws core::exception::Exception when neither can.
  PredicateIconDecorator(const std::string& imageName, Predicate predicate, int verticalEdge,
                         int horizontalAnchor, int placement);

  int getIconCount() override { return 1; }
  osg::ref_ptr<osg::Image> getIcon(int) override { return mImage; }
  // Throws std::bad_function_call without a predicate.
  int getIconIndex(int frameNumber) override { return mPredicate(frameNumber) ? 0 : -1; }

 private:
  osg::ref_ptr<osg::Image> mImage;
  Predicate mPredicate;
};

}  // namespace marquelle::app::views
