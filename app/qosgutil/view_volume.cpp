/*
 * Cuts a line to the part inside a camera's view volume. The volume becomes a set of planes in eye
 * coordinates with normals pointing outwards; the line is moved into those coordinates, clipped
 * against each plane by its parameter t (0 at p1, 1 at p2), and moved back to world coordinates.
 */
#include "app/qosgutil/view_volume.h"

#include <cfloat>
#include <cmath>

#include <osg/Camera>
#include <osg/Matrixd>

namespace marquelle::app::qosgutil {
namespace {

// den: how fast the line approaches the plane's outside; num: how far p1 is inside it.
void crossing(const osg::Vec4d& plane, const osg::Vec3d& p1, const osg::Vec3d& p2, double& den,
              double& num) {
  const osg::Vec3d normal(plane.x(), plane.y(), plane.z());
  den = normal * (p2 - p1);
  num = -(normal * p1 + plane.w());
}

// The plane through the point with the given normal.
osg::Vec4d planeThrough(const osg::Vec3d& normal, const osg::Vec3d& point) {
  return osg::Vec4d(normal, -(normal * point));
}

}  // namespace

bool intersectPlane(const osg::Vec4d& plane, const osg::Vec3d& p1, const osg::Vec3d& p2,
                    double& t, double epsilon) {
  double den, num;
  crossing(plane, p1, p2, den, num);
  // False if the line runs parallel to the plane or p1 lies on it; t is then left alone. For the
  // plane x = 1, (1, 0, 0, -1), and a line from x = 0 to x = 4, den is 4 and num 1, so t is 0.25.
  if (std::fabs(den) <= epsilon || std::fabs(num) <= epsilon) return false;
  t = num / den;
  return true;
}

bool clipLine(osg::Vec3d& p1, osg::Vec3d& p2, const std::vector<osg::Vec4d>& planes,
              double& tmin, double& tmax) {
  const osg::Vec3d start = p1;
  const osg::Vec3d dir = p2 - p1;
  int crossed = 0;
  bool stopped = false;
  for (const osg::Vec4d& plane : planes) {
    double den, num;
    crossing(plane, start, start + dir, den, num);
    if (std::fabs(den) <= kPlaneEpsilon || std::fabs(num) <= kPlaneEpsilon) continue;
    ++crossed;
    const double t = num / den;
    if (den > 0) {
      // Leaving through this plane as t grows.
      if (t < 0) {
        tmin = tmax = t;
        stopped = true;
        break;
      }
      if (t < tmax) tmax = t;
    } else {
      // Entering through it.
      if (t > 1) {
        tmin = tmax = t;
        stopped = true;
        break;
      }
      if (t > tmin) tmin = t;
    }
  }
  p1 = start + dir * tmin;
  p2 = start + dir * tmax;
  // Fewer than two crossings cannot bound the line at both ends. p1 and p2 have been overwritten
  // even when this is false.
  return stopped || crossed > 1;
}

bool getVisibleExtent(osg::Vec3d& p1, osg::Vec3d& p2, const osg::Camera* camera,
                      bool withNearFar) {
  double left, right, bottom, top, zNear, zFar;
  bool frustum = camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar);
  if (!frustum &&
      !camera->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar)) {
    return false;
  }
  // The volume in eye coordinates as a near and a far rectangle; a frustum's near one is the eye.
  double nL = left, nR = right, nB = bottom, nT = top, nZ = -zNear;
  double fL = left, fR = right, fB = bottom, fT = top;
  if (frustum) {
    nL = nR = nB = nT = nZ = 0;
    // A frustum's sides are given at the near plane and grow with distance: near 1, far 100 and
    // left -0.5 give -50 at the far plane.
    const double k = zFar / zNear;
    fL = left * k;
    fR = right * k;
    fB = bottom * k;
    fT = top * k;
  }
  const double dz = -zFar - nZ;
  // In order left, top, right, bottom. For an orthographic volume of -1 to 1 both ways, near 1 and
  // far 3, dz is -2 and the left plane is (-4, 0, 0, -4): inside means x >= -1.
  std::vector<osg::Vec4d> planes = {
      planeThrough(osg::Vec3d(dz, 0, -(fL - nL)) * (fT - fB), osg::Vec3d(nL, nT, nZ)),
      planeThrough(osg::Vec3d(0, -dz, fT - nT) * (fR - fL), osg::Vec3d(nR, nT, nZ)),
      planeThrough(osg::Vec3d(-dz, 0, fR - nR) * (fT - fB), osg::Vec3d(nR, nB, nZ)),
      planeThrough(osg::Vec3d(0, dz, -(fB - nB)) * (fR - fL), osg::Vec3d(nL, nB, nZ)),
  };
  if (withNearFar) {
    const double area = (top - bottom) * (right - left);
    const double k = frustum ? zFar / zNear : 1.0;
    planes.emplace_back(0, 0, area, zNear * area);
    planes.emplace_back(0, 0, -area * k * k, -area * k * k * zFar);
  }
  const osg::Matrixd& eyeFromWorld = camera->getViewMatrix();
  osg::Vec3d e1 = p1 * eyeFromWorld;
  osg::Vec3d e2 = p2 * eyeFromWorld;
  // The float limit, held in a double, leaves room to multiply by the direction without overflow.
  double tmin = -static_cast<double>(FLT_MAX);
  double tmax = static_cast<double>(FLT_MAX);
  // Only the copies e1 and e2 have been clipped, so p1 and p2 keep their values on failure.
  if (!clipLine(e1, e2, planes, tmin, tmax)) return false;
  const osg::Matrixd worldFromEye = camera->getInverseViewMatrix();
  p1 = e1 * worldFromEye;
  p2 = e2 * worldFromEye;
  return true;
}

}  // namespace marquelle::app::qosgutil
