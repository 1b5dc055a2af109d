#pragma once

// The slices of a rolling-shutter frame in the analysis viewer's 3-D scene: on the current frame,
// one magenta line per slice along its turned image row, with a move handle at its left end and
// a tilt handle at its right end. Dragging a handle turns that slice (a tilt about the frame's z
// axis through the line's middle), or with Shift or Ctrl on the last slice spreads the turn over
// all slices; the drag edits a private copy of the analysis results shown live in the clip, and
// the release hands it to one undoable SetAnalysisResultsCmd. The lines and handles show, and
// the pointer is taken, only while the Pointer tool is selected on a current frame.
//
// Ownership: reference counted (an event handler of the panel's view); the analysis viewer makes
// one for its rolling-shutter node and drops it when the node goes. The viewer, the view and the
// node are not owned. A manipulator that goes mid-drag gives the clip the node's own results
// back. Threads: GUI thread only; its callbacks run in the panel's update traversal.

#include <QCursor>
#include <memory>
#include <osg/Switch>
#include <osg/Vec3>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>
#include <vector>

#include "app/qosgutil/mouse_event_stack.h"

namespace osgViewer {
class View;
}

namespace marquelle::core::analyser {
class RollingShutterRotation;
}

namespace marquelle::core::clip {
class AnalysisResults;
}

namespace marquelle::app::models {
class RollingShutterNode;
}

namespace marquelle::app::views {

class BaseClipGeometryViewer;

class RollingShutterManipulator : public osgGA::GUIEventHandler {
 public:
  RollingShutterManipulator(BaseClipGeometryViewer* viewer, osgViewer::View* view,
                            models::RollingShutterNode* node);

  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  bool isOverHandle() const { return mCursor == &mMoveCursor || mCursor == &mTiltCursor; }
  bool isDragging() const { return mResults != nullptr; }
  int getHoveredSlice() const { return mSlice; }

  // Of the working copy during a drag, else of the node's results; 0 / (0, 0, 0) without a
  // rolling-shutter rotation for the frame.
  int getSliceCount(int frame) const;
  void getSliceLine(int frame, int slice, osg::Vec3& first, osg::Vec3& second) const;
  // The frame is current, the viewer has a current frame and the Pointer tool is selected.
  bool isActiveFor(int frame) const;
  osg::Switch* getFrameSwitch(int frame) const;

 protected:
  ~RollingShutterManipulator() override;

 private:
  const core::analyser::RollingShutterRotation* findRotation(int frame) const;
  core::clip::AnalysisResults& nodeResults() const;
  // The handle nearest the pointer; in hover mode it also sets the slice, cursor and focal
  // length. Whether one was found.
  bool findHandle(const osgGA::GUIEventAdapter& event, bool hover);
  void setCursor(QCursor* cursor);
  void dragStep();
  void showLive();
  void commit();
  void restoreClip();
  osg::ref_ptr<osg::Switch> buildDecorations(int frame);

  BaseClipGeometryViewer* mViewer;
  osgViewer::View* mView;
  double mFocalLength = 1.0;
  models::RollingShutterNode* mNode;
  std::unique_ptr<core::clip::AnalysisResults> mResults;
  qosgutil::MouseEventStack mEvents;
  std::vector<osg::ref_ptr<osg::Switch>> mFrameSwitches;
  QCursor mTiltCursor;
  QCursor mMoveCursor;
  QCursor mDefaultCursor;
  QCursor* mCursor = nullptr;
  int mSlice = -1;
  bool mHadMouseTracking = false;
};

}  // namespace marquelle::app::views
