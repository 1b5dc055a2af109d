/*
 * Turns pointer, wheel and key events into a camera that stays at the origin: dragging changes
 * only its rotation, and zooming only the field of view of its projection. handle() sorts the
 * events, and advance() carries out one step, either of a running zoom or of the rotation given by
 * the recorded pointer events. While mAnimating is set each FRAME event takes another such step,
 * which is how zooms and thrown rotations go on after the input has ended. The view and its camera
 * may be missing, so they are checked before a projection is set.
 */
#include "app/views/frames/origin_centered_manipulator.h"

#include <osg/ApplicationUsage>
#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/Viewport>
#include <osgViewer/View>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/views/guarded.h"

namespace marquelle::app::views {
namespace {

constexpr int kSpaceKey = 32;

}  // namespace

OriginCenteredManipulator::OriginCenteredManipulator(osgViewer::View* view) : mView(view) {
  // Home is fixed at the origin looking along +z with +y up; computing it from the scene's bounds
  // would move the eye.
  setAutoComputeHomePosition(false);
  osgGA::CameraManipulator::setHomePosition(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1),
                                            osg::Vec3d(0, 1, 0), false);
}

osg::Matrixd OriginCenteredManipulator::getMatrix() const { return osg::Matrixd::rotate(mRotation); }

osg::Matrixd OriginCenteredManipulator::getInverseMatrix() const {
  return osg::Matrixd::rotate(mRotation.inverse());
}

void OriginCenteredManipulator::setNode(osg::Node* node) {
  mSceneNode = node;
  // Only a projection that is still unset is applied, so exchanging the scene later keeps the
  // current zoom.
  if (node != nullptr && mView != nullptr && mView->getCamera() != nullptr && !mProjectionSet) {
    applyProjection();
  }
}

// The caller's eye point is ignored and replaced by the origin; only the direction and the up
// vector can be chosen.
void OriginCenteredManipulator::setHomePosition(const osg::Vec3d&, const osg::Vec3d& center,
                                                const osg::Vec3d& up,
                                                bool autoComputeHomePosition) {
  osgGA::CameraManipulator::setHomePosition(osg::Vec3d(0, 0, 0), center, up,
                                            autoComputeHomePosition);
}

void OriginCenteredManipulator::home(double) {
  // lookAt() gives a view matrix, which maps the world into the camera, while mRotation holds the
  // camera's own orientation, hence the inverse. The field of view is left alone, so going home
  // keeps the zoom.
  mRotation = osg::Matrixd::lookAt(osg::Vec3d(0, 0, 0), _homeCenter, _homeUp).getRotate().inverse();
  // Cleared first so that, without a camera yet, setNode() applies the projection later.
  mProjectionSet = false;
  if (mView != nullptr && mView->getCamera() != nullptr) applyProjection();
  mAnimating = false;
}

void OriginCenteredManipulator::home(const osgGA::GUIEventAdapter& event,
                                     osgGA::GUIActionAdapter& adapter) {
  home(event.getTime());
  adapter.requestRedraw();
  adapter.requestContinuousUpdate(false);
}

void OriginCenteredManipulator::homeWithDefaultZoom(const osgGA::GUIEventAdapter& event,
                                                    osgGA::GUIActionAdapter& adapter) {
  // Has to come before home(), which builds the projection from this value.
  mFieldOfView = kDefaultFieldOfView;
  home(event, adapter);
}

void OriginCenteredManipulator::init(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&) {
  mEvents.flush();
}

// Only arms the zoom; the steps are taken by advance() as FRAME events arrive.
void OriginCenteredManipulator::startZoomIn(int steps) {
  mZoomIn = true;
  mZoomSteps = steps;
  mAnimating = true;
}

void OriginCenteredManipulator::startZoomOut(int steps) {
  mZoomOut = true;
  mZoomSteps = steps;
  mAnimating = true;
}

void OriginCenteredManipulator::stopZooming() {
  mZoomIn = false;
  mZoomOut = false;
  mAnimating = false;
}

void OriginCenteredManipulator::resetZoom() {
  mFieldOfView = kDefaultFieldOfView;
  mProjectionSet = false;
  if (mView != nullptr && mView->getCamera() != nullptr) applyProjection();
  mAnimating = false;
}

// Needs a view with a camera, which the callers check. A missing viewport or one of zero height
// counts as square, which avoids dividing by zero.
double OriginCenteredManipulator::aspectRatio() const {
  const osg::Viewport* viewport = mView->getCamera()->getViewport();
  if (viewport == nullptr || viewport->height() == 0) return 1.0;
  return viewport->width() / viewport->height();
}

void OriginCenteredManipulator::setPerspective() {
  mView->getCamera()->setProjectionMatrixAsPerspective(mFieldOfView, aspectRatio(), mNear, mFar);
  mProjectionSet = true;
}

void OriginCenteredManipulator::applyProjection() {
  mNear = 0.1;
  mFar = 20.0;
  setPerspective();
}

// Returns whether the view changed and needs a redraw. A zoom goes before a rotation. With two
// steps left, two calls change the field of view, and the third finds none, clears the zoom and
// returns false. A step that would leave the allowed range is not shortened to the limit but ends
// the zoom at the last valid value.
bool OriginCenteredManipulator::advance() {
  if (mView != nullptr && (mZoomIn || mZoomOut)) {
    const double fieldOfView = mFieldOfView * (mZoomIn ? kZoomInFactor : kZoomOutFactor);
    if (fieldOfView >= kMinFieldOfView && fieldOfView <= kMaxFieldOfView && mZoomSteps > 0) {
      mFieldOfView = fieldOfView;
      --mZoomSteps;
      if (mView->getCamera() != nullptr) setPerspective();
      return true;
    }
    mZoomIn = false;
    mZoomOut = false;
    mAnimating = false;
    mZoomSteps = 0;
    return false;
  }
  if (!mEvents.isSmallMove()) return false;
  const osg::Camera* camera = mView != nullptr ? mView->getCamera() : nullptr;
  if (camera == nullptr) return false;
  // With a modifier key held the drag rolls the camera; otherwise it turns the view direction.
  const osg::Quat step = mEvents.getModKeyMask() != 0
                             ? mEvents.getRollQuat(mFocalLength, camera)
                             : mEvents.getEyeTrackballQuat(mFocalLength, camera);
  // Quaternion products do not commute: the new step stands on the left so that it acts in the
  // camera's own axes, ahead of the rotation gathered so far.
  mRotation = step * mRotation;
  return true;
}

void OriginCenteredManipulator::advanceAndRedraw(osgGA::GUIActionAdapter& adapter) {
  if (advance()) adapter.requestRedraw();
}

void OriginCenteredManipulator::restartEvents(const osgGA::GUIEventAdapter& event) {
  mEvents.flush();
  mEvents.push(event);
}

// Takes the focal length that scales the following drag from the clip frame under the pointer. If
// nothing is hit or the clip has no camera move, the previous value stays in use.
void OriginCenteredManipulator::pickFocalLength(const osgGA::GUIEventAdapter& event,
                                                osgGA::GUIActionAdapter& adapter) {
  // Only the panel's own viewer can be intersected; any other adapter picks nothing.
  auto* view = dynamic_cast<osgViewer::View*>(&adapter);
  if (view == nullptr || !mFramePicker) return;
  guarded("picking the frame under the pointer", [&] {
    osgUtil::LineSegmentIntersector::Intersections hits;
    if (!view->computeIntersections(event, hits, 0xffffffffu)) return;
    models::VideoClipModel* clip = nullptr;
    int frame = -1;
    if (!mFramePicker(hits, clip, frame) || clip == nullptr) return;
    models::CameraMove* move = clip->getCameraMove();
    if (move != nullptr) mFocalLength = move->getFocalLength(frame);
  });
}

bool OriginCenteredManipulator::handle(const osgGA::GUIEventAdapter& event,
                                       osgGA::GUIActionAdapter& adapter) {
  using Event = osgGA::GUIEventAdapter;
  // Handled ahead of the getHandled() check, so an animation goes on even if another handler has
  // marked the event, and returns false so that other handlers see it too.
  if (event.getEventType() == Event::FRAME) {
    if (mAnimating) {
      advanceAndRedraw(adapter);
    } else {
      adapter.requestContinuousUpdate(false);
    }
    return false;
  }
  if (event.getHandled()) return false;
  switch (event.getEventType()) {
    case Event::PUSH:
      mZoomIn = false;
      mZoomOut = false;
      // Drags are measured from this push, not from events left over from the last one.
      restartEvents(event);
      pickFocalLength(event, adapter);
      advanceAndRedraw(adapter);
      adapter.requestContinuousUpdate(false);
      mAnimating = false;
      return true;
    case Event::DRAG:
      mZoomIn = false;
      mZoomOut = false;
      mEvents.push(event);
      advanceAndRedraw(adapter);
      adapter.requestContinuousUpdate(false);
      mAnimating = false;
      return true;
    case Event::RELEASE:
      // A zoom started by a double click or an action is left running; the release is passed on.
      if (isZooming()) return false;
      // Another button is still down, so the drag continues and is measured afresh from here.
      if (event.getButtonMask() != 0) {
        restartEvents(event);
        advanceAndRedraw(adapter);
        adapter.requestContinuousUpdate(false);
        mAnimating = false;
        return true;
      }
      // A pointer that rested before the release must not throw the view: the flush drops the old
      // movement. Otherwise the last rotation is repeated on each FRAME event until another input
      // stops it.
      if (mEvents.getTimeSincePrevious(event) > kRestBeforeRelease) mEvents.flush();
      if (mEvents.isMoving()) {
        if (advance()) {
          adapter.requestRedraw();
          adapter.requestContinuousUpdate(true);
          mAnimating = true;
        }
        return true;
      }
      restartEvents(event);
      advanceAndRedraw(adapter);
      adapter.requestContinuousUpdate(false);
      mAnimating = false;
      return true;
    case Event::DOUBLECLICK:
      if (event.getModKeyMask() != 0) {
        mZoomOut = true;
      } else {
        mZoomIn = true;
      }
      mZoomSteps = kDoubleClickZoomSteps;
      advanceAndRedraw(adapter);
      adapter.requestContinuousUpdate(true);
      mAnimating = true;
      return true;
    case Event::KEYDOWN:
      if (event.getKey() != kSpaceKey) return false;
      mZoomIn = false;
      mZoomOut = false;
      mEvents.flush();
      mAnimating = false;
      // Any modifier key counts here, not just Ctrl.
      if (event.getModKeyMask() != 0) {
        homeWithDefaultZoom(event, adapter);
      } else {
        home(event, adapter);
      }
      return true;
    case Event::SCROLL:
      switch (event.getScrollingMotion()) {
        case Event::SCROLL_UP:
        case Event::SCROLL_RIGHT:
          mZoomIn = true;
          break;
        case Event::SCROLL_DOWN:
        case Event::SCROLL_LEFT:
          mZoomOut = true;
          break;
        default:
          break;
      }
      // Must be set before advancing, because advance() ends a zoom that has no steps left.
      mZoomSteps = 1;
      mAnimating = false;
      advanceAndRedraw(adapter);
      // The wheel's one step is the whole zoom: left running, it would turn the panel's next
      // zoom action into a stop and make the next release wait for a zoom that never comes.
      mZoomIn = false;
      mZoomOut = false;
      mZoomSteps = 0;
      adapter.requestContinuousUpdate(false);
      return true;
    default:
      return false;
  }
}

void OriginCenteredManipulator::getUsage(osg::ApplicationUsage& usage) const {
  usage.addKeyboardMouseBinding("OriginCentered: Space", "Reset the camera direction to home");
  usage.addKeyboardMouseBinding("OriginCentered: Ctrl-Space",
                                "Reset the camera direction to home and default zoom");
  usage.addKeyboardMouseBinding("OriginCentered: o",
                                "Switch between orthographic and perspective cameras");
}

}  // namespace marquelle::app::views
