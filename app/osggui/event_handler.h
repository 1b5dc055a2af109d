#pragma once

// The bridge between the scene graph's event traversal and the in-scene toolkit. Added to a view
// whose scene holds active elements (active.h), it finds the elements under the pointer for
// every pointer event, keeps track of the elements the pointer is over, of the element that has
// captured the pointer and of the element with the focus, synthesizes the toolkit's own events
// (ENTER, LEAVE, DOWN, UP, CLICK, FOCUS_IN, FOCUS_OUT; event.h) and delivers everything to
// Active::handleEvent. The flags of each result (event_sink.h) steer it: CAPTURE makes an
// element the captured one, FOCUS gives it the focus, CONSUME keeps a pointer event at the
// captured element, ANIMATE asks the view for continuous updates. A left press no element takes
// clears the focus and goes to the click controllers; whatever no element takes goes to the
// fallback controllers (controller.h). Event positions are in the coordinates of the given
// orthographic camera, measured from its projection's left and bottom edges.
//
// Ownership: reference counted. The viewer and the camera are not owned. The focus and the
// captured element are held; the elements the pointer is over are observed only, so one removed
// from the scene is simply forgotten. The controller lists hold plain pointers: whoever
// registers a controller keeps it alive while it is registered. reset lets go of the focus and
// the captured element (called from inside handle, once handle returns).
// Threads: the GUI thread, which runs the viewer's event traversal. The controller lock guards
// the two lists only; controllers are called from a copy without it, so a controller may add or
// remove controllers while it is called.

#include <mutex>
#include <vector>

#include <osg/Camera>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include "app/osggui/active.h"
#include "app/osggui/controller.h"

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::osggui {

class EventHandler : public osgGA::GUIEventHandler {
 public:
  EventHandler(osgViewer::Viewer* viewer, osg::Camera* camera);

  using osgGA::GUIEventHandler::handle;
  // Whether the event was handled, also stored in the event (setHandled). Types outside the
  // pointer and focus events count as handled and reach nobody.
  bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

  // A null controller is ignored; removal takes the first entry.
  void addController(Controller* controller);
  void removeController(Controller* controller);
  void addFallbackController(Controller* controller);
  void removeFallbackController(Controller* controller);

  // Forgets the elements the pointer is over and lets go of the focus and the captured element,
  // sending no event; owners call it before they remove or replace elements.
  void reset();

  osgViewer::Viewer* getViewer() const { return mViewer; }
  osg::Camera* getCamera() const { return mCamera; }
  Active* getFocus() const { return mFocus.get(); }

 protected:
  ~EventHandler() override;

 private:
  class HandleScope;

  bool pointerPath(Event& event, osgGA::GUIActionAdapter& aa);
  bool deliverToCaptured(Event& event, osgGA::GUIActionAdapter& aa);
  void leave(const std::vector<osg::ref_ptr<Active>>& candidates, Event& event);
  bool visit(Active* element, Event& event, osgGA::GUIActionAdapter& aa);
  EventSink::Result moveFocus(Active* element, const Event& cause);
  bool focusPath(Event& event, osgGA::GUIActionAdapter& aa);
  bool fallbackPath(const Event& event, osgGA::GUIActionAdapter& aa);
  void dispatchToClickControllers(const Event& event);
  bool isVisited(const Active* element) const;
  // A copy of the list, and whether a controller of the copy is still registered.
  std::vector<Controller*> snapshot(const std::vector<Controller*>& list);
  bool isRegistered(const std::vector<Controller*>& list, const Controller* controller);

  static void synthesizeButtonEvents(Active* element, const Event& cause);

  osgViewer::Viewer* mViewer;
  osg::ref_ptr<Active> mFocus;
  std::vector<osg::observer_ptr<Active>> mVisited;
  osg::ref_ptr<Active> mCaptured;
  osg::Camera* mCamera;
  std::mutex mControllerLock;
  std::vector<Controller*> mClickControllers;
  std::vector<Controller*> mFallbackControllers;
  // How deep calls of handle are nested, and what reset let go of meanwhile.
  int mHandleDepth = 0;
  std::vector<osg::ref_ptr<Active>> mReleasedDuringHandle;
};

}  // namespace marquelle::app::osggui
