#include "app/osggui/viewfinder_controller.h"

#include <cmath>

#include <osg/Viewport>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/Viewer>

namespace marquelle::app::osggui {
namespace {

using Adapter = osgGA::GUIEventAdapter;
using Result = EventSink::Result;

constexpr int kHomeKey = 'r';
constexpr int kToggleKey = 'a';
// Zoomed in and out by the same steps, the scale comes back to 1 only up to rounding.
constexpr double kWholePixelScaleTolerance = 1e-9;

// The camera's update callback: it holds the controller, so that the controller has one
// reference count, and carries the update traversal on below the camera.
class CameraUpdate : public osg::NodeCallback {
 public:
  explicit CameraUpdate(ViewfinderController* controller) : mController(controller) {}

  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    (*mController)(node, visitor);
    traverse(node, visitor);
  }

 private:
  osg::ref_ptr<ViewfinderController> mController;
};

}  // namespace

ViewfinderController::ViewfinderController(osg::Camera* camera, const osg::Vec2& homeCentre,
                                           const osg::Vec2& homeAnchor, EventHandler* handler)
    : Controller(true),
      mCamera(camera),
      mViewportSize(0, 0),
      mCentre(homeCentre),
      mHomeCentre(homeCentre),
      mAnchor(homeAnchor),
      mHomeAnchor(homeAnchor),
      mLastPointer(0, 0),
      mEventHandler(handler) {
  setFilter(Adapter::KEYDOWN,
            [this](Active* element, const Event& event) { return acceptAll(element, event); });
  for (int type : {Adapter::PUSH, Adapter::DRAG, Adapter::RELEASE, Adapter::SCROLL,
                   Adapter::DOUBLECLICK}) {
    setFilter(type, [this](Active*, const Event&) { return isEnabled(); });
  }
  setHandler(Adapter::KEYDOWN, [this](Active*, const Event& event) { return handleKey(event); });
  setHandler(Adapter::SCROLL,
             [this](Active*, const Event& event) { return handleZoomEvent(event); });
  setHandler(Adapter::DOUBLECLICK,
             [this](Active*, const Event& event) { return handleZoomEvent(event); });
  setHandler(Adapter::PUSH, [this](Active*, const Event& event) { return handlePush(event); });
  setHandler(Adapter::RELEASE,
             [this](Active*, const Event& event) { return handleRelease(event); });
  setHandler(Adapter::DRAG, [this](Active*, const Event& event) { return handleDrag(event); });
  camera->setUpdateCallback(new CameraUpdate(this));
  if (mEventHandler) mEventHandler->addFallbackController(this);
}

ViewfinderController::~ViewfinderController() {
  if (mEventHandler) mEventHandler->removeFallbackController(this);
  mEventHandler = nullptr;
}

template <typename T>
void ViewfinderController::change(T& member, const T& value) {
  if (member == value) return;
  member = value;
  mDirty = true;
}

void ViewfinderController::startZoomIn(int steps) {
  if (mZoomingIn) return;
  stepZoom(true);
  mZoomingIn = true;
  // One direction at a time: a zoom out under way gives way.
  mZoomingOut = false;
  mRemainingSteps = steps;
}

void ViewfinderController::startZoomOut(int steps) {
  if (mZoomingOut) return;
  stepZoom(false);
  mZoomingOut = true;
  mZoomingIn = false;
  mRemainingSteps = steps;
}

bool ViewfinderController::isZooming() const {
  return mRemainingSteps > 0 && (mZoomingIn || mZoomingOut);
}

void ViewfinderController::stopZooming() {
  mZoomingIn = false;
  mZoomingOut = false;
  switchContinuousUpdateOff();
}

void ViewfinderController::switchContinuousUpdateOff() {
  if (!mEventHandler) return;
  if (osgViewer::Viewer* viewer = mEventHandler->getViewer()) {
    viewer->requestContinuousUpdate(false);
  }
}

void ViewfinderController::home() {
  change(mScale, 1.0);
  mZoomingIn = false;
  mZoomingOut = false;
  change(mCentre, mHomeCentre);
  change(mAnchor, mHomeAnchor);
}

void ViewfinderController::setCentre(const osg::Vec2& centre) { change(mCentre, centre); }

void ViewfinderController::setHomeCentre(const osg::Vec2& centre) {
  if (centre == mHomeCentre) return;
  if (mCentre == mHomeCentre) change(mCentre, centre);
  mHomeCentre = centre;
}

void ViewfinderController::goToHomeCentre() { change(mCentre, mHomeCentre); }

void ViewfinderController::setAnchor(const osg::Vec2& anchor) { change(mAnchor, anchor); }

void ViewfinderController::goToHomeAnchor() { change(mAnchor, mHomeAnchor); }

void ViewfinderController::setScale(double scale) { change(mScale, scale); }

void ViewfinderController::resetScale() {
  change(mScale, 1.0);
  mZoomingIn = false;
  mZoomingOut = false;
}

void ViewfinderController::setViewportSize(const osg::Vec2& size) { change(mViewportSize, size); }

void ViewfinderController::stepZoom(bool zoomIn) {
  change(mScale, zoomIn ? mScale / kZoomStep : mScale * kZoomStep);
}

void ViewfinderController::applyProjection(osg::Camera* camera) {
  const double w = mScale * mViewportSize.x();
  const double h = mScale * mViewportSize.y();
  double left, right, bottom, top, zNear = 0.0, zFar = 1.0;
  // A camera that is not orthographic gets the toolkit's depth range.
  if (!camera->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar)) {
    zNear = 0.0;
    zFar = 1.0;
  }
  left = mCentre.x() - w * mAnchor.x();
  bottom = mCentre.y() - h * mAnchor.y();
  // At scale 1 a scene unit is a screen pixel: on a fraction of a pixel (an odd image or view
  // size puts the centre there) every screen pixel would fall between two image pixels and the
  // picture would be blurred.
  if (std::abs(mScale - 1.0) < kWholePixelScaleTolerance) {
    left = std::floor(left + 0.5);
    bottom = std::floor(bottom + 0.5);
  }
  right = left + w;
  top = bottom + h;
  camera->setProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar);
}

void ViewfinderController::operator()(osg::Node* node, osg::NodeVisitor*) {
  osg::Camera* camera = node ? node->asCamera() : nullptr;
  if (camera && camera->getViewport()) {
    const osg::Viewport* viewport = camera->getViewport();
    change(mViewportSize, osg::Vec2(static_cast<float>(viewport->width()),
                                    static_cast<float>(viewport->height())));
  }
  if (mZoomingIn || mZoomingOut) {
    if (mRemainingSteps == 0) {
      mZoomingIn = false;
      mZoomingOut = false;
      switchContinuousUpdateOff();
    } else {
      stepZoom(mZoomingIn);
      --mRemainingSteps;
    }
  }
  // A view of no extent has no projection: it waits for its viewport.
  if (mDirty && mViewportSize.x() > 0 && mViewportSize.y() > 0) {
    applyProjection(mCamera);
    mDirty = false;
  }
}

EventSink::Result ViewfinderController::handleKey(const Event& event) {
  const int key = event.getAdapter()->getKey();
  if (mEnabled && key == kHomeKey) {
    home();
    return Result::done();
  }
  if (key == kToggleKey) {
    mEnabled = !mEnabled;
    return Result::done();
  }
  return {};
}

void ViewfinderController::aimAt(const Event& event) {
  const Adapter* adapter = event.getAdapter();
  const osg::Matrixd sceneFromClip =
      osg::Matrixd::inverse(mCamera->getViewMatrix() * mCamera->getProjectionMatrix());
  const double xn = adapter->getXnormalized();
  const double yn = adapter->getYnormalized();
  const osg::Vec3d underPointer = osg::Vec3d(xn, yn, 0) * sceneFromClip;
  change(mCentre, osg::Vec2(static_cast<float>(underPointer.x()),
                            static_cast<float>(underPointer.y())));
  // Where the pointer is, from the view's left and bottom edges: taken from the normalised
  // position, which follows the event's own y direction (the viewer hands its events on with y
  // upwards), so that the point under the pointer stays there.
  change(mAnchor, osg::Vec2(static_cast<float>((xn + 1.0) * 0.5),
                            static_cast<float>((yn + 1.0) * 0.5)));
}

EventSink::Result ViewfinderController::handleZoomEvent(const Event& event) {
  const Adapter* adapter = event.getAdapter();
  bool zoomIn = false;
  bool zoomOut = false;
  bool animated = false;
  bool aim = false;
  const bool viewportKnown = mViewportSize.x() > 0 && mViewportSize.y() > 0;
  if (event.getType() == Adapter::SCROLL) {
    const Adapter::ScrollingMotion motion = adapter->getScrollingMotion();
    zoomIn = motion == Adapter::SCROLL_UP || motion == Adapter::SCROLL_RIGHT;
    zoomOut = motion == Adapter::SCROLL_DOWN || motion == Adapter::SCROLL_LEFT;
    const float x = event.getWindowX();
    const float y = event.getWindowY();
    aim = x > 0 && x < mViewportSize.x() && y > 0 && y < mViewportSize.y();
  } else {
    zoomIn = adapter->getModKeyMask() == 0;
    zoomOut = !zoomIn;
    animated = true;
    // Before the first frame there is no viewport to aim in: the view zooms about its centre.
    aim = viewportKnown;
  }
  if (!zoomIn && !zoomOut) return {};
  if (aim) aimAt(event);
  stepZoom(zoomIn);
  Result result = Result::done();
  if (animated) {
    mZoomingIn = zoomIn;
    mZoomingOut = zoomOut;
    mRemainingSteps = kAnimationSteps;
    result |= Result::animate();
  } else {
    result |= Result::handled();
  }
  return result;
}

EventSink::Result ViewfinderController::handlePush(const Event& event) {
  if (mZoomingIn || mZoomingOut) {
    mZoomingIn = false;
    mZoomingOut = false;
    return Result::done();
  }
  mDragging = true;
  mLastPointer.set(event.getX(), event.getY());
  return Result::done() | Result::capture();
}

EventSink::Result ViewfinderController::handleDrag(const Event& event) {
  if (!mDragging) return {};
  const osg::Vec2 pointer(event.getX(), event.getY());
  change(mCentre, mCentre + (mLastPointer - pointer));
  mLastPointer = pointer;
  return Result::capture() | Result::animate();
}

EventSink::Result ViewfinderController::handleRelease(const Event&) {
  if (mDragging) {
    mDragging = false;
    return Result::done();
  }
  if (mZoomingIn || mZoomingOut) return Result::animate();
  return {};
}

}  // namespace marquelle::app::osggui
