#pragma once

// Conversions between the program's rotation type (core::geometry::Quaternion) and the scene
// graph's (osg::Quat), through angle and axis. They live with the clip models, the lowest
// application library that needs them; the scene-graph libraries above use these same ones.
//
// The angle is taken unwrapped (2 acos s, in [0, 2 pi]), so a quaternion with a negative scalar
// part keeps its sign through a round trip. Plain functions, safe on any thread.

#include <osg/Quat>

#include "core/geometry/quaternion.h"

namespace marquelle::app::models {

// The same rotation as an osg::Quat (osg::Quat::makeRotate of the angle and axis).
void toOsgQuat(const core::geometry::Quaternion& rotation, osg::Quat& out);
// The same rotation as a Quaternion (from osg::Quat::getRotate's angle and axis). The identity
// maps to the identity.
void toQuaternion(const osg::Quat& rotation, core::geometry::Quaternion& out);

}  // namespace marquelle::app::models
