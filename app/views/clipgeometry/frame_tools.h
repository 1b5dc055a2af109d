#pragma once

// The adjustment tools of a clip geometry viewer (base_clip_geometry_viewer.h), each in two
// halves: a tool (app::ui::Tool) in the viewer's exclusive tool set, which knows whether it is
// active and whether it may be chosen, and an OSG event handler on the 3-D panel's view that does
// the work while its tool is active.
//
// - The Transformers drag the viewer's current frame: RotatorXY turns it so that the grabbed
//   point follows the pointer, RotatorZ rolls it about its optical axis, Zoomer changes its focal
//   length. A drag changes only the scene's nodes, for feedback; on release the result goes to
//   the viewer (rotateFrames, zoomFrames), which makes it a command or refuses it, and the frame
//   is rebuilt from the model, so a refused change springs back.
// - FrameIdentifier makes the topmost frame under the pointer the current frame of the clip.
//
// Ownership: the viewer and its tool set share the tools; the viewer and the view hold the
// handlers by reference count; the viewer outlives both. Threads: GUI thread, in the view's event
// traversal inside Qt's event handling. Nothing here throws out of an event.

#include <memory>

#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>
#include <osgUtil/LineSegmentIntersector>

#include "app/ui/tool.h"

namespace marquelle::app::views {

class BaseClipGeometryViewer;

// The move, tilt and zoom tools: usable while the viewer has a current frame for them.
class FrameTransformTool : public ui::Tool {
 public:
  explicit FrameTransformTool(BaseClipGeometryViewer* viewer) : mViewer(viewer) {}
  bool isEnabled() const override;
  int getCurrentFrame() const;
  BaseClipGeometryViewer* getViewer() const { return mViewer; }

 private:
  BaseClipGeometryViewer* mViewer;
};

// The identify tool: usable while the frame selection lies over the viewer's clip.
class FrameIdentifierTool : public ui::Tool {
 public:
  explicit FrameIdentifierTool(BaseClipGeometryViewer* viewer) : mViewer(viewer) {}
  bool isEnabled() const override;

 private:
  BaseClipGeometryViewer* mViewer;
};

class Transformer : public osgGA::GUIEventHandler {
 public:
  using Intersection = osgUtil::LineSegmentIntersector::Intersection;
  using Intersections = osgUtil::LineSegmentIntersector::Intersections;

  Transformer(BaseClipGeometryViewer* viewer, std::shared_ptr<ui::Tool> tool);
  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;

  bool isDragging() const { return mDragging; }

 protected:
  // The node the drag changes: the frame's rotation relative to its predecessor, which carries
  // the following frames.
  virtual osg::ref_ptr<osg::MatrixTransform> getFrameNode(int frame);
  virtual bool commitTransform(const osg::Matrixd& matrix);
  // One drag step; whether it changed the node.
  virtual bool drag(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter);
  // Changes the matrix by the step from the previous to the current pointer hit.
  virtual bool transform(osg::Matrixd& matrix, const Intersection& previous,
                         const Intersection& current) = 0;

  // The first hit on the current frame that no render-to-texture camera sees; false for none.
  bool findCurrentFrame(const Intersections& hits, Intersection& found) const;
  int currentFrame() const;

  BaseClipGeometryViewer* mViewer;
  std::shared_ptr<ui::Tool> mTool;
  osg::ref_ptr<const osgGA::GUIEventAdapter> mLastEvent;
  osg::ref_ptr<osg::MatrixTransform> mFrameNode;
  osg::ref_ptr<osg::Callback> mSavedCallback;
  bool mDragging = false;
  // A drag step changed the node since the press: a click alone hands nothing over.
  bool mMoved = false;
  int mMode = 1;
};

// Turns the frame about its x and y axes so that the grabbed point follows the pointer.
class RotatorXY : public Transformer {
 public:
  using Transformer::Transformer;

 protected:
  bool transform(osg::Matrixd& matrix, const Intersection& previous,
                 const Intersection& current) override;
};

// Rolls the frame about its optical axis by the angle the pointer turned about its centre.
class RotatorZ : public Transformer {
 public:
  using Transformer::Transformer;

 protected:
  bool transform(osg::Matrixd& matrix, const Intersection& previous,
                 const Intersection& current) override;
};

// Moves the frame along its optical axis: up the window nearer, down farther.
class Zoomer : public Transformer {
 public:
  using Transformer::Transformer;

 protected:
  osg::ref_ptr<osg::MatrixTransform> getFrameNode(int frame) override;
  bool commitTransform(const osg::Matrixd& matrix) override;
  bool drag(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  bool transform(osg::Matrixd&, const Intersection&, const Intersection&) override {
    return false;
  }
};

class FrameIdentifier : public osgGA::GUIEventHandler {
 public:
  FrameIdentifier(BaseClipGeometryViewer* viewer, std::shared_ptr<ui::Tool> tool);
  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;

 private:
  BaseClipGeometryViewer* mViewer;
  std::shared_ptr<ui::Tool> mTool;
};

}  // namespace marquelle::app::views
