#pragma once

// The frame view of the main window ("frame", with its graphics view "frameGeometry"): the
// current frame of the selected clip as a flat picture in a 2-D scene, centred, with zoom, pan
// and a return home (the viewfinder), and a background colour kept in the settings under
// "MoviePlayer/BackgroundColour". Stepping through frames keeps the user's zoom and pan; a
// picture of another size, or another origin, centres the view again and resets the zoom. It
// carries the stream overlay that draws and edits the stream shapes over the frame and, as its
// StreamOwner, gives it redraws and the event handler.
//
// The scene is built at the first show (movie_selection_handler_with_graphics_view.h): an
// orthographic camera in the view's pixels under the scene's viewer, holding the picture element
// and a group with the overlay's root. Before that every handler changes only what exists.
//
// Ownership: the view holds its scene, picture element, event handler and overlay; the
// viewfinder belongs to the camera (its update callback). Threads: GUI thread only; redraws go
// through the scene's timer, but a new frame is drawn at the next pass of the event loop.

#include <memory>

#include <osg/ref_ptr>

#include "app/views/movie_selection_handler_with_graphics_view.h"
#include "app/views/movieview/stream_owner.h"

namespace osg {
class Camera;
class Image;
}  // namespace osg

namespace marquelle::app::qosgutil {
class QOSGScene;
}

namespace marquelle::app::osggui {
class EventHandler;
class Image;
class ViewfinderController;
}  // namespace marquelle::app::osggui

namespace marquelle::app::views {

class StreamViewer;

class MovieViewer : public MovieSelectionHandlerWithGraphicsView, public StreamOwner {
  Q_OBJECT

 public:
  explicit MovieViewer(QWidget* parent = nullptr);
  ~MovieViewer() override;

  // A picture is shown (the main window enables its zoom and reset actions by it).
  bool hasImage() const;
  // The player's current frame image and pixel aspect; null and 1 without a current frame.
  osg::ref_ptr<osg::Image> getCurrentFrameImage(float& pixelAspect);

  void newSelection(framework::BaseNode* current, framework::BaseNode* previous) override;
  void setBackgroundColour(const QColor& colour) override;
  QColor getBackgroundColour() override;
  void addActions(QMenu* menu, ActionLookup lookup) override;
  void handleFrameChange() override;

  void requestRedraw() override;
  osggui::EventHandler* getEventHandler() override;

  qosgutil::QOSGScene* getScene() const { return mScene.get(); }
  osggui::ViewfinderController* getViewfinder() const { return mViewfinder; }
  StreamViewer* getStreamViewer() const { return mStreamViewer.get(); }

 public slots:
  void reset();
  void toggleZoomIn();
  void toggleZoomOut();
  void handleImageContentsChange(int first, int count);
  void handleImageContentsChange(int first);
  void handleImageContentsChange();
  void handleFrameGeomChange(int first, int count);

 protected:
  void frameCountChanged(int previousCount, int newCount) override;
  void updateView() override;
  bool createScene() override;

 private:
  void createFrameImage(osg::Camera* camera, osggui::EventHandler* handler);
  // Centres the viewfinder on the picture at scale 1.
  void homeOnImage();
  void toggleZoom(bool zoomIn);
  void connectClip();

  osg::ref_ptr<qosgutil::QOSGScene> mScene;
  osg::ref_ptr<osggui::Image> mImage;
  osggui::ViewfinderController* mViewfinder = nullptr;
  osg::ref_ptr<osggui::EventHandler> mEventHandler;
  std::shared_ptr<StreamViewer> mStreamViewer;
  bool mHomed = false;
  int mImageOrigin = 1;
};

}  // namespace marquelle::app::views
