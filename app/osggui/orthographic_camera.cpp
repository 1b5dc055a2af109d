/*
 * Sets up a camera that draws over the finished main view.
 */
#include "app/osggui/orthographic_camera.h"

namespace marquelle::app::osggui {

osg::Camera* createOrthographicCamera(double left, double right, double bottom, double top,
                                      double zNear, double zFar) {
  // Returned with a reference count of zero, so the caller has to take hold of it.
  auto* camera = new osg::Camera;
  camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
  camera->setProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar);
  camera->setViewMatrix(osg::Matrixd::identity());
  camera->setRenderOrder(osg::Camera::POST_RENDER, 0);
  camera->setClearMask(GL_DEPTH_BUFFER_BIT);
  // Clears one bit and keeps the other culling modes.
  camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
  return camera;
}

}  // namespace marquelle::app::osggui
