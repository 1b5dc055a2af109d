#pragma once

// One image shown in a Qt graphics view through the scene graph, with pan (drag), zoom (wheel,
// double click) and the r and a keys of the viewfinder, and the image's alpha channel shown as
// transparency or not at all. The foreground clip dialog previews a frame in it and centres it
// on the action point. The first image shown is centred at the view's zoom factor 1; later
// images keep the pan and zoom. It shows only a picture, so its surface has no multisampling.
//
// A library of its own, above the 3-D views it is built from (app/qosgutil, app/osggui), though
// it belongs to the application framework's common widgets.
//
// Ownership: the widget holds its scene, the picture element and the event handler; the
// viewfinder lives in the scene graph (its camera's update callback). Construction throws
// core::exception::Exception without OpenGL. Threads: GUI thread only.

#include <osg/ref_ptr>

#include "app/qosgutil/qgl_graphics_view.h"

namespace osg {
class Image;
}

namespace marquelle::app::qosgutil {
class QOSGScene;
}

namespace marquelle::app::osggui {
class EventHandler;
class Image;
class ViewfinderController;
}  // namespace marquelle::app::osggui

namespace marquelle::app::common {

class ImageWidget : public qosgutil::QGLGraphicsView {
  Q_OBJECT

 public:
  explicit ImageWidget(QWidget* parent = nullptr);
  ~ImageWidget() override;

  // Shows the image (null or one without pixels shows nothing) and asks for a redraw at the next
  // pass of the event loop.
  void setImage(osg::Image* image);
  // Centres the view on the image pixel (x, y), y counted downwards from the top; nothing
  // without an image.
  void centerOn(double x, double y);
  bool isShowingAlpha() const { return mShowAlpha; }

 public slots:
  // With true the alpha channel makes the image transparent; with false it is ignored.
  void showAlpha(bool show);

 private:
  osg::ref_ptr<qosgutil::QOSGScene> mScene;
  osg::ref_ptr<osggui::Image> mImage;
  osggui::ViewfinderController* mController;
  osg::ref_ptr<osggui::EventHandler> mEventHandler;
  bool mShowAlpha = true;
  bool mCentred = false;
};

}  // namespace marquelle::app::common
