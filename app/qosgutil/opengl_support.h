#pragma once

// What the program's 3-D views ask of OpenGL, in one place: the surface format of every view and
// the check, made once at start-up by the shell and again by each view, that the machine can give
// a context of that format. GUI thread only, with a QGuiApplication in place.

#include <QSurfaceFormat>

namespace marquelle::app::qosgutil {

// Whether a view's surface has 4 samples a pixel: they smooth the lines and outlines the views
// draw; a view that shows only pictures gains nothing from them and would pay for them in every
// frame.
enum class Multisampling { On, Off };

// Double-buffered RGBA with depth 24, stencil 8, alpha 8 and (unless asked otherwise) 4 samples,
// in the compatibility profile: the scene graph draws with GL_QUADS, GL_POLYGON, points and line
// widths.
QSurfaceFormat getViewSurfaceFormat(Multisampling multisampling = Multisampling::On);

// True when a context of that format can be created and made current on an offscreen surface;
// false on platforms without OpenGL (offscreen, minimal) or without a usable driver.
bool isOpenGLUsable();

}  // namespace marquelle::app::qosgutil
