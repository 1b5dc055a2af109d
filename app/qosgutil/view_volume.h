#pragma once

// Clipping a line to what a camera sees. Points are transformed as row vectors (p x M); a plane
// (a, b, c, d) means a x + b y + c z + d = 0 with its normal pointing out of the volume, so a
// point with a x + b y + c z + d > 0 lies outside. Normals need not be of unit length.
// Pure functions of their arguments, any thread.

#include <vector>

#include <osg/Vec3d>
#include <osg/Vec4d>

namespace osg {
class Camera;
}

namespace marquelle::app::qosgutil {

// The tolerance under which a line counts as parallel to a plane or a point as on it.
constexpr double kPlaneEpsilon = 1e-9;

// The parameter t at which p1 + t (p2 - p1) meets the plane; false when the line runs parallel to
// it or p1 lies on it.
bool intersectPlane(const osg::Vec4d& plane, const osg::Vec3d& p1, const osg::Vec3d& p2,
                    double& t, double epsilon = kPlaneEpsilon);

// Narrows [tmin, tmax] of the line p1 + t (p2 - p1) to the side of every plane it crosses and
// moves p1 and p2 to the ends of that range. True when more than one plane bounds the range, or
// when the segment lies wholly outside a plane (the range then collapses to where it crosses it).
bool clipLine(osg::Vec3d& p1, osg::Vec3d& p2, const std::vector<osg::Vec4d>& planes,
              double& tmin, double& tmax);

// The part of the line through the world points p1 and p2 that the camera shows: its side planes
// and, with withNearFar, also its near and far planes. On success p1 and p2 become the ends of
// that part; false, and both unchanged, for a projection that is neither a frustum nor
// orthographic, or a line the volume does not bound.
bool getVisibleExtent(osg::Vec3d& p1, osg::Vec3d& p2, const osg::Camera* camera,
                      bool withNearFar);

}  // namespace marquelle::app::qosgutil
