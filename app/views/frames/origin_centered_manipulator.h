#pragma once

// The default camera manipulator of the 3-D panel. The panel shows a nodal clip's frames around
// the camera's projection centre, so the camera stays at the origin and only turns: a drag pans
// and tilts the view direction (with a modifier key held, rolls it about the view axis), a quick
// drag-and-release keeps the view turning by its last step, the wheel, a double click and the
// panel's zoom actions change the vertical field of view (kept within [1, 160] degrees), and
// Space brings back the home direction (with a modifier also the default field of view).
//
// A press over a frame of a clip takes that frame's focal length for the drags that follow; the
// frames are found by the picker the panel gives (setFramePicker), since the scenes that own the
// frames lie above this library. Without a picker, or over empty space, the focal length stays as
// setFocalLength left it.
//
// Ownership: reference counted (osg::ref_ptr), as every camera manipulator; the view is not
// owned and must outlive the manipulator's use. Threads: GUI thread, where the viewer runs its
// event traversal inside Qt's painting.

#include <functional>

#include <osg/Quat>
#include <osg/ref_ptr>
#include <osgGA/CameraManipulator>
#include <osgUtil/LineSegmentIntersector>

#include "app/qosgutil/mouse_event_stack.h"

namespace osgViewer {
class View;
}

namespace marquelle::app::models {
class VideoClipModel;
}

namespace marquelle::app::views {

class OriginCenteredManipulator : public osgGA::CameraManipulator {
 public:
  // The frame under a press: for the hits, nearest first, the clip and the clip row of the first
  // hit that is a displayed frame; false when none is.
  using FramePicker = std::function<bool(const osgUtil::LineSegmentIntersector::Intersections&,
                                         models::VideoClipModel*& clip, int& frame)>;

  static constexpr double kDefaultFieldOfView = 60.0;
  static constexpr double kZoomInFactor = 0.95;
  static constexpr double kZoomOutFactor = 1.0 / 0.95;
  static constexpr double kMinFieldOfView = 1.0;
  static constexpr double kMaxFieldOfView = 160.0;
  static constexpr int kDoubleClickZoomSteps = 5;
  // A release this long (seconds) after the latest pointer event does not throw the view.
  static constexpr double kRestBeforeRelease = 0.02;

  explicit OriginCenteredManipulator(osgViewer::View* view);

  const char* className() const override { return "OriginCentered"; }
  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  void getUsage(osg::ApplicationUsage& usage) const override;

  // The camera's place is the origin and its direction is the manipulator's own.
  void setByMatrix(const osg::Matrixd&) override {}
  void setByInverseMatrix(const osg::Matrixd&) override {}
  osg::Matrixd getMatrix() const override;
  osg::Matrixd getInverseMatrix() const override;

  void setNode(osg::Node* node) override;
  const osg::Node* getNode() const override { return mSceneNode.get(); }
  osg::Node* getNode() override { return mSceneNode.get(); }

  // The eye is always the origin, whatever eye is given.
  void setHomePosition(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up,
                       bool autoComputeHomePosition = false) override;
  void home(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  // The home direction; the field of view stays.
  void home(double time) override;
  void homeWithDefaultZoom(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter);
  void init(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;

  void setFocalLength(double focalLength) { mFocalLength = focalLength; }
  double getFocalLength() const { return mFocalLength; }
  void setFramePicker(FramePicker picker) { mFramePicker = std::move(picker); }

  // Each step scales the field of view by kZoomInFactor or kZoomOutFactor, one per frame.
  void startZoomIn(int steps);
  void startZoomOut(int steps);
  bool isZooming() const { return mZoomIn || mZoomOut; }
  void stopZooming();
  void resetZoom();

  double getFieldOfView() const { return mFieldOfView; }
  const osg::Quat& getRotation() const { return mRotation; }
  bool isAnimating() const { return mAnimating; }

 private:
  // One step: a zoom step, else the rotation of the latest small pointer move; true when the
  // camera changed.
  bool advance();
  void advanceAndRedraw(osgGA::GUIActionAdapter& adapter);
  void applyProjection();
  double aspectRatio() const;
  void setPerspective();
  void pickFocalLength(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter);
  // Forgets the pointer history and starts it with the event.
  void restartEvents(const osgGA::GUIEventAdapter& event);

  qosgutil::MouseEventStack mEvents;
  osg::ref_ptr<osg::Node> mSceneNode;
  osgViewer::View* mView;
  bool mAnimating = false;
  osg::Quat mRotation;
  double mFieldOfView = kDefaultFieldOfView;
  double mNear = 0.1;
  double mFar = 20.0;
  double mFocalLength = 3.0;
  bool mZoomIn = false;
  bool mZoomOut = false;
  int mZoomSteps = 0;
  bool mProjectionSet = false;
  FramePicker mFramePicker;
};

}  // namespace marquelle::app::views
