/*
 * Keeps one clip geometry scene in step with the selected scene node. setNode swaps the clip model
 * and the signal connections, updateBackground decides which frames are visible and picks the
 * middle one, and applyPendingHome turns the camera towards it. Selection only flags the turn; the
 * root's update callback carries it out once the subgraph has been traversed. A null mSceneNode
 * stands for no set, and the node's deletion can bring that about between two calls.
 */
#include "app/views/clipgeometry/set_viewer.h"

#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <osg/MatrixTransform>
#include <osgGA/CameraManipulator>
#include <osgViewer/Viewer>

#include "app/framework/base_node.h"
#include "app/framework/controller.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/frames/frame.h"

namespace marquelle::app::views {
namespace {

// The update callback of the set's root: nothing of the set is updated while the panel is
// hidden; after the subgraph, the pending turn towards the set.
class SetTopCB : public osg::NodeCallback {
 public:
  SetTopCB(SetViewer* viewer, QWidget* viewWidget) : mViewer(viewer), mViewWidget(viewWidget) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    // Returning before the traversal also keeps a pending turn waiting, so it happens at the first
    // update with the panel visible.
    if (mViewWidget == nullptr || !mViewWidget->isVisible()) return;
    traverse(node, visitor);
    mViewer->applyPendingHome();
  }

 private:
  SetViewer* mViewer;
  QWidget* mViewWidget;
};

ClipGeometryScene::FrameState hiddenPictureState() {
  ClipGeometryScene::FrameState state;
  state.mStyle = 2;
  state.mHidden = true;
  return state;
}

}  // namespace

SetViewer::SetViewer(SceneViewer* sceneViewer)
    : BaseClipGeometryViewer(QObject::tr("Scene Tools"), sceneViewer->getViewer(),
                             sceneViewer->getViewWidget()),
      mSceneViewer(sceneViewer) {
  // The callback asks getSceneRegion, which looks at the current node on each call, so a new
  // selection needs no new scene object.
  mScene = std::make_shared<ClipGeometryScene>(
      nullptr, 0.0f, hiddenPictureState(),
      [this](FramePtr frame, core::geometry::region::Region& region, AlphaMap&) {
        return frame && getSceneRegion(frame->getNumber(), region);
      },
      false);
  mScene->getRoot()->setUpdateCallback(new SetTopCB(this, sceneViewer->getViewWidget()));
  updateBackground();
  addTool(IdentifyFrame);
  if (QToolBar* toolBar = getToolBar()) toolBar->hide();
  if (framework::Controller* controller = framework::Controller::instance()) {
    connect(controller, &framework::Controller::finished, this, &SetViewer::handleCommandFinished);
  }
}

SetViewer::~SetViewer() = default;

void SetViewer::setNode(framework::BaseNode* node) {
  models::SceneNode* scene = node != nullptr ? node->findAncestor<models::SceneNode>() : nullptr;
  models::CameraMoveNode* move =
      node != nullptr ? node->findAncestor<models::CameraMoveNode>() : nullptr;
  if (scene != mSceneNode) {
    // Drops both connections made below, the lambda included, since this is its context object;
    // otherwise the former node would still change the set.
    if (mSceneNode != nullptr) disconnect(mSceneNode, nullptr, this, nullptr);
    mSceneNode = scene;
    models::VideoClipModel* clip = nullptr;
    try {
      clip = mSceneNode != nullptr ? mSceneNode->getVideoClipModel() : nullptr;
      mScene->setClipModel(clip);
    } catch (const std::exception&) {
      // A scene whose clip cannot be laid out (no camera move) shows no set.
      mScene->setClipModel(nullptr);
    }
    if (mSceneNode != nullptr) {
      connect(mSceneNode, &models::SceneNode::backgroundFramesChanged, this,
              &SetViewer::handleBackgroundFramesChanged);
      // The node's own deletion: nothing may reach it afterwards.
      connect(mSceneNode, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone != mSceneNode) return;
        // Cleared before the two calls below, because updateBackground would otherwise call into a
        // node that is already being destroyed.
        mSceneNode = nullptr;
        mScene->setClipModel(nullptr);
        updateBackground();
      });
    }
    // Set only when the scene changes: going from a camera move to its own scene, for example,
    // requests no turn.
    mPendingHome = move == nullptr;
    updateBackground();
    if (QToolBar* toolBar = getToolBar()) toolBar->setVisible(mSceneNode != nullptr);
  }
  checkEnablement();
}

void SetViewer::collectScenes(std::vector<ClipGeometryScenePtr>& scenes) {
  if (mSceneNode != nullptr) scenes.push_back(mScene);
}

void SetViewer::setActive(bool) {}

void SetViewer::updateBackground() {
  mScene->hideAllFrames();
  std::vector<int> frames;
  if (mSceneNode != nullptr) mSceneNode->getBackgroundFrames(frames);
  // A hand-edited project may name frames the clip does not have: those are left out.
  const int count = mScene->getFrameCount();
  frames.erase(std::remove_if(frames.begin(), frames.end(),
                              [count](int frame) { return frame < 0 || frame >= count; }),
               frames.end());
  // Frames go to the back in the node's own list order, which the sort below would lose if it came
  // first.
  for (const int frame : frames) {
    mScene->showFrame(frame, false);
    mScene->setFrameOpacity(frame, mSceneNode->getAlpha(frame), false);
    mScene->sendToBack(frame);
  }
  std::sort(frames.begin(), frames.end());
  // An even count takes the upper middle: 40, 10, 30, 20 sort to 10, 20, 30, 40, and index 2 gives
  // 30.
  mMiddleFrame = frames.empty() ? 0 : frames[frames.size() / 2];
}

void SetViewer::applyPendingHome() {
  if (!mPendingHome) return;
  osgViewer::Viewer* viewer = getViewer();
  // The middle frame is also 0 for an empty list, so a scene without frames fails this check and
  // home() uses whatever home position the manipulator already has.
  if (viewer != nullptr && mMiddleFrame < mScene->getFrameCount()) {
    osg::Matrixd turn;
    if (osg::MatrixTransform* node = mScene->getFrameNode(mMiddleFrame)) {
      const osg::MatrixList matrices = node->getWorldMatrices();
      if (!matrices.empty()) turn = matrices.front();
    }
    // An identity matrix gives a view from the origin towards (0, 0, 1) with (0, 1, 0) up.
    const osg::Vec3f centre = osg::Vec3f(0.0f, 0.0f, 1.0f) * turn;
    const osg::Vec3f up = osg::Vec3f(0.0f, 1.0f, 0.0f) * turn;
    if (osgGA::CameraManipulator* manipulator = viewer->getCameraManipulator()) {
      // The last argument keeps the manipulator from computing a home position of its own from the
      // scene's bounds.
      manipulator->setHomePosition(osg::Vec3d(0.0, 0.0, 0.0), centre, up, false);
    }
  }
  if (viewer != nullptr) viewer->home();
  mPendingHome = false;
}

bool SetViewer::getSceneRegion(int frame, core::geometry::region::Region& region) const {
  if (mSceneNode == nullptr) return false;
  models::VideoClipModel* clip = mSceneNode->getVideoClipModel();
  if (clip == nullptr || frame < 0 || frame >= clip->getFrameCount()) return false;
  mSceneNode->getSceneRegion(frame, region);
  return true;
}

bool SetViewer::isLoadingFrames() const {
  return mSceneNode != nullptr && !mScene->getPendingFrames().empty();
}

void SetViewer::handleBackgroundFramesChanged(std::vector<int>) {
  // Reads the list back from the node and flags no turn, so the camera stays put.
  updateBackground();
  requestRedraw();
}

void SetViewer::handleCommandFinished() {
  if (mSceneNode != nullptr) mScene->setDirty();
}

}  // namespace marquelle::app::views
