#pragma once

// The in-scene toolkit without OpenGL, for tests and benchmarks: a viewer embedded in a window
// of the given size that never draws, an overlay camera in the toolkit's pixel convention
// (createOrthographicCamera, the window's viewport) for elements, hand-made scene-graph events
// as the viewer's event traversal hands them on (window coordinates with y upwards from the
// bottom, the window as their graphics context), and an action adapter that records what it is
// asked. Picks are the scene graph's CPU intersections. Header-only; links app_osggui.
//
//   ToolkitScene scene;
//   scene.overlay().addChild(element.get());
//   handler->handle(*scene.press(150, 100), scene.adapter());

#include <string>
#include <vector>

#include <osg/Camera>
#include <osg/ref_ptr>
#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/Viewer>

#include "app/osggui/orthographic_camera.h"

namespace marquelle::testing {

// Records the continuous updates asked for, in order ("on", "off"), and counts redraws.
class RecordingActionAdapter : public osgGA::GUIActionAdapter {
 public:
  void requestRedraw() override { ++redraws; }
  void requestContinuousUpdate(bool needed = true) override {
    continuousUpdates.push_back(needed ? "on" : "off");
  }
  void requestWarpPointer(float, float) override {}

  std::vector<std::string> continuousUpdates;
  int redraws = 0;
};

// A viewer whose own continuous-update requests (those a controller makes through the event
// handler's viewer) are recorded as well.
class RecordingViewer : public osgViewer::Viewer {
 public:
  void requestContinuousUpdate(bool needed = true) override {
    continuousUpdates.push_back(needed ? "on" : "off");
    osgViewer::Viewer::requestContinuousUpdate(needed);
  }

  std::vector<std::string> continuousUpdates;
};

class ToolkitScene {
 public:
  using Adapter = osgGA::GUIEventAdapter;

  explicit ToolkitScene(int width = 640, int height = 480)
      : mWidth(width), mHeight(height), mViewer(new RecordingViewer), mRoot(new osg::Group) {
    mViewer->setUpViewerAsEmbeddedInWindow(0, 0, width, height);
    mWindow = mViewer->getCamera()->getGraphicsContext();
    // What the viewer's event traversal leaves in its event state: picks read the window and
    // the direction of y from it.
    Adapter* state = mViewer->getEventQueue()->getCurrentEventState();
    state->setGraphicsContext(mWindow);
    state->setMouseYOrientation(Adapter::Y_INCREASING_UPWARDS);
    state->setInputRange(0, 0, static_cast<float>(width), static_cast<float>(height));
    mOverlay = app::osggui::createOrthographicCamera(0, width, 0, height, 0, 1);
    mOverlay->setViewport(mViewer->getCamera()->getViewport());
    mRoot->addChild(mOverlay.get());
    mViewer->setSceneData(mRoot.get());
  }

  RecordingViewer& viewer() { return *mViewer; }
  osg::Camera& overlay() { return *mOverlay; }
  RecordingActionAdapter& adapter() { return mAdapter; }
  int width() const { return mWidth; }
  int height() const { return mHeight; }

  // An event of the type at window position (x, y), y from the bottom.
  osg::ref_ptr<Adapter> event(int type, float x, float y) const {
    osg::ref_ptr<Adapter> event = new Adapter;
    event->setEventType(static_cast<Adapter::EventType>(type));
    event->setGraphicsContext(mWindow);
    event->setInputRange(0, 0, static_cast<float>(mWidth), static_cast<float>(mHeight));
    event->setMouseYOrientation(Adapter::Y_INCREASING_UPWARDS);
    event->setX(x);
    event->setY(y);
    return event;
  }
  // A press, drag or release with the button held (the button mask keeps it held for a drag
  // and drops it for a release).
  osg::ref_ptr<Adapter> press(float x, float y, int button = Adapter::LEFT_MOUSE_BUTTON,
                              int modifiers = 0) const {
    osg::ref_ptr<Adapter> e = event(Adapter::PUSH, x, y);
    e->setButton(button);
    e->setButtonMask(button);
    e->setModKeyMask(modifiers);
    return e;
  }
  osg::ref_ptr<Adapter> drag(float x, float y, int button = Adapter::LEFT_MOUSE_BUTTON) const {
    osg::ref_ptr<Adapter> e = event(Adapter::DRAG, x, y);
    e->setButtonMask(button);
    return e;
  }
  osg::ref_ptr<Adapter> release(float x, float y, int button = Adapter::LEFT_MOUSE_BUTTON) const {
    osg::ref_ptr<Adapter> e = event(Adapter::RELEASE, x, y);
    e->setButton(button);
    return e;
  }
  osg::ref_ptr<Adapter> move(float x, float y) const { return event(Adapter::MOVE, x, y); }
  osg::ref_ptr<Adapter> key(int key, int modifiers = 0) const {
    osg::ref_ptr<Adapter> e = event(Adapter::KEYDOWN, 0, 0);
    e->setKey(key);
    e->setModKeyMask(modifiers);
    return e;
  }
  osg::ref_ptr<Adapter> scroll(Adapter::ScrollingMotion motion, float x, float y) const {
    osg::ref_ptr<Adapter> e = event(Adapter::SCROLL, x, y);
    e->setScrollingMotion(motion);
    return e;
  }

 private:
  int mWidth;
  int mHeight;
  osg::ref_ptr<RecordingViewer> mViewer;
  osg::ref_ptr<osg::Group> mRoot;
  osg::ref_ptr<osg::Camera> mOverlay;
  osg::GraphicsContext* mWindow = nullptr;
  RecordingActionAdapter mAdapter;
};

}  // namespace marquelle::testing
