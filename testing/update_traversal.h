#pragma once

// One update traversal of a scene graph as a viewer's frame runs it, with a frame stamp of its
// own whose number grows by one per call (callbacks that act once per frame see each call as a
// new frame), for the tests of nodes that keep themselves current. Header-only; GUI thread only.

#include <osg/FrameStamp>
#include <osg/Node>
#include <osg/ref_ptr>
#include <osgUtil/UpdateVisitor>

namespace marquelle::testing {

inline void updateTraversal(osg::Node* node) {
  static osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
  stamp->setFrameNumber(stamp->getFrameNumber() + 1);
  osgUtil::UpdateVisitor visitor;
  visitor.setFrameStamp(stamp.get());
  node->accept(visitor);
}

}  // namespace marquelle::testing
