#pragma once

// Rotations that a pointer drag stands for, from two pointer positions in normalised device
// coordinates ([-1, 1], +1 at the right and top edges): (x1, y1) is the latest position, (x2, y2)
// the previous one. A roll turns about the viewing axis; a trackball turns the ray under the
// latest position onto the ray under the previous one, through the camera's view and projection
// (world) or its projection alone (eye). The far-plane points are divided by scale, which must
// not be 0; the roll forms take scale and camera like the others and use neither.
//
// Degenerate drags give the identity: parallel rays (no axis) and rounding that would put a
// cosine outside [-1, 1]. Pure functions of their arguments, any thread.

#include <osg/Quat>
#include <osg/Vec3>

#include "core/geometry/quaternion.h"

namespace osg {
class Camera;
}

namespace marquelle::app::qosgutil {

core::geometry::Quaternion rollQuaternion(double x1, double y1, double x2, double y2,
                                          double scale, const osg::Camera* camera);
osg::Quat rollQuat(double x1, double y1, double x2, double y2, double scale,
                   const osg::Camera* camera);

// The points of the far plane under the two positions, in world or in eye coordinates.
void unprojectToWorldFar(double x1, double y1, double x2, double y2, double scale,
                         const osg::Camera* camera, osg::Vec3& p1, osg::Vec3& p2);
void unprojectToEyeFar(double x1, double y1, double x2, double y2, double scale,
                       const osg::Camera* camera, osg::Vec3& p1, osg::Vec3& p2);

// The trackball rotation as an axis (not normalised, zero for parallel rays) and an angle.
void worldTrackball(double x1, double y1, double x2, double y2, double scale,
                    const osg::Camera* camera, double& axisX, double& axisY, double& axisZ,
                    double& angle);
core::geometry::Quaternion worldTrackballQuaternion(double x1, double y1, double x2, double y2,
                                                    double scale, const osg::Camera* camera);
osg::Quat worldTrackballQuat(double x1, double y1, double x2, double y2, double scale,
                             const osg::Camera* camera);

void eyeTrackball(double x1, double y1, double x2, double y2, double scale,
                  const osg::Camera* camera, double& axisX, double& axisY, double& axisZ,
                  double& angle);
core::geometry::Quaternion eyeTrackballQuaternion(double x1, double y1, double x2, double y2,
                                                  double scale, const osg::Camera* camera);
osg::Quat eyeTrackballQuat(double x1, double y1, double x2, double y2, double scale,
                           const osg::Camera* camera);

// The roll about the eye-space point (centreX, centreY) that turns the far-plane point under the
// previous position onto the one under the latest, in the plane across the viewing axis.
core::geometry::Quaternion eyeRollQuaternion(double x1, double y1, double x2, double y2,
                                             double scale, double centreX, double centreY,
                                             const osg::Camera* camera);

}  // namespace marquelle::app::qosgutil
