#pragma once

// The rotations of a camera and between two orientations, in the scene graph's quaternion and in
// the program's (converted by app/models' toQuaternion). Pure functions, any thread.

#include <osg/Matrixd>
#include <osg/Quat>

#include "core/geometry/quaternion.h"

namespace osg {
class Camera;
}

namespace marquelle::app::qosgutil {

// The camera's orientation in world space: the rotation of its inverse view matrix.
osg::Quat getCameraOrientationQuat(const osg::Camera* camera);
void getCameraOrientation(const osg::Camera* camera, core::geometry::Quaternion& orientation);

// The rotation of the camera's view matrix (world to eye).
osg::Quat getViewRotationQuat(const osg::Camera* camera);
void getViewRotation(const osg::Camera* camera, core::geometry::Quaternion& rotation);

// b x a^-1 with the scene graph's product: the rotation that follows a to give b, with a^-1 the
// conjugate of a over its squared length.
core::geometry::Quaternion getRelativeRotation(const osg::Quat& a, const osg::Quat& b);
// The same between the rotations of two matrices.
core::geometry::Quaternion getRelativeRotation(const osg::Matrixd& a, const osg::Matrixd& b);

}  // namespace marquelle::app::qosgutil
