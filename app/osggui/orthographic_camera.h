#pragma once

// The overlay camera the toolkit's elements are shown under: absolute reference frame, the given
// orthographic projection and an identity view, drawn after the main camera (post render, order
// 0) clearing depth only, and never culling small features. The views make it with
// (0, view width, 0, view height, 0, 1), the toolkit's pixel convention. GUI thread only.

#include <osg/Camera>

namespace marquelle::app::osggui {

// A new camera; the caller adds it to its scene and puts elements under it.
osg::Camera* createOrthographicCamera(double left, double right, double bottom, double top,
                                      double zNear, double zFar);

}  // namespace marquelle::app::osggui
