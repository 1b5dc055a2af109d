/*
 * Builds the surface format of the 3-D views and tries it out on a throwaway context and offscreen
 * surface.
 */
#include "app/qosgutil/opengl_support.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace marquelle::app::qosgutil {

QSurfaceFormat getViewSurfaceFormat(Multisampling multisampling) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setSamples(multisampling == Multisampling::On ? 4 : 0);
  return format;
}

bool isOpenGLUsable() {
  // Contexts and surfaces need a QGuiApplication, so the answer is false before either is built.
  if (!QGuiApplication::instance()) return false;
  QOpenGLContext context;
  context.setFormat(getViewSurfaceFormat());
  if (!context.create()) return false;
  QOffscreenSurface surface;
  // The surface follows the format the context really got, which may differ from the one
  // requested.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid()) return false;
  if (!context.makeCurrent(&surface)) return false;
  context.doneCurrent();
  return true;
}

}  // namespace marquelle::app::qosgutil
