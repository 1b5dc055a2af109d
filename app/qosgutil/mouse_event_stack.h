#pragma once

// The two latest pointer events of a camera manipulator, and what a drag needs from them:
// positions (as reported, and normalised to [-1, 1] with +1 at the right and top edges), motion
// and speed, whether the pointer moved a usable amount or is still moving, and the rotation the
// drag stands for (see drag_rotation.h). The record holds the event objects themselves.
//
// Queries that need both events return false, the identity or DBL_MAX while one is missing, and
// write nothing. A plain member of one manipulator: GUI thread, never shared.

#include <osg/Quat>
#include <osg/Vec3>
#include <osg/ref_ptr>
#include <osgGA/GUIEventAdapter>

#include "core/geometry/quaternion.h"

namespace osg {
class Camera;
}

namespace marquelle::app::qosgutil {

class MouseEventStack {
 public:
  MouseEventStack() = default;
  ~MouseEventStack();

  // The latest event becomes the previous one, the event the latest.
  void push(const osgGA::GUIEventAdapter& event);
  void flush();

  // The event's time minus the latest stored event's, in seconds; DBL_MAX without one.
  double getTimeSincePrevious(const osgGA::GUIEventAdapter& event) const;
  // The latest event's modifier mask; 0 without one.
  int getModKeyMask() const;

  bool getPositions(double& latestX, double& latestY, double& previousX, double& previousY) const;
  bool getNormalisedPositions(double& latestX, double& latestY, double& previousX,
                              double& previousY) const;
  // Normalised motion from the previous to the latest event, its length, and the time between.
  bool getMotion(double& dx, double& dy, double& distance, double& dt) const;
  // Moved more than 0.0001 and less than 0.5 (a quarter of the view's width) normalised units.
  bool isSmallMove() const;
  // Covered more than 0.1 normalised units per second between the two events.
  bool isMoving() const;

  // The far-plane points under the latest and the previous position, divided by scale.
  bool getFarPointsInWorld(double scale, const osg::Camera* camera, osg::Vec3& latest,
                           osg::Vec3& previous) const;
  bool getFarPointsInEye(double scale, const osg::Camera* camera, osg::Vec3& latest,
                         osg::Vec3& previous) const;

  // The points under the latest and the previous position on the plane that stands across the
  // camera's view axis at the focal length from its eye, relative to the eye and in world axes:
  // for the 3-D panel's eye at the origin, where the frame at that focal length shows them.
  // False while an event is missing or when a position's ray does not meet that plane ahead.
  bool getRotationOnPlane(double focalLength, const osg::Camera* camera, osg::Vec3& latest,
                          osg::Vec3& previous) const;

  core::geometry::Quaternion getRollQuaternion(double scale, const osg::Camera* camera) const;
  osg::Quat getRollQuat(double scale, const osg::Camera* camera) const;
  core::geometry::Quaternion getWorldTrackballQuaternion(double scale,
                                                         const osg::Camera* camera) const;
  osg::Quat getWorldTrackballQuat(double scale, const osg::Camera* camera) const;
  core::geometry::Quaternion getEyeTrackballQuaternion(double scale,
                                                       const osg::Camera* camera) const;
  osg::Quat getEyeTrackballQuat(double scale, const osg::Camera* camera) const;

 private:
  osg::ref_ptr<const osgGA::GUIEventAdapter> mPrevious;
  osg::ref_ptr<const osgGA::GUIEventAdapter> mLatest;
};

}  // namespace marquelle::app::qosgutil
