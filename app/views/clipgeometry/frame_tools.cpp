/*
 * Turns mouse events in the 3-D view into changes of a clip's camera geometry, or into the
 * selection of a frame. Transformer carries a drag from push to release: the push picks the
 * current frame and detaches its node's update callback, drag steps edit that node's matrix
 * directly, and the release puts the callback back, commits the final matrix through the viewer
 * and has the scene rebuild the frame. The rotators supply only the matrix arithmetic of a step,
 * while Zoomer replaces the whole step and works on another node. FrameIdentifier keeps no drag
 * state and answers a single left push.
 */
#include "app/views/clipgeometry/frame_tools.h"

#include <algorithm>
#include <vector>

#include <osg/Camera>
#include <osgViewer/View>

#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/guarded.h"

namespace marquelle::app::views {
namespace {

// The view behind the adapter; null for any other adapter, which then picks nothing.
osgViewer::View* viewOf(osgGA::GUIActionAdapter& adapter) {
  return dynamic_cast<osgViewer::View*>(&adapter);
}

bool passesRenderToTextureCamera(const osg::NodePath& path) {
  return std::any_of(path.begin(), path.end(), [](const osg::Node* node) {
    const osg::Camera* camera = node->asCamera();
    return camera != nullptr && camera->isRenderToTextureCamera();
  });
}

bool isLeftPush(const osgGA::GUIEventAdapter& event) {
  return event.getEventType() == osgGA::GUIEventAdapter::PUSH &&
         event.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
}

}  // namespace

bool FrameTransformTool::isEnabled() const { return mViewer->hasCurrentFrame(this); }

int FrameTransformTool::getCurrentFrame() const { return mViewer->getCurrentFrame(); }

bool FrameIdentifierTool::isEnabled() const { return mViewer->isCurrentSelectionModel(); }

Transformer::Transformer(BaseClipGeometryViewer* viewer, std::shared_ptr<ui::Tool> tool)
    : mViewer(viewer), mTool(std::move(tool)) {}

// Gives -1 when the tool is missing or is not a FrameTransformTool; callers take a negative number
// as nothing to drag.
int Transformer::currentFrame() const {
  auto* tool = dynamic_cast<FrameTransformTool*>(mTool.get());
  return tool != nullptr ? tool->getCurrentFrame() : -1;
}

// Hits come nearest first, so this finds the nearest one whose path runs through the current
// frame's node. Other frames in front do not block it, which lets a partly covered frame be
// dragged. On failure found is left as it was.
bool Transformer::findCurrentFrame(const Intersections& hits, Intersection& found) const {
  const ClipGeometryScenePtr scene = mViewer->getScene();
  const int frame = currentFrame();
  if (!scene || frame < 0 || frame >= static_cast<int>(scene->getFrameCount())) return false;
  const osg::Node* node = scene->getFrame(frame)->getNode();
  if (node == nullptr) return false;
  for (const Intersection& hit : hits) {
    const osg::NodePath& path = hit.nodePath;
    if (std::find(path.begin(), path.end(), node) == path.end()) continue;
    if (passesRenderToTextureCamera(path)) continue;
    found = hit;
    return true;
  }
  return false;
}

osg::ref_ptr<osg::MatrixTransform> Transformer::getFrameNode(int frame) {
  return mViewer->getScene()->getFrameNode(frame);
}

bool Transformer::commitTransform(const osg::Matrixd& matrix) {
  return mViewer->rotateFrames(matrix, mMode);
}

// The event counts as used only once a branch has run through; a push that misses the current
// frame, or a drag without a preceding successful push, returns false.
bool Transformer::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) {
  if (!mTool || !mTool->isActive()) return false;
  bool used = false;
  guarded("dragging a frame", [&] {
    osgViewer::View* view = viewOf(adapter);
    switch (event.getEventType()) {
      case osgGA::GUIEventAdapter::PUSH: {
        if (view == nullptr || event.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
          return;
        }
        Intersections hits;
        Intersection hit;
        // With all mask bits set, only nodes whose own mask is 0 are left out of the pick.
        view->computeIntersections(event, hits, 0xffffffff);
        const int frame = currentFrame();
        if (frame < 0 || !findCurrentFrame(hits, hit)) return;
        mFrameNode = getFrameNode(frame);
        if (!mFrameNode) return;
        mSavedCallback = mFrameNode->getUpdateCallback();
        // The model must not overwrite the live change while the drag lasts.
        mFrameNode->setUpdateCallback(nullptr);
        mViewer->getScene()->setDirty();
        // A copy, because the next step needs this pointer position after the current event is
        // gone.
        mLastEvent = new osgGA::GUIEventAdapter(event);
        mDragging = true;
        mMoved = false;
        // Ctrl is read at the push only, so pressing or releasing it during the drag does not
        // change the mode that is committed.
        mMode = (event.getModKeyMask() & osgGA::GUIEventAdapter::MODKEY_CTRL) != 0 ? 2 : 1;
        used = true;
        return;
      }
      case osgGA::GUIEventAdapter::DRAG:
        if (!mDragging) return;
        if (drag(event, adapter)) mMoved = true;
        adapter.requestRedraw();
        used = true;
        return;
      case osgGA::GUIEventAdapter::RELEASE: {
        if (!mDragging) return;
        mDragging = false;
        // Read before the callback returns, since the callback may then set the node from the
        // model and the dragged matrix would be lost.
        const osg::Matrixd matrix = mFrameNode->getMatrix();
        mFrameNode->setUpdateCallback(mSavedCallback.get());
        // A click without movement commits nothing, though the frame is still rebuilt below.
        if (mMoved) {
          guarded("handing over a dragged frame", [&] { commitTransform(matrix); });
        }
        // The frame is rebuilt from the model: a refused change springs back.
        if (const ClipGeometryScenePtr scene = mViewer->getScene()) {
          scene->handleFrameChanged(currentFrame(), 1);
        }
        adapter.requestRedraw();
        used = true;
        return;
      }
      default:
        return;
    }
  });
  return used;
}

// Casts the rays of the last and the present pointer position against the scene as it stands now,
// so both points are measured under the same node matrix. The last event advances only when a step
// succeeds: if the pointer goes from x 100 to 110 off the frame and then to 120 on it, the next
// step covers 100 to 120.
bool Transformer::drag(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) {
  if (!mFrameNode || !mLastEvent) return false;
  osg::Matrixd matrix = mFrameNode->getMatrix();
  if (event.getX() == mLastEvent->getX() && event.getY() == mLastEvent->getY()) return false;
  osgViewer::View* view = viewOf(adapter);
  if (view == nullptr) return false;
  Intersections currentHits;
  Intersections previousHits;
  view->computeIntersections(event, currentHits, 0xffffffff);
  view->computeIntersections(*mLastEvent, previousHits, 0xffffffff);
  if (currentHits.empty() || previousHits.empty()) return false;
  Intersection current;
  Intersection previous;
  if (!findCurrentFrame(currentHits, current) || !findCurrentFrame(previousHits, previous)) {
    return false;
  }
  const bool changed = transform(matrix, previous, current);
  if (changed) {
    mFrameNode->setMatrix(matrix);
    mViewer->getScene()->setDirty();
    mLastEvent = new osgGA::GUIEventAdapter(event);
  }
  return changed;
}

bool RotatorXY::transform(osg::Matrixd& matrix, const Intersection& previous,
                          const Intersection& current) {
  osg::Vec3f p = previous.getLocalIntersectPoint();
  osg::Vec3f q = current.getLocalIntersectPoint();
  // Into the coordinates of the dragged node's children: the frame turns about the eye.
  const osg::NodePath& path = previous.nodePath;
  // Local points are relative to the drawable that was hit, so each transform between it and the
  // dragged node is applied, innermost first. The dragged node's own matrix is left out because
  // the turn is put in front of it.
  for (auto node = path.rbegin(); node != path.rend() && *node != mFrameNode.get(); ++node) {
    if (auto* transform = dynamic_cast<osg::MatrixTransform*>(*node)) {
      p = p * transform->getMatrix();
      q = q * transform->getMatrix();
    }
  }
  osg::Matrixd turn;
  // Only the directions from the eye count, not the lengths: dragging from (0, 0, 1) to (1, 0, 1)
  // turns the frame by 45 degrees about y. OSG multiplies row vectors, so turn * matrix turns
  // first and then applies the old rotation.
  turn.makeRotate(p, q);
  matrix = turn * matrix;
  return true;
}

// Rolls the frame about its local z axis by the angle between the two points as seen from the
// local origin. At equal depth, (1, 0) to (0, 1) gives 90 degrees, while (1, 0) to (2, 0) gives
// none.
bool RotatorZ::transform(osg::Matrixd& matrix, const Intersection& previous,
                         const Intersection& current) {
  const osg::Vec3f p = previous.getLocalIntersectPoint();
  const osg::Vec3f q = current.getLocalIntersectPoint();
  osg::Matrixd roll;
  roll.makeRotate(osg::Vec3d(p.x(), p.y(), 0.0), osg::Vec3d(q.x(), q.y(), q.z() - p.z()));
  matrix = roll * matrix;
  return true;
}

osg::ref_ptr<osg::MatrixTransform> Zoomer::getFrameNode(int frame) {
  return mViewer->getScene()->getFocalLengthNode(frame);
}

bool Zoomer::commitTransform(const osg::Matrixd& matrix) {
  return mViewer->zoomFrames(matrix, false);
}

// Needs no pick, so the zoom goes on when the pointer leaves the frame. Only the translation is
// scaled, by vertical movement in normalized coordinates, which run from -1 at the bottom to 1 at
// the top: going up from 0 to 0.2 makes w -0.1, and a translation of (0, 0, 2) becomes about (0,
// 0, 1.8).
bool Zoomer::drag(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter&) {
  if (!mFrameNode || !mLastEvent) return false;
  osg::Matrixd matrix = mFrameNode->getMatrix();
  const osg::Vec3f t = matrix.getTrans();
  if (event.getX() == mLastEvent->getX() && event.getY() == mLastEvent->getY()) return false;
  const float w = (mLastEvent->getYnormalized() - event.getYnormalized()) * 0.5f;
  matrix.setTrans(t * (1.0f + w));
  mFrameNode->setMatrix(matrix);
  // The viewer hears of each step with true, and of the final matrix with false from
  // commitTransform.
  mViewer->zoomFrames(matrix, true);
  mViewer->getScene()->setDirty();
  mLastEvent = new osgGA::GUIEventAdapter(event);
  return true;
}

FrameIdentifier::FrameIdentifier(BaseClipGeometryViewer* viewer, std::shared_ptr<ui::Tool> tool)
    : mViewer(viewer), mTool(std::move(tool)) {}

bool FrameIdentifier::handle(const osgGA::GUIEventAdapter& event,
                             osgGA::GUIActionAdapter& adapter) {
  if (!mTool || !mTool->isActive() || !isLeftPush(event)) return false;
  bool accepted = false;
  guarded("identifying a frame", [&] {
    osgViewer::View* view = viewOf(adapter);
    if (view == nullptr) return;
    osgUtil::LineSegmentIntersector::Intersections hits;
    view->computeIntersections(event, hits, 0xffffffff);
    std::vector<ClipGeometryScene::ClipNodeCB*> callbacks;
    ClipGeometryScene::collectClipNodeCallbacks(hits, callbacks);
    // Candidates are tried from the nearest back until the viewer accepts one, so a refused frame
    // does not hide those behind it. The clip is passed along with the number because the number
    // alone does not tell which clip's scene was hit.
    for (ClipGeometryScene::ClipNodeCB* callback : callbacks) {
      if (callback->getScene() == nullptr || !callback->getFrame()) continue;
      if (mViewer->selectFrame(callback->getScene()->getClipModel(),
                               callback->getFrame()->getNumber())) {
        accepted = true;
        return;
      }
    }
  });
  return accepted;
}

}  // namespace marquelle::app::views
