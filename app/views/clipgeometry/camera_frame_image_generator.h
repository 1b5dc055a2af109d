#pragma once

// The "Direct Renderer": renders, off-screen on the graphics adapter, the picture that the
// virtual camera of a camera move sees at one frame, and hands it to the camera move node
// (CameraMoveNode::postRenderedImage). The node asks for frames it does not hold through
// imageRequested; the generator queues them and renders one horizontal slice of the front frame
// per redraw of the 3-D panel, through a pre-render camera ("Offscreen") placed above the
// panel's scene graph that looks at the same scene from the move's rotation and focal length.
// Slices are whole rows within a pixel budget ("3DViewer/SliceSizePixels"), so frames larger
// than the adapter's frame-buffer limits still render; row 0 of every image is the lowest.
//
// Ownership: the scene viewer owns one for its panel; the node, the viewer, the set and action
// viewers and the parent widget are not owned. The scene-graph callbacks point back at the
// generator, which takes them out of the viewer's scene (detaching) before it goes.
// Threads: GUI thread only; the panel's viewer runs single-threaded, so the update and draw
// callbacks run in the GUI thread while Qt paints, and errors found while drawing travel as
// posted events.

#include <QEvent>
#include <QObject>
#include <deque>
#include <functional>
#include <osg/Image>
#include <osg/Node>
#include <osg/ref_ptr>

#include "app/views/action_lookup.h"

class QAction;
class QMenu;
class QWidget;

namespace osg {
class Camera;
class Group;
class State;
}  // namespace osg

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::framework {
class BaseNode;
}

namespace marquelle::app::models {
class CameraMoveNode;
}

namespace marquelle::app::views {

class ActionViewer;
class SetViewer;

class CameraFrameImageGenerator : public QObject {
  Q_OBJECT

 public:
  // An OpenGL error found while drawing a slice, handled from the event loop.
  class ErrorEvent : public QEvent {
   public:
    ErrorEvent();
    // Registered on first use, kept for the life of the process.
    static QEvent::Type eventType();
  };

  // Whether the graphics state reports an OpenGL error, the text naming the place.
  using GLErrorCheck = std::function<bool(osg::State& state, const char* where)>;

  // The pixel budget when the setting is absent.
  static constexpr int kDefaultSliceSize = 1000000;
  // The budget after a first OpenGL error; at or below it a further error disables the renderer.
  static constexpr int kFallbackSliceSize = 100000;

  CameraFrameImageGenerator(SetViewer* setViewer, ActionViewer* actionViewer,
                            osgViewer::Viewer* viewer, QWidget* parentWidget);
  ~CameraFrameImageGenerator() override;

  // Follows the selection: the nearest camera move at or above the node, or none.
  void setNode(framework::BaseNode* node);
  // Adds the "Direct Renderer" sub-menu with the enable and slice-size actions; always true.
  bool addMenu(QMenu* menu, ActionLookup lookup);

  bool event(QEvent* event) override;

  // Derived from the node and the settings each time (0 without a node). A budget under one
  // row of the frame (a hand-edited setting) is taken as one row.
  int getFrameWidth() const;
  int getFrameHeight() const;
  int getFramePixelCount() const;
  static int getSliceSizeSetting();
  int getSlicePixelCount() const;
  int getSliceRowCount() const;
  int getSliceCount() const;

  // The front of the queue, or 0 when it is empty or outside the move.
  int getRequestedFrame() const;
  // Frames are queued and the set viewer's scene has all its images.
  bool hasPendingRequest() const;
  const std::deque<int>& getQueue() const { return mQueue; }
  int getSliceIndex() const { return mSliceIndex; }
  bool isEnabled() const { return mEnabled; }
  // While the offscreen root and the panel's scene data are held.
  bool isAttached() const;
  models::CameraMoveNode* getNode() const { return mNode; }
  // The pre-render camera while attached, else null.
  osg::Camera* getOffscreenCamera() const;
  QAction* getEnableAction() const { return mEnableAction; }

  // Replaces how the draw callbacks look for OpenGL errors (by default the graphics state's own
  // check); an empty one restores the default.
  void setGLErrorCheck(GLErrorCheck check);

  // --- For the scene-graph callbacks ---

  // Points the camera at slice i of the requested frame; false (camera untouched) when the
  // frame's geometry cannot be drawn (no frames, a focal length or rotation that is not finite).
  bool setUpOffscreenCamera(osg::Camera* camera);
  static void applyBackgroundColour(osg::Camera* camera);
  // The switch's decision for this redraw: drops front frames that cannot be drawn, then
  // whether a slice is to be rendered.
  bool prepareSlice();
  void deliverImage();
  void postErrorEvent();
  bool checkGLErrors(osg::State& state, const char* where) const;

 public slots:
  void handleCameraGeometryChange(int first, int count);
  void handleImageRequest(int frame);
  void setEnabled(bool on);
  void setSliceSize();
  bool requestSliceSize();

 private:
  osg::Camera* createOffscreenCamera();
  void attachOffscreenCamera();
  void detachOffscreenCamera();
  void updateAttachment();
  void copySliceIntoFrameImage();
  void handleError();
  void requestRedraw();
  void requestContinuousUpdate(bool on);

  models::CameraMoveNode* mNode = nullptr;
  osgViewer::Viewer* mViewer;
  SetViewer* mSetViewer;
  ActionViewer* mActionViewer;
  osg::ref_ptr<osg::Group> mOffscreenRoot;
  osg::ref_ptr<osg::Node> mPanelSceneData;
  osg::ref_ptr<osg::Camera> mCamera;
  osg::ref_ptr<osg::Image> mFrameImage;
  osg::ref_ptr<osg::Image> mSliceImage;
  int mSliceIndex = 0;
  std::deque<int> mQueue;
  bool mEnabled = true;
  QAction* mEnableAction = nullptr;
  QAction* mSliceSizeAction = nullptr;
  QWidget* mParentWidget;
  GLErrorCheck mGLErrorCheck;
};

}  // namespace marquelle::app::views
