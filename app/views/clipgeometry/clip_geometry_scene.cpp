/*
 * Builds and updates an OpenSceneGraph graph that shows the frames of a video clip where its
 * camera move puts them. The frames' nodes form a chain, each hung below the frame before it, so
 * relative rotations add up along the clip. Setters and clip signals record changes as flags in
 * the frame states and set mDirty; the node callbacks carry them into matrices, switches and
 * images at the next update traversal. mFrames, mFrameStates, mZOrder and mPendingFrames all go by
 * frame number and must be renumbered together when frames come or go. Images are read at once or
 * fetched by a FrameGetter that answers with signals.
 */
#include "app/views/clipgeometry/clip_geometry_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Point>
#include <osg/Switch>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/views/frames/frame_getter.h"
#include "app/views/frames/frame_nodes.h"
#include "app/views/guarded.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {
namespace {

constexpr const char* kFrameGetterName = "Clip Geometry frame getter";
// Node names that createClipFrameNode sets and that getFocalLengthNode and getOverlayNode search
// for.
constexpr const char* kFocalLengthName = "focallength";
constexpr const char* kOverlayName = "overlay";

bool isFiniteMatrix(const osg::Matrixd& matrix) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (!std::isfinite(matrix(row, column))) return false;
    }
  }
  return true;
}

// A hand-edited project may hold NaN or zero focal lengths: such a frame stands at the eye
// rather than handing NaN to the scene graph.
double usableFocalLength(double focalLength) {
  return std::isfinite(focalLength) ? focalLength : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Callbacks

ClipGeometryScene::ClipNodeCB::ClipNodeCB(ClipGeometryScene* scene, FramePtr frame)
    : mScene(scene), mFrame(std::move(frame)) {}

// Turns a frame relative to the one before it; frame 0 takes the move's origin transform instead,
// which carries the whole chain. It sits on the outermost node of a frame, so it runs before and
// after the frame's other callbacks, and that makes it the place to clear the flags. The
// static_cast relies on createClipFrameNode installing it on a MatrixTransform.
class ClipGeometryScene::RotateCB : public ClipNodeCB {
 public:
  using ClipNodeCB::ClipNodeCB;
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    ClipGeometryScene& scene = *getScene();
    const int n = getFrame()->getNumber();
    FrameState& state = scene.mFrameStates.at(n);
    if ((state.mFlags & kGeometryChanged) != 0) {
      osg::Matrixd matrix;
      guarded("placing a frame of the clip geometry", [&] {
        if (models::CameraMove* move = scene.cameraMove()) {
          matrix = n == 0 ? move->getOriginTransform() : move->getRelativeTransform(n - 1, n);
        }
      });
      // The later frames hang below this node, so one NaN here would spoil the position of every
      // frame after it. Identity leaves this frame aligned with its predecessor.
      if (!isFiniteMatrix(matrix)) matrix.makeIdentity();
      static_cast<osg::MatrixTransform*>(node)->setMatrix(matrix);
    }
    traverse(node, visitor);
    // The frame's own nodes below have seen the flags by now.
    scene.mFrameStates.at(n).mFlags = 0;
  }
};

// Switches a frame's contents on or off and ties its image to that: a hidden frame gives its image
// back, a frame that becomes visible asks for one if it still has the placeholder. It acts only
// when mHidden differs from the last traversal, or on the first run through mForce, which settles
// the state the frame was created with.
class ClipGeometryScene::ShowCB : public ClipNodeCB {
 public:
  using ClipNodeCB::ClipNodeCB;
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    ClipGeometryScene& scene = *getScene();
    const int n = getFrame()->getNumber();
    const FrameState& state = scene.mFrameStates.at(n);
    if (state.mHidden != mLastHidden || mForce) {
      auto* show = static_cast<osg::Switch*>(node);
      if (state.mHidden) {
        show->setAllChildrenOff();
        getFrame()->resetImage();
        scene.mPendingFrames.erase(n);
      } else {
        show->setAllChildrenOn();
        // A frame built visible asked for its image already; asking again would read it twice.
        if (getFrame()->getImage() == scene.mPlaceholderImage && scene.mPendingFrames.count(n) == 0) {
          scene.updateFrameImage(getFrame());
        }
      }
      show->setNodeMask(state.mNodeMask);
      mLastHidden = state.mHidden;
      mForce = false;
    }
    traverse(node, visitor);
  }

 private:
  bool mLastHidden = true;
  bool mForce = true;
};

// Moves a frame from its focal plane to its depth in the distance band by scaling about the eye,
// so its apparent size stays the same. With distance 3 and focal length 1.5 the scale is 2, and a
// plane at 1.5 lands at 3. Without a band, or with focal length 0, the matrix stays identity.
class ClipGeometryScene::ScaleCB : public ClipNodeCB {
 public:
  using ClipNodeCB::ClipNodeCB;
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    ClipGeometryScene& scene = *getScene();
    const FrameState& state = scene.mFrameStates.at(getFrame()->getNumber());
    if ((state.mFlags & (kStateChanged | kGeometryChanged)) != 0) {
      osg::Matrixd matrix;
      if (!scene.mNoDistanceRange) {
        const double s = state.mDistance / scene.getFocalLength(getFrame()->getNumber());
        if (std::isfinite(s)) matrix.makeScale(s, s, s);
      }
      static_cast<osg::MatrixTransform*>(node)->setMatrix(matrix);
    }
    traverse(node, visitor);
  }
};

// Puts the image plane at the focal length along z. ScaleCB's node above relies on this, since its
// factor is the distance divided by the same focal length.
class ClipGeometryScene::FocalLengthCB : public ClipNodeCB {
 public:
  using ClipNodeCB::ClipNodeCB;
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    ClipGeometryScene& scene = *getScene();
    const int n = getFrame()->getNumber();
    if ((scene.mFrameStates.at(n).mFlags & kGeometryChanged) != 0) {
      static_cast<osg::MatrixTransform*>(node)->setMatrix(
          osg::Matrixd::translate(0.0, 0.0, scene.getFocalLength(n)));
    }
    traverse(node, visitor);
  }
};

// Sets the overlay a little in front of the frame and shrinks it to cover the same lines of sight.
// With f = 2 and d = 0.1 the factor is 0.95: the overlay stands at 1.9 and is 0.95 times the size.
// It takes no notice of flags, because mOverlayOffset is shared by all frames and changes with the
// layout. At focal length 0 the factor is not finite and only the shift remains.
class ClipGeometryScene::OverlayCB : public ClipNodeCB {
 public:
  using ClipNodeCB::ClipNodeCB;
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    ClipGeometryScene& scene = *getScene();
    const double d = scene.mOverlayOffset;
    const double f = scene.getFocalLength(getFrame()->getNumber());
    const double factor = (f - d) / f;
    osg::Matrixd matrix = osg::Matrixd::translate(0.0, 0.0, -d);
    if (std::isfinite(factor)) matrix = osg::Matrixd::scale(factor, factor, factor) * matrix;
    static_cast<osg::MatrixTransform*>(node)->setMatrix(matrix);
    traverse(node, visitor);
  }
};

class ClipGeometryScene::ShowSpokeCB : public ClipNodeCB {
 public:
  using ClipNodeCB::ClipNodeCB;
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    const FrameState& state = getScene()->mFrameStates.at(getFrame()->getNumber());
    auto* spoke = static_cast<osg::Switch*>(node);
    if (spoke->getNumChildren() > 0) spoke->setValue(0, state.mShowSpoke);
    traverse(node, visitor);
  }
};

// Moves the far end of the spoke to the new focal length; vertex 0 stays at the eye. The array is
// edited in place, so dirty() is needed for the new values to reach OpenGL and dirtyBound() for
// culling to see the new length.
class ClipGeometryScene::UpdateSpokeCB : public osg::Drawable::UpdateCallback {
 public:
  UpdateSpokeCB(ClipGeometryScene* scene, FramePtr frame)
      : mScene(scene), mFrame(std::move(frame)) {}
  void update(osg::NodeVisitor*, osg::Drawable* drawable) override {
    const int n = mFrame->getNumber();
    if ((mScene->mFrameStates.at(n).mFlags & kGeometryChanged) == 0) return;
    auto* geometry = drawable->asGeometry();
    auto* vertices =
        geometry ? dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
    if (vertices == nullptr || vertices->size() < 2) return;
    (*vertices)[1].set(0.0f, 0.0f, static_cast<float>(mScene->getFocalLength(n)));
    vertices->dirty();
    geometry->dirtyBound();
  }

 private:
  ClipGeometryScene* mScene;
  FramePtr mFrame;
};

// Gate for the whole chain: while mDirty is false the traversal ends here and no frame callback
// runs. Whoever changes a FrameState must therefore set mDirty too, or the flag lies unseen until
// something else does.
class ClipGeometryScene::TopCB : public osg::NodeCallback {
 public:
  explicit TopCB(ClipGeometryScene* scene) : mScene(scene) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    if (!mScene->mDirty) return;
    // What the frames' callbacks change is one batch with the change that made the scene dirty.
    const bool signalsEnabled = mScene->mSignalsEnabled;
    mScene->mSignalsEnabled = false;
    traverse(node, visitor);
    mScene->mSignalsEnabled = signalsEnabled;
    // Cleared after the traversal, because ShowCB may load an image on the way and set mDirty
    // again through markImageChanged; that change is already part of this pass.
    mScene->mDirty = false;
  }

 private:
  ClipGeometryScene* mScene;
};

ClipGeometryScene::FindNamedNodeVisitor::FindNamedNodeVisitor(const std::string& name,
                                                              bool stopAtFirst)
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN),
      mName(name),
      mStopAtFirst(stopAtFirst) {}

// Stopping at the first match only ends the descent below that node; its siblings are still
// visited, so more matches may follow. Callers that want one node take the first found. All
// children are traversed, so nodes under a switched-off Switch are found as well.
void ClipGeometryScene::FindNamedNodeVisitor::apply(osg::Node& node) {
  if (node.getName() == mName) {
    mFound.emplace_back(&node);
    if (mStopAtFirst) return;
  }
  traverse(node);
}

// ---------------------------------------------------------------------------------------------
// Construction

ClipGeometryScene::ClipGeometryScene(models::VideoClipModel* clip, float borderLineWidth,
                                     FrameState defaultState,
                                     const FramePresentation::RegionFunction& regionFunction,
                                     bool synchronousLoading)
    : mDefaultFrameState(defaultState),
      mRoot(new osg::Group),
      mFramesGroup(new osg::Group),
      mBorderLineWidth(borderLineWidth),
      mPresentation(std::make_unique<FramePresentation>()),
      mSynchronousLoading(synchronousLoading) {
  mRoot->setDataVariance(osg::Object::DYNAMIC);
  mFramesGroup->setDataVariance(osg::Object::DYNAMIC);
  mFramesGroup->setUpdateCallback(new TopCB(this));
  mRoot->addChild(mFramesGroup.get());
  // Must come before setClipModel, which builds the frame nodes from mPresentation.
  installPresentationFunctions(regionFunction);
  setClipModel(clip);
}

// A scene with default frame states, border width 2 and no region function. It loads images
// synchronously, so no FrameGetter is ever started and no request is ever pending.
ClipGeometryScene::ClipGeometryScene(models::VideoClipModel* clip)
    : ClipGeometryScene(clip, 2.0f, FrameState(), {}, true) {}

// The getter goes first: its thread works on the frames and the clip, so it must have ended before
// the frames are dropped. The presentation follows, since its functions capture this scene and
// read mFrameStates.
ClipGeometryScene::~ClipGeometryScene() {
  stopFrameGetter();
  mPresentation.reset();
  mFrames.clear();
  mFrameStates.clear();
  mZOrder.clear();
  mPendingFrames.clear();
  mFramesGroup = nullptr;
  mRoot = nullptr;
  mPlaceholderImage = nullptr;
}

// The functions read the frame states at the moment they are called, so a changed colour or
// opacity needs no reinstalling. They use at(), which throws for a number without a state; a
// frame's state must therefore exist before its node is built.
void ClipGeometryScene::installPresentationFunctions(
    const FramePresentation::RegionFunction& regionFunction) {
  mPresentation->setDrawStyleFunction(
      [this](FramePtr frame) { return mFrameStates.at(frame->getNumber()).mStyle; });
  mPresentation->setOutlineColourFunction([this](FramePtr frame, int, osg::Vec4& colour) {
    colour = mFrameStates.at(frame->getNumber()).mColour;
  });
  mPresentation->setOutlineWidthFunction([this](FramePtr, int part) {
    if (part == 1) return mBorderLineWidth;
    if (part == 4) return mWireframeLineWidth;
    return 1.0f;
  });
  mPresentation->setOpacityFunction([this](FramePtr frame) {
    return static_cast<float>(mFrameStates.at(frame->getNumber()).mOpacity);
  });
  mPresentation->setMeshFunctions(
      [this](FramePtr frame, int& subdivisions) {
        subdivisions = 0;
        models::CameraMove* move = cameraMove();
        return move != nullptr &&
               move->getRollingShutterSliceCount(frame->getNumber(), subdivisions);
      },
      [this](FramePtr frame, const osg::Vec3d& point) {
        models::CameraMove* move = cameraMove();
        if (move == nullptr) return point;
        const core::geometry::Point2<double> corrected =
            move->correctPoint(frame->getNumber(), core::geometry::Point2<double>(point.x(), point.y()));
        return osg::Vec3d(corrected.mX, corrected.mY, point.z());
      });
  if (regionFunction) mPresentation->setRegionFunction(regionFunction);
  mPresentation->setHiddenPredicate(
      [this](FramePtr frame) { return mFrameStates.at(frame->getNumber()).mHidden; });
}

models::CameraMove* ClipGeometryScene::cameraMove() const {
  return mClipModel != nullptr ? mClipModel->getCameraMove() : nullptr;
}

void ClipGeometryScene::emitUpdateDue() {
  if (mSignalsEnabled) emit updateDue();
}

// ---------------------------------------------------------------------------------------------
// Clip and graph

void ClipGeometryScene::setClipModel(models::VideoClipModel* clip) {
  // Checked before anything is touched, so a refused clip leaves the scene showing the old one.
  if (clip != nullptr && clip->getCameraMove() == nullptr) {
    throw core::exception::Exception("ClipGeometryScene::setClipModel - clip requires a camera ");
  }
  if (clip == mClipModel) return;
  mDirty = true;
  if (mClipModel != nullptr) {
    // The group's direct child is frame 0, and every later frame hangs below it, so this takes the
    // whole chain out.
    mFramesGroup->removeChildren(0, mFramesGroup->getNumChildren());
    if (models::Playable* player = mClipModel->getPlayable()) disconnect(player, nullptr, this, nullptr);
    disconnect(mClipModel, nullptr, this, nullptr);
  }
  mClipModel = clip;
  mPendingFrames.clear();
  if (mClipModel == nullptr) {
    stopFrameGetter();
    mZOrder.clear();
    mFrameStates.clear();
    mFrames.clear();
    mPendingFrames.clear();
  } else {
    // Comes before the frames are created, because createClipFrameNode asks for each image at
    // once. It also stops the getter of the previous clip.
    startFrameGetter();
    createPlaceholderImage();
    const int n = std::max(0, mClipModel->getFrameCount());
    mZOrder.resize(n);
    for (int i = 0; i < n; ++i) mZOrder[i] = i;
    // The states must be there before the nodes: createClipFrameNode reads them by frame number.
    mFrameStates.assign(n, mDefaultFrameState);
    layoutDepths();
    mFrames.clear();
    // Each new node becomes the parent of the next, which gives RotateCB's relative transforms the
    // right base.
    osg::Group* parent = mFramesGroup.get();
    for (int i = 0; i < n; ++i) {
      osg::ref_ptr<osg::MatrixTransform> node = createClipFrameNode(i);
      parent->addChild(node.get());
      parent = node.get();
    }
    layoutDepths();
    connect(mClipModel, &QObject::destroyed, this, &ClipGeometryScene::handleModelDeleted);
    if (models::Playable* player = mClipModel->getPlayable()) {
      connect(player, &QObject::destroyed, this, &ClipGeometryScene::handleModelDeleted);
    }
    connect(mClipModel, &models::VideoClipModel::frameAdded, this,
            &ClipGeometryScene::handleFrameAdded);
    connect(mClipModel, &models::VideoClipModel::frameDeleted, this,
            &ClipGeometryScene::handleFrameRemoved);
    connect(mClipModel, &models::VideoClipModel::frameGeometryChanged, this,
            &ClipGeometryScene::handleFrameChanged);
    connect(mClipModel, &models::VideoClipModel::frameImageContentsChanged, this,
            &ClipGeometryScene::handleImageChanged);
    connect(mClipModel, &models::VideoClipModel::originChanged, this,
            &ClipGeometryScene::handleOriginChanged);
    connect(mClipModel, &models::VideoClipModel::transformChanged, this,
            &ClipGeometryScene::handleRotationChanged);
    connect(mClipModel, &models::VideoClipModel::focalLengthChanged, this,
            &ClipGeometryScene::handleFocalLengthChanged);
  }
  // Also sent when the clip was set to null, so that views redraw without the old frames.
  emitUpdateDue();
}

// The callbacks in this graph hold a plain pointer to the scene, so a caller that keeps the root
// must not run an update traversal on it once the scene is gone.
osg::ref_ptr<osg::Node> ClipGeometryScene::getRoot() { return mRoot; }

// Asks the clip, not mFrames, so it fits the accessors below only once the handlers for added and
// removed frames have run.
int ClipGeometryScene::getFrameCount() const {
  return mClipModel != nullptr ? mClipModel->getFrameCount() : 0;
}

// Like the other accessors by index, throws std::out_of_range for a number without a frame,
// negative ones included.
FramePtr ClipGeometryScene::getFrame(int index) const { return mFrames.at(index); }

osg::MatrixTransform* ClipGeometryScene::getFrameNode(int index) const {
  return dynamic_cast<osg::MatrixTransform*>(mFrames.at(index)->getNode());
}

float ClipGeometryScene::getFrameScale(int index) const { return mFrames.at(index)->getScale(); }

osg::ref_ptr<osg::Image> ClipGeometryScene::getFrameImage(int index) const {
  return mFrames.at(index)->getImage();
}

// The search runs down the chain and so meets the later frames' nodes of the same name too. The
// first one found is this frame's own, because its Switch is the first child of its node and the
// next frame is added after it. Keep that order of children.
osg::MatrixTransform* ClipGeometryScene::getFocalLengthNode(int index) const {
  osg::Node* node = mFrames.at(index)->getNode();
  if (node == nullptr) return nullptr;
  FindNamedNodeVisitor finder(kFocalLengthName, true);
  node->accept(finder);
  return finder.getFound().empty() ? nullptr
                                   : dynamic_cast<osg::MatrixTransform*>(finder.getFound()[0].get());
}

osg::Group* ClipGeometryScene::getOverlayNode(int index) const {
  osg::Node* node = mFrames.at(index)->getNode();
  if (node == nullptr) return nullptr;
  FindNamedNodeVisitor finder(kOverlayName, true);
  node->accept(finder);
  return finder.getFound().empty() ? nullptr : finder.getFound()[0]->asGroup();
}

// Gives 0 when there is no camera move or the value is not finite. Callers that divide by it, such
// as ScaleCB and OverlayCB, must test the quotient.
double ClipGeometryScene::getFocalLength(int index) const {
  models::CameraMove* move = cameraMove();
  if (move == nullptr) return 0.0;
  double focalLength = 0.0;
  guarded("reading a frame's focal length", [&] { focalLength = move->getFocalLength(index); });
  return usableFocalLength(focalLength);
}

void ClipGeometryScene::addDecorator(std::shared_ptr<Decorator> decorator) {
  mPresentation->addDecorator(std::move(decorator));
}

// Adds at most one callback for each hit, in the order of the hits, nearest first; a frame hit
// several times appears several times. The path is walked from the leaf upwards because it also
// holds the nodes of all earlier frames: from the root, every hit would seem to belong to frame 0.
void ClipGeometryScene::collectClipNodeCallbacks(
    const osgUtil::LineSegmentIntersector::Intersections& intersections,
    std::vector<ClipNodeCB*>& callbacks) {
  for (const osgUtil::LineSegmentIntersector::Intersection& hit : intersections) {
    const osg::NodePath& path = hit.nodePath;
    for (auto node = path.rbegin(); node != path.rend(); ++node) {
      if (auto* callback = dynamic_cast<ClipNodeCB*>((*node)->getUpdateCallback())) {
        callbacks.push_back(callback);
        break;
      }
    }
  }
}

// Builds one frame's subtree: rotation, Switch, scale, and below the scale both the focal length
// node, with picture and overlay, and the spoke. The next frame is later hung on the rotation
// node, outside the Switch, so hiding a frame leaves its successors in place. The caller must have
// inserted the state for index, must link the returned node into the chain and must renumber the
// frames after it.
osg::ref_ptr<osg::MatrixTransform> ClipGeometryScene::createClipFrameNode(int index) {
  auto frame = std::make_shared<Frame>(index, mPlaceholderImage, mPixelAspect);
  mFrames.insert(mFrames.begin() + index, frame);

  osg::ref_ptr<osg::MatrixTransform> rotation = new osg::MatrixTransform;
  rotation->setDataVariance(osg::Object::DYNAMIC);
  rotation->setUpdateCallback(new RotateCB(this, frame));
  osg::ref_ptr<osg::Switch> show = new osg::Switch;
  show->setDataVariance(osg::Object::DYNAMIC);
  show->setUpdateCallback(new ShowCB(this, frame));
  rotation->addChild(show.get());
  osg::ref_ptr<osg::MatrixTransform> scale = new osg::MatrixTransform;
  scale->setDataVariance(osg::Object::DYNAMIC);
  scale->setUpdateCallback(new ScaleCB(this, frame));
  show->addChild(scale.get());
  osg::ref_ptr<osg::MatrixTransform> focalLength = new osg::MatrixTransform;
  focalLength->setName(kFocalLengthName);
  focalLength->setDataVariance(osg::Object::DYNAMIC);
  focalLength->setUpdateCallback(new FocalLengthCB(this, frame));
  scale->addChild(focalLength.get());
  osg::ref_ptr<osg::Switch> spokeSwitch = new osg::Switch;
  spokeSwitch->setDataVariance(osg::Object::DYNAMIC);
  spokeSwitch->setUpdateCallback(new ShowSpokeCB(this, frame));
  scale->addChild(spokeSwitch.get());

  updateFrameImage(frame);
  frame->setNode(rotation.get());

  osg::ref_ptr<osg::Group> frameNode = createFrameNode(*mPresentation, frame);
  focalLength->addChild(frameNode.get());
  spokeSwitch->addChild(createSpoke(frame).get(), mFrameStates.at(index).mShowSpoke);
  // Left empty here; getOverlayNode hands it out, and what is added below it follows the frame and
  // stays just in front of it.
  osg::ref_ptr<osg::MatrixTransform> overlay = new osg::MatrixTransform;
  overlay->setName(kOverlayName);
  overlay->setUpdateCallback(new OverlayCB(this, frame));
  focalLength->addChild(overlay.get());
  return rotation;
}

// A red line from the eye to the focal plane. It hangs below the scale node, so it is stretched
// along with the frame and still ends at it when the distance band is on.
osg::ref_ptr<osg::Node> ClipGeometryScene::createSpoke(const FramePtr& frame) {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  vertices->push_back(osg::Vec3(0.0f, 0.0f, 0.0f));
  vertices->push_back(
      osg::Vec3(0.0f, 0.0f, static_cast<float>(getFocalLength(frame->getNumber()))));
  geometry->setVertexArray(vertices.get());
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
  geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
  geometry->setDataVariance(osg::Object::DYNAMIC);
  // UpdateSpokeCB edits the vertices in place, and a display list would go on drawing the old
  // ones.
  geometry->setUseDisplayList(false);
  geometry->setUpdateCallback(new UpdateSpokeCB(this, frame));
  geode->addDrawable(geometry.get());
  geode->getOrCreateStateSet()->setAttribute(new osg::Point(4.0f));
  return geode;
}

// Makes the blank image that frames show until they have a picture. Its pointer serves as the test
// for having none, so all frames must share the current one. It has the clip's frame size, which
// handleFrameChanged compares; an empty size gives an image without data. The pixels are cleared
// because allocateImage leaves them undefined.
void ClipGeometryScene::createPlaceholderImage() {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  const int width = std::max(0, mClipModel->getFrameWidth());
  const int height = std::max(0, mClipModel->getFrameHeight());
  if (width > 0 && height > 0) {
    image->allocateImage(width, height, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 1);
    image->setInternalTextureFormat(GL_ALPHA);
    std::memset(image->data(), 0, image->getTotalSizeInBytes());
  }
  image->setOrigin(osg::Image::TOP_LEFT);
  mPlaceholderImage = image;
  mPixelAspect = mClipModel->getPixelAspectRatio();
}

void ClipGeometryScene::markImageChanged(int index) {
  mDirty = true;
  mFrameStates.at(index).mFlags |= kImageChanged;
}

// Drops the frame's image and gets a new one from the cheapest source: the picture the player
// shows now, then a direct read or a request to the getter. A hidden frame, or one whose style
// lacks bit 2 (style 5 lacks it, style 3 has it), stays without a picture.
void ClipGeometryScene::updateFrameImage(const FramePtr& frame) {
  const int n = frame->getNumber();
  if (frame->getImage() != mPlaceholderImage) markImageChanged(n);
  frame->resetImage();
  const FrameState& state = mFrameStates.at(n);
  if (state.mHidden || (state.mStyle & 2) == 0 || mClipModel == nullptr) return;
  // Frame numbers in the player and the registry start at 1, source indices at 0: source index 41
  // is looked up as 42.
  const int k = mClipModel->getSourceFrameIndex(n) + 1;

  if (models::Playable* player = mClipModel->getPlayable()) {
    if (models::Frame* current = player->getFrame()) {
      osg::ref_ptr<osg::Image> image;
      double aspect = 1.0;
      int number = 0;
      double time = 0.0;
      bool keyFrame = false;
      current->getFrameData(image, aspect, number, time, keyFrame);
      // The player may stand on any frame, so its picture is taken only when the number matches.
      if (image && number == k) {
        frame->setImageForFrame(image, static_cast<float>(aspect), keyFrame, n);
        markImageChanged(n);
        return;
      }
    }
  }
  // An image already in the registry is shared; only when there is none does the frame read it
  // from the clip.
  if (mSynchronousLoading) {
    osg::ref_ptr<osg::Image> image;
    float aspect = 1.0f;
    bool keyFrame = false;
    if (models::ImageRegistry::findImage(mClipModel->getImageKey(), k, image, aspect, keyFrame)) {
      frame->setImageForFrame(image, aspect, keyFrame, n);
      markImageChanged(n);
    } else if (frame->loadImage(*mClipModel)) {
      markImageChanged(n);
    }
    return;
  }
  if (mFrameGetter == nullptr) return;
  bool loadedNow = false;
  // Three outcomes: the image was there at once, the request was queued and handleFrameFetched or
  // handleFrameFailed will settle it, or it was refused.
  const int queued = mFrameGetter->fetch(frame, loadedNow);
  if (loadedNow) {
    markImageChanged(n);
    mPendingFrames.erase(n);
  } else if (queued > 0) {
    mPendingFrames.insert(n);
  } else {
    // Refused: no image will come for it, and whoever waits for the pending frames must not.
    mPendingFrames.erase(n);
  }
}

// In synchronous mode mFrameGetter stays null, which updateFrameImage never reaches, having
// returned before.
void ClipGeometryScene::startFrameGetter() {
  stopFrameGetter();
  if (mSynchronousLoading) return;
  mFrameGetter = new FrameGetter(kFrameGetterName, mClipModel);
  connect(mFrameGetter, &FrameGetter::gotFrame, this, &ClipGeometryScene::handleFrameFetched);
  connect(mFrameGetter, &FrameGetter::failedFrame, this, &ClipGeometryScene::handleFrameFailed);
  mFrameGetter->start(FrameGetter::Priority::Idle);
}

// Asks the thread to stop and blocks until it has, since deleting the getter while it still runs
// would pull the object from under it. Does nothing when there is none, so it may be called again.
void ClipGeometryScene::stopFrameGetter() {
  if (mFrameGetter == nullptr) return;
  mFrameGetter->stop();
  mFrameGetter->wait();
  delete mFrameGetter;
  mFrameGetter = nullptr;
}

// The node that frame index hangs on: the group for the first frame, otherwise the node of the
// frame before it.
osg::Group* ClipGeometryScene::chainParent(int index) const {
  if (index <= 0) return mFramesGroup.get();
  return dynamic_cast<osg::Group*>(mFrames.at(index - 1)->getNode());
}

// ---------------------------------------------------------------------------------------------
// Display state

void ClipGeometryScene::setFrameStyle(int index, int style) {
  FrameState& state = mFrameStates.at(index);
  state.mStyle = style;
  state.mFlags |= kStateChanged;
  mDirty = true;
}

void ClipGeometryScene::setShowSpoke(int index, bool show) {
  FrameState& state = mFrameStates.at(index);
  state.mShowSpoke = show;
  state.mFlags |= kStateChanged;
  mDirty = true;
}

// The index is checked first, so a bad one throws before the other frames have been reset. With
// resetOthers every frame goes to 1 and then this one to the given opacity.
void ClipGeometryScene::setFrameOpacity(int index, double opacity, bool resetOthers) {
  (void)mFrameStates.at(index);
  if (resetOthers) {
    for (FrameState& state : mFrameStates) {
      state.mOpacity = 1.0;
      state.mFlags |= kStateChanged;
    }
  }
  FrameState& state = mFrameStates.at(index);
  state.mOpacity = opacity;
  state.mFlags |= kStateChanged;
  mDirty = true;
  emitUpdateDue();
}

// Lasts only until the next layoutDepths with a distance band, which assigns the distances anew.
void ClipGeometryScene::setFrameDistance(int index, float distance) {
  FrameState& state = mFrameStates.at(index);
  state.mDistance = distance;
  state.mFlags |= kStateChanged;
  mDirty = true;
}

void ClipGeometryScene::setFrameColour(int index, const osg::Vec4f& colour) {
  FrameState& state = mFrameStates.at(index);
  state.mColour = colour;
  state.mFlags |= kStateChanged;
  mDirty = true;
}

void ClipGeometryScene::setFrameNodeMask(int index, unsigned int mask) {
  FrameState& state = mFrameStates.at(index);
  state.mNodeMask = mask;
  state.mFlags |= kStateChanged;
  mDirty = true;
}

// Only a change from visible to hidden lays out the depths again, since the remaining frames then
// share the band, and sends updateDue.
void ClipGeometryScene::hideFrame(int index) {
  FrameState& state = mFrameStates.at(index);
  state.mFlags |= kStateChanged;
  mDirty = true;
  if (!state.mHidden) {
    state.mHidden = true;
    // Its image is dropped at the next traversal: whatever the getter still brings is not waited
    // for.
    mPendingFrames.erase(index);
    layoutDepths();
    emitUpdateDue();
  }
}

// Checks the index before hiding anything. hideOthers hides this frame too, so it counts as newly
// shown below and the depths are laid out for it alone.
void ClipGeometryScene::showFrame(int index, bool hideOthers) {
  (void)mFrameStates.at(index);
  if (hideOthers) hideAllFrames();
  FrameState& state = mFrameStates.at(index);
  state.mFlags |= kStateChanged;
  mDirty = true;
  if (state.mHidden) {
    state.mHidden = false;
    layoutDepths();
    emitUpdateDue();
  }
}

// Mutes hideFrame's own signals so that listeners get one updateDue for the lot. The previous
// setting is restored, not simply switched on, because a caller may have muted the scene already.
void ClipGeometryScene::hideAllFrames() {
  const bool signalsEnabled = mSignalsEnabled;
  mSignalsEnabled = false;
  for (int i = 0; i < static_cast<int>(mFrameStates.size()); ++i) {
    if (!mFrameStates[i].mHidden) hideFrame(i);
  }
  mSignalsEnabled = signalsEnabled;
  emitUpdateDue();
}

// ---------------------------------------------------------------------------------------------
// Depth order and band

namespace {

// Throws instead of returning end(), because callers erase at the result or compute a position
// from it.
std::vector<int>::iterator findInZOrder(std::vector<int>& order, int frame) {
  auto found = std::find(order.begin(), order.end(), frame);
  if (found == order.end()) {
    throw core::exception::Exception("frame must be somewhere in the zorder");
  }
  return found;
}

}  // namespace

// The front of mZOrder is the frame nearest to the eye: bringing 2 forward turns {0, 1, 2} into
// {2, 0, 1}. A frame already in front changes nothing and sends no signal; an unknown one throws
// before the order is touched.
void ClipGeometryScene::bringToFront(int frame) {
  if (mZOrder.empty()) throw std::out_of_range("bringToFront: the depth order is empty");
  if (mZOrder.front() == frame) return;
  removeFromZOrder(frame);
  mZOrder.insert(mZOrder.begin(), frame);
  layoutDepths();
  mDirty = true;
  emitUpdateDue();
}

void ClipGeometryScene::sendToBack(int frame) {
  if (mZOrder.empty()) throw std::out_of_range("sendToBack: the depth order is empty");
  if (mZOrder.back() == frame) return;
  mZOrder.erase(findInZOrder(mZOrder, frame));
  mZOrder.push_back(frame);
  layoutDepths();
  mDirty = true;
  emitUpdateDue();
}

// Neither lays out the depths nor signals. While a frame is missing from the order layoutDepths
// gives it no distance, so bringToFront puts it back straight away.
void ClipGeometryScene::removeFromZOrder(int frame) {
  mZOrder.erase(findInZOrder(mZOrder, frame));
  mDirty = true;
}

// The const_cast only lets the shared search run on a const scene; nothing is written through it.
int ClipGeometryScene::getZOrderPosition(int frame) const {
  auto& order = const_cast<std::vector<int>&>(mZOrder);
  return static_cast<int>(findInZOrder(order, frame) - order.begin());
}

// The position counts in the finished order: moving 0 to position 2 turns {0, 1, 2, 3} into {1, 2,
// 3} and then {1, 2, 0, 3}. The clamp comes after the erase, so that a position past the end means
// the back and a negative one the front.
void ClipGeometryScene::moveInZOrder(int frame, int position) {
  const auto found = findInZOrder(mZOrder, frame);
  if (found - mZOrder.begin() == position) return;
  mZOrder.erase(found);
  const int at = std::clamp(position, 0, static_cast<int>(mZOrder.size()));
  mZOrder.insert(mZOrder.begin() + at, frame);
  layoutDepths();
  mDirty = true;
  emitUpdateDue();
}

// Turns the distance band on. Equal limits are accepted and put all frames at one depth; reversed
// ones throw before anything changes.
void ClipGeometryScene::setDistanceRange(double nearDistance, double farDistance) {
  if (nearDistance > farDistance) {
    throw core::exception::Exception("Min distance must not be greater than maxDistance");
  }
  mNoDistanceRange = false;
  mMinDistance = nearDistance;
  mMaxDistance = farDistance;
  layoutDepths();
  mDirty = true;
  emitUpdateDue();
}

// Turns the distance band off, whereupon ScaleCB resets its matrices to identity. Further calls do
// nothing until setDistanceRange turns the band on again.
void ClipGeometryScene::requestUpdate() {
  if (mNoDistanceRange) return;
  mNoDistanceRange = true;
  // Every frame goes back to its focal plane.
  for (FrameState& state : mFrameStates) state.mFlags |= kStateChanged;
  mDirty = true;
  emitUpdateDue();
}

// Spreads the visible frames over the band in depth order, starting at the near limit. With a band
// from 1 to 5 and four visible frames the step is 1 and they stand at 1, 2, 3 and 4; hidden frames
// are parked at 5. Without a band it does nothing, and setDistanceRange makes up for it later.
void ClipGeometryScene::layoutDepths() {
  if (mZOrder.empty() || mNoDistanceRange) return;
  const int limit = std::min(mZOrder.size(), mFrameStates.size());
  int visible = 0;
  for (int i = 0; i < limit; ++i) {
    if (!mFrameStates[i].mHidden) ++visible;
  }
  const double step = (mMaxDistance - mMinDistance) / static_cast<double>(visible);
  // Half a step, but at most 0.1: a step of 0.1 gives 0.05, a step of 1 gives 0.1. With no visible
  // frame the step is infinite or NaN; the comparison then fails and 0.1 is taken, and no distance
  // uses the step.
  mOverlayOffset = 0.5 * step < 0.1 ? 0.5 * step : 0.1;
  int k = 0;
  for (int frame : mZOrder) {
    FrameState& state = mFrameStates.at(frame);
    if (state.mHidden) {
      state.mDistance = static_cast<float>(mMaxDistance);
    } else {
      state.mDistance = static_cast<float>(mMinDistance + k * step);
      ++k;
    }
    state.mFlags |= kStateChanged;
  }
  mDirty = true;
}

// ---------------------------------------------------------------------------------------------
// The clip's signals

void ClipGeometryScene::markGeometry(int first, int count) {
  const int end = std::min<long>(static_cast<long>(first) + count, mFrameStates.size());
  for (int i = std::max(0, first); i < end; ++i) mFrameStates[i].mFlags |= kGeometryChanged;
}

void ClipGeometryScene::handleFrameFailed(const FramePtr& frame) {
  // The answer may come after the frames were renumbered or the scene refilled: the request ends
  // for the frame itself, under the number it has now, and only while the scene still holds it.
  if (!frame) return;
  const int number = frame->getNumber();
  if (number < 0 || number >= static_cast<int>(mFrames.size()) || mFrames[number] != frame) {
    return;
  }
  mPendingFrames.erase(number);
}

void ClipGeometryScene::handleFrameFetched(int number) {
  // The answer was queued when the getter had loaded it: since then the clip may have lost or
  // renumbered frames, or the scene been refilled. Only a request still standing for a frame
  // that now shows its own picture under that number counts; a loaded frame whose answer went
  // astray that way is settled when frames are removed.
  if (number < 0 || number >= static_cast<int>(mFrames.size()) ||
      number >= static_cast<int>(mFrameStates.size()) || mPendingFrames.count(number) == 0) {
    return;
  }
  const FramePtr& frame = mFrames[number];
  osg::ref_ptr<osg::Image> image;
  float scale = 1.0f;
  bool keyFrame = false;
  int shown = -1;
  frame->getImageState(image, scale, keyFrame, shown);
  if (shown != number || !image || image == mPlaceholderImage) return;
  FrameState& state = mFrameStates[number];
  mPendingFrames.erase(number);
  // A hidden frame keeps no image; ShowCB asks again when the frame is shown.
  if (state.mHidden) {
    frame->resetImage();
    return;
  }
  state.mFlags |= kImageChanged;
  mDirty = true;
  emitUpdateDue();
}

// Loads the pictures of the range anew; updateFrameImage drops the old ones first, so stale
// contents are not kept.
void ClipGeometryScene::handleImageChanged(int first, int count) {
  const long end = std::min<long>(static_cast<long>(first) + count, mFrames.size());
  for (long i = std::max(0, first); i < end; ++i) updateFrameImage(mFrames[i]);
  mDirty = true;
  emitUpdateDue();
}

void ClipGeometryScene::handleFrameChanged(int first, int count) {
  if (mClipModel == nullptr) return;
  if (!mPlaceholderImage || mClipModel->getFrameWidth() != mPlaceholderImage->s() ||
      mClipModel->getFrameHeight() != mPlaceholderImage->t()) {
    createPlaceholderImage();
    // Whether a frame has a picture is decided by comparing pointers with mPlaceholderImage. A
    // frame left with the old placeholder would pass for one that has its picture, and ShowCB
    // would never ask for it.
    for (const FramePtr& frame : mFrames) frame->setPlaceholder(mPlaceholderImage, mPixelAspect);
  }
  const int end = std::min<long>(static_cast<long>(first) + count, mClipModel->getFrameCount());
  markGeometry(first, end - first);
  handleImageChanged(first, count);
}

// Only the frames named need marking: those after them turn along, as they hang below.
void ClipGeometryScene::handleRotationChanged(int first, int count) {
  markGeometry(first, count);
  mDirty = true;
  emitUpdateDue();
}

void ClipGeometryScene::handleFocalLengthChanged(int first, int count) {
  markGeometry(first, count);
  mDirty = true;
  emitUpdateDue();
}

// Frame 0 alone uses the origin transform, and the whole chain hangs on it.
void ClipGeometryScene::handleOriginChanged() {
  if (!mFrameStates.empty()) mFrameStates[0].mFlags |= kGeometryChanged;
  mDirty = true;
  emitUpdateDue();
}

void ClipGeometryScene::handleModelDeleted() { setClipModel(nullptr); }

void ClipGeometryScene::handleFrameAdded(int first, int count) {
  if (mClipModel == nullptr || count <= 0 || first < 0 ||
      first > static_cast<int>(mFrames.size())) {
    return;
  }
  // Makes room for the new numbers: with first = 1 and count = 2, {2, 0, 1} becomes {4, 0, 3}, and
  // 1 and 2 are free.
  for (int& entry : mZOrder) {
    if (entry >= first) entry += count;
  }
  // Pending requests go with their frames, which are renumbered below.
  std::set<int> pending;
  for (int entry : mPendingFrames) pending.insert(entry >= first ? entry + count : entry);
  mPendingFrames = std::move(pending);
  // Every new frame is inserted at first and pushes the one added before it back by one, so
  // numbers after first are wrong until the loop below sets them. The state goes in before the
  // node that reads it.
  for (int c = 0; c < count; ++c) {
    mFrameStates.insert(mFrameStates.begin() + first, mDefaultFrameState);
    mZOrder.insert(mZOrder.begin() + first, first + c);
    // The frame that stood at first before this insertion.
    const FramePtr next = first < static_cast<int>(mFrames.size()) ? mFrames[first] : FramePtr();
    osg::ref_ptr<osg::MatrixTransform> node = createClipFrameNode(first);
    osg::Group* parent = chainParent(first);
    parent->addChild(node.get());
    if (next) {
      // Splices the new node between its parent and the old successor, which takes the rest of the
      // chain with it. The ref_ptr holds the successor while it has no parent.
      osg::ref_ptr<osg::Node> nextNode = next->getNode();
      parent->removeChild(nextNode.get());
      node->addChild(nextNode.get());
    }
  }
  // Frame first already has its number; those after it get theirs, and their images are requested
  // again under it.
  for (int i = first + 1; i < static_cast<int>(mFrames.size()); ++i) {
    mFrames[i]->renumber(i);
    updateFrameImage(mFrames[i]);
  }
  layoutDepths();
  markGeometry(first, static_cast<int>(mFrameStates.size()) - first);
  mDirty = true;
  emitUpdateDue();
}

// Takes the frames out one at a time, always at first, because the next one to go has moved up to
// that place. States, depth order, pending requests and frame numbers are all shifted in the same
// step, so they agree again before the next round.
void ClipGeometryScene::handleFrameRemoved(int first, int count) {
  if (first < 0) return;
  for (int c = 0; c < count && first < static_cast<int>(mFrames.size()); ++c) {
    mFrameStates.erase(mFrameStates.begin() + first);
    const auto found = std::find(mZOrder.begin(), mZOrder.end(), first);
    if (found != mZOrder.end()) mZOrder.erase(found);
    // Closes the gap: removing 1 from {2, 0, 3, 1} leaves {2, 0, 3}, which becomes {1, 0, 2}.
    for (int& entry : mZOrder) {
      if (entry > first) --entry;
    }
    std::set<int> pending;
    for (int entry : mPendingFrames) {
      if (entry != first) pending.insert(entry > first ? entry - 1 : entry);
    }
    mPendingFrames = std::move(pending);
    for (int i = first + 1; i < static_cast<int>(mFrames.size()); ++i) mFrames[i]->renumber(i - 1);

    const FramePtr removed = mFrames[first];
    const FramePtr next =
        first + 1 < static_cast<int>(mFrames.size()) ? mFrames[first + 1] : FramePtr();
    osg::Group* parent = chainParent(first);
    osg::ref_ptr<osg::Node> removedNode = removed->getNode();
    if (parent != nullptr) parent->removeChild(removedNode.get());
    // The successor, with the chain below it, moves from the removed node to that node's parent;
    // otherwise every later frame would vanish with the removed one.
    if (next) {
      osg::ref_ptr<osg::Node> nextNode = next->getNode();
      if (auto* removedGroup = removedNode ? removedNode->asGroup() : nullptr) {
        removedGroup->removeChild(nextNode.get());
      }
      if (parent != nullptr) parent->addChild(nextNode.get());
    }
    mFrames.erase(mFrames.begin() + first);
  }
  // A renumbered frame loaded before the removal announced its old number: its answer finds no
  // request, so it is taken here.
  const std::vector<int> renumbered(mPendingFrames.lower_bound(first), mPendingFrames.end());
  // Runs over a copy, because handleFrameFetched erases from mPendingFrames as it settles a
  // request. Frames not loaded yet are passed over there and stay pending.
  for (int n : renumbered) handleFrameFetched(n);
  layoutDepths();
  // From first on, the frames have new numbers, and the one at first also has a new predecessor,
  // so transforms and focal lengths must be read again.
  markGeometry(first, static_cast<int>(mFrameStates.size()) - first);
  mDirty = true;
  emitUpdateDue();
}

}  // namespace marquelle::app::views
