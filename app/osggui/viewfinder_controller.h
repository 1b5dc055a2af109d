#pragma once

// The zoom and pan of a flat (orthographic) view: a zoom scale (scene units per viewport pixel),
// the scene point the view is centred on and where in the view that point is shown (the anchor,
// as fractions of the view's width and height from its left and bottom edges). Pointer drags pan,
// the wheel zooms about the pointer by one step of 1.05, a double click zooms in (with a modifier
// out) about the pointer in five further animated steps, r returns home and a toggles the
// controller on and off. It takes the events no element has handled, as a fallback controller of
// the event handler, and writes the resulting projection into its camera once per frame.
//
// Ownership: reference counted, with one count: the camera's update callback is a small
// forwarder holding the controller (the camera owns it); the controller holds its event handler
// and knows the camera by a plain pointer. Threads: GUI thread only (the viewer's traversals).

#include <osg/Camera>
#include <osg/NodeCallback>
#include <osg/Vec2>
#include <osg/ref_ptr>

#include "app/osggui/controller.h"
#include "app/osggui/event_handler.h"

namespace marquelle::app::osggui {

class ViewfinderController : public Controller {
 public:
  // Registers with the handler (none allowed) as a fallback controller and becomes the camera's
  // update callback.
  ViewfinderController(osg::Camera* camera, const osg::Vec2& homeCentre,
                       const osg::Vec2& homeAnchor, EventHandler* handler);

  // 1.05 per step; a double click runs 5 steps after its first.
  static constexpr double kZoomStep = 1.05;
  static constexpr int kAnimationSteps = 5;

  // One step at once, then one per frame for the steps given; nothing while already zooming
  // that way.
  void startZoomIn(int steps);
  void startZoomOut(int steps);
  bool isZooming() const;
  // Ends the animation and switches the view's continuous update off.
  void stopZooming();
  // Scale 1, no animation, the home centre and anchor.
  void home();
  void setCentre(const osg::Vec2& centre);
  osg::Vec2 getCentre() const { return mCentre; }
  // A centre that is at home follows the home centre.
  void setHomeCentre(const osg::Vec2& centre);
  osg::Vec2 getHomeCentre() const { return mHomeCentre; }
  void goToHomeCentre();
  void setAnchor(const osg::Vec2& anchor);
  osg::Vec2 getAnchor() const { return mAnchor; }
  void goToHomeAnchor();
  void setScale(double scale);
  double getScale() const { return mScale; }
  void resetScale();
  void setViewportSize(const osg::Vec2& size);
  osg::Vec2 getViewportSize() const { return mViewportSize; }
  // Writes the projection of the current scale, centre and anchor into the camera; at scale 1
  // its left and bottom edges lie on whole scene units, so that image pixels meet screen pixels.
  void applyProjection(osg::Camera* camera);
  bool isEnabled() const { return mEnabled; }

  // The update of the camera, each frame: takes the viewport's size, advances an animation and
  // writes the projection when anything changed.
  void operator()(osg::Node* node, osg::NodeVisitor* visitor);

  EventHandler* getEventHandler() const { return mEventHandler.get(); }

 protected:
  ~ViewfinderController() override;

 private:
  Result handleKey(const Event& event);
  Result handleZoomEvent(const Event& event);
  Result handlePush(const Event& event);
  Result handleRelease(const Event& event);
  Result handleDrag(const Event& event);
  // Centres the view on the scene point under the pointer, shown where the pointer is.
  void aimAt(const Event& event);
  // One step of 1.05 in or out.
  void stepZoom(bool zoomIn);
  void switchContinuousUpdateOff();
  template <typename T>
  void change(T& member, const T& value);

  osg::Camera* mCamera;
  double mScale = 1.0;
  osg::Vec2 mViewportSize;
  osg::Vec2 mCentre;
  osg::Vec2 mHomeCentre;
  osg::Vec2 mAnchor;
  osg::Vec2 mHomeAnchor;
  osg::Vec2 mLastPointer;
  bool mDragging = false;
  bool mEnabled = true;
  bool mDirty = true;
  bool mZoomingIn = false;
  bool mZoomingOut = false;
  int mRemainingSteps = 0;
  osg::ref_ptr<EventHandler> mEventHandler;
};

}  // namespace marquelle::app::osggui
