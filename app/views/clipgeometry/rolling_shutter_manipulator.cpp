/*
 * Draws a frame's rolling shutter slices as lines with a handle at each end, and lets the user
 * drag the handles to turn a slice. The update callbacks ask the manipulator for the slice lines,
 * and findRotation answers from the node's results or, during a drag, from the working copy in
 * mResults. Hovering must come first, since it stores the slice, cursor and focal length that a
 * drag reads. A press makes the copy, drag steps change it and show it on the clip, and the
 * release restores the clip and hands the copy to a command.
 */
#include "app/views/clipgeometry/rolling_shutter_manipulator.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <exception>
#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Hint>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osgViewer/View>

#include "app/framework/controller.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "app/qosgutil/qimage_conversion.h"
#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/find_prototype.h"
#include "app/views/frames/frame_nodes.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/clip/analysis_results.h"

namespace marquelle::app::views {
namespace {

QCursor bitmapCursor(const char* bitmap, const char* mask) {
  QPixmap pixmap(bitmap);
  pixmap.setMask(QBitmap(mask));
  // Qt takes a negative hot spot as the centre of the pixmap.
  return QCursor(pixmap, -1, -1);
}

// The handles' icons, built once and shared by every handle: 0.125 units high in the frame's
// plane, each just inside its line end.
struct HandleIcons {
  osg::ref_ptr<osg::Node> move;
  osg::ref_ptr<osg::Node> tilt;
};

// On failure this gives an empty group, not null, so callers can add it as a child unchecked. The
// box is then left as it was, which for a fresh one means invalid.
osg::ref_ptr<osg::Node> iconGeode(const char* resource, osg::BoundingBox& box) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  const QImage picture(resource);
  if (picture.isNull()) return new osg::Group;
  qosgutil::setImageFromQImage(picture, image.get());
  osg::ref_ptr<osg::Geode> geode =
      createFrameGeode(image.get(), true, 0.0f, 1.0f, nullptr, nullptr, nullptr, false, 0);
  if (geode == nullptr) return new osg::Group;
  if (picture.hasAlphaChannel()) setUpFrameBlending(geode.get(), 1.0f, true);
  box = geode->getBoundingBox();
  return geode;
}

const HandleIcons& handleIcons() {
  static const HandleIcons icons = [] {
    osg::BoundingBox moveBox, tiltBox;
    osg::ref_ptr<osg::Node> move = iconGeode(":/icons/moveViewer.png", moveBox);
    osg::ref_ptr<osg::Node> tilt = iconGeode(":/icons/tiltViewer.png", tiltBox);
    // Scale and offset come from the move icon alone and serve both icons, so they keep their
    // relative size. A box 2 high and 2 wide gives a scale of 0.0625 and an offset of 0.0625, half
    // the scaled width. Without a usable height the scale stays 1, which avoids a division by
    // zero.
    const double height = moveBox.valid() ? moveBox.yMax() - moveBox.yMin() : 0.0;
    const double scale = height > 0.0 ? 0.125 / height : 1.0;
    const double offset = moveBox.valid() ? 0.5 * (moveBox.xMax() - moveBox.xMin()) * scale : 0.0;
    // The translation sits above the scaling, so dx is in the units of the handle's parent and is
    // not shrunk with the icon. The move icon shifts right from its line end, the tilt icon left.
    const auto place = [scale](const osg::ref_ptr<osg::Node>& icon, double dx) {
      osg::ref_ptr<osg::MatrixTransform> scaled =
          new osg::MatrixTransform(osg::Matrixd::scale(scale, scale, scale));
      scaled->addChild(icon.get());
      osg::ref_ptr<osg::MatrixTransform> moved =
          new osg::MatrixTransform(osg::Matrixd::translate(dx, 0.0, 0.0));
      moved->addChild(scaled.get());
      return osg::ref_ptr<osg::Node>(moved.get());
    };
    return HandleIcons{place(move, offset), place(tilt, -offset)};
  }();
  return icons;
}

// Switches one frame's decorations by whether the manipulator is active for that frame. It holds a
// bare pointer, so the switch has to leave the scene before the manipulator goes; the other
// callbacks here depend on the same.
class ShowCB : public osg::NodeCallback {
 public:
  ShowCB(RollingShutterManipulator* manipulator, int frame)
      : mManipulator(manipulator), mFrame(frame) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    auto* sw = static_cast<osg::Switch*>(node);
    if (mManipulator->isActiveFor(mFrame)) {
      // Must come before the traversal: the update visitor follows only children that are on, and
      // the callbacks below have to refresh lines and handles in this same pass. While the switch
      // is off they do not run at all.
      sw->setAllChildrenOn();
      traverse(node, visitor);
    } else {
      sw->setAllChildrenOff();
    }
  }

 private:
  RollingShutterManipulator* mManipulator;
  int mFrame;
};

// Gives each slice two vertices of its own, at 2 * s and 2 * s + 1, drawn as separate segments: 3
// slices make 6 vertices, and slice 2 uses 4 and 5. The new vertices are all at the origin until
// the update callback fills them in.
void buildLines(osg::Geometry& geometry, int slices) {
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array(2 * slices);
  geometry.setVertexArray(vertices.get());
  geometry.removePrimitiveSet(0, geometry.getNumPrimitiveSets());
  geometry.addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2 * slices));
}

// Rewrites the line ends on every update that reaches it, so a drag step or a change of the node's
// results shows without any notification. The arrays are rebuilt only when the number of slices
// changes.
class UpdateGeomCB : public osg::Drawable::UpdateCallback {
 public:
  UpdateGeomCB(RollingShutterManipulator* manipulator, int frame, int slices)
      : mManipulator(manipulator), mFrame(frame), mSlices(slices) {}
  void update(osg::NodeVisitor*, osg::Drawable* drawable) override {
    auto* geometry = drawable->asGeometry();
    if (geometry == nullptr) return;
    const int slices = mManipulator->getSliceCount(mFrame);
    if (slices != mSlices) {
      buildLines(*geometry, slices);
      mSlices = slices;
    }
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    // The loop writes by index without further checks, so the array must hold exactly two vertices
    // per slice.
    if (vertices == nullptr || static_cast<int>(vertices->size()) != 2 * mSlices) return;
    for (int s = 0; s < mSlices; ++s) {
      mManipulator->getSliceLine(mFrame, s, (*vertices)[2 * s], (*vertices)[2 * s + 1]);
    }
    // Without these the old vertices could stay in use for drawing, and culling and picking would
    // go on with the old bounds.
    vertices->dirty();
    geometry->dirtyBound();
    geometry->dirtyDisplayList();
  }

 private:
  RollingShutterManipulator* mManipulator;
  int mFrame;
  int mSlices;
};

// Keeps one handle at its end of a slice line, and also identifies it: findHandle looks for this
// callback on the node path of a hit and reads the slice and the kind of handle from it. A move
// handle belongs to the first end, a tilt handle to the second.
class TranslateManipCB : public osg::NodeCallback {
 public:
  TranslateManipCB(RollingShutterManipulator* manipulator, int frame, int slice, bool move)
      : mManipulator(manipulator), mFrame(frame), mSlice(slice), mMove(move) {}
  void place(osg::MatrixTransform& transform) const {
    // For a slice that no longer exists getSliceLine gives the origin, and the handle would jump
    // there; it keeps its place instead.
    if (mSlice >= mManipulator->getSliceCount(mFrame)) return;
    osg::Vec3 first, second;
    mManipulator->getSliceLine(mFrame, mSlice, first, second);
    const osg::Vec3 end = mMove ? first : second;
    transform.setMatrix(osg::Matrixd::translate(end.x(), end.y(), 0.0));
    transform.dirtyBound();
  }
  void operator()(osg::Node* node, osg::NodeVisitor*) override {
    if (auto* transform = dynamic_cast<osg::MatrixTransform*>(node)) place(*transform);
  }
  int getFrame() const { return mFrame; }
  int getSlice() const { return mSlice; }
  bool isMove() const { return mMove; }

 private:
  RollingShutterManipulator* mManipulator;
  int mFrame;
  int mSlice;
  bool mMove;
};

// Throws away the group's handles and builds two per slice, so 3 slices give 6 children. The icons
// are shared nodes; only the transform above them belongs to the handle.
void buildHandles(osg::Group& group, RollingShutterManipulator* manipulator, int frame,
                  int slices) {
  group.removeChildren(0, group.getNumChildren());
  const HandleIcons& icons = handleIcons();
  for (int s = 0; s < slices; ++s) {
    for (const bool move : {true, false}) {
      osg::ref_ptr<osg::MatrixTransform> handle = new osg::MatrixTransform;
      auto* callback = new TranslateManipCB(manipulator, frame, s, move);
      handle->setUpdateCallback(callback);
      // Placed at once, so the handle is right even before its first update.
      callback->place(*handle);
      handle->addChild(move ? icons.move.get() : icons.tilt.get());
      group.addChild(handle.get());
    }
  }
}

// Rebuilds the handles when the number of slices changes. This happens in the group's own
// callback, before the traversal, so the list of children is not replaced while it is being
// walked.
class UpdateManipCB : public osg::NodeCallback {
 public:
  UpdateManipCB(RollingShutterManipulator* manipulator, int frame, int slices)
      : mManipulator(manipulator), mFrame(frame), mSlices(slices) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    const int slices = mManipulator->getSliceCount(mFrame);
    if (slices != mSlices) {
      mSlices = slices;
      if (auto* group = node->asGroup()) buildHandles(*group, mManipulator, mFrame, slices);
    }
    traverse(node, visitor);
  }

 private:
  RollingShutterManipulator* mManipulator;
  int mFrame;
  int mSlices;
};

void setUpLineState(osg::StateSet& state) {
  state.setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
  state.setAttributeAndModes(new osg::Hint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE));
  // Smoothed lines carry their edge coverage in alpha, so they need blending and have to be drawn
  // after the opaque picture behind them.
  state.setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
  state.setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                             osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  // With colour mode off and the ambient, diffuse and specular terms black, lights add nothing and
  // the emission alone remains: the lines are magenta (1, 0, 1) under whatever lights the scene
  // has. This works only with lighting on, since the material is ignored otherwise.
  osg::ref_ptr<osg::Material> material = new osg::Material;
  material->setColorMode(osg::Material::OFF);
  const osg::Vec4 black(0, 0, 0, 1);
  material->setAmbient(osg::Material::FRONT_AND_BACK, black);
  material->setDiffuse(osg::Material::FRONT_AND_BACK, black);
  material->setSpecular(osg::Material::FRONT_AND_BACK, black);
  material->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 0, 1, 1));
  state.setAttributeAndModes(material.get(),
                             osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  state.setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  state.setAttributeAndModes(new osg::LineWidth(1.0f));
}

}  // namespace

RollingShutterManipulator::RollingShutterManipulator(BaseClipGeometryViewer* viewer,
                                                     osgViewer::View* view,
                                                     models::RollingShutterNode* node)
    : mViewer(viewer), mView(view), mNode(node) {
  mTiltCursor = bitmapCursor(":/cursors/tilt_viewer.xbm", ":/cursors/tilt_viewer_mask.xbm");
  mMoveCursor = bitmapCursor(":/cursors/move_viewer.xbm", ":/cursors/move_viewer_mask.xbm");
  if (QWidget* widget = mViewer->getViewWidget()) {
    // The widget's cursor and tracking are saved before they are changed, for the destructor to
    // put back. Without tracking Qt reports moves only while a button is held, and hovering would
    // never find a handle.
    mDefaultCursor = widget->cursor();
    mHadMouseTracking = widget->hasMouseTracking();
    widget->setMouseTracking(true);
  }
  // Points at one of the three cursor members. Besides the look it records which kind of handle is
  // under the pointer, and dragStep decides by it.
  mCursor = &mDefaultCursor;
  const ClipGeometryScenePtr scene = mViewer->getScene();
  if (!scene) return;
  for (int frame = 0; frame < scene->getFrameCount(); ++frame) {
    osg::ref_ptr<osg::Switch> decorations = buildDecorations(frame);
    if (osg::Group* overlay = scene->getOverlayNode(frame)) overlay->addChild(decorations.get());
    // Added even when the frame has no overlay, so that the index in the list is always the frame
    // number.
    mFrameSwitches.push_back(decorations);
  }
  scene->setDirty();
}

RollingShutterManipulator::~RollingShutterManipulator() {
  // Gone mid-drag (the node deselected or deleted): the clip shows the node's results again.
  if (mResults) restoreClip();
  const ClipGeometryScenePtr scene = mViewer->getScene();
  // The callbacks below the switches point at this object, so the switches must be taken out here.
  // Both counts limit the loop because the scene may be gone or have another number of frames than
  // at construction.
  for (int frame = 0;
       scene && frame < static_cast<int>(mFrameSwitches.size()) && frame < scene->getFrameCount();
       ++frame) {
    if (osg::Group* overlay = scene->getOverlayNode(frame)) {
      overlay->removeChild(mFrameSwitches[frame].get());
    }
  }
  if (QWidget* widget = mViewer->getViewWidget()) {
    widget->setMouseTracking(mHadMouseTracking);
    widget->setCursor(mDefaultCursor);
  }
}

osg::ref_ptr<osg::Switch> RollingShutterManipulator::buildDecorations(int frame) {
  osg::ref_ptr<osg::Switch> decorations = new osg::Switch;
  decorations->setUpdateCallback(new ShowCB(this, frame));
  osg::ref_ptr<osg::Geode> lines = new osg::Geode;
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  // The vertices are rewritten during updates, so a compiled display list would be out of date at
  // once.
  geometry->setUseDisplayList(false);
  // The callbacks start from the same count that the lines and handles are built with, so their
  // first update rebuilds only if the count has changed since.
  const int slices = getSliceCount(frame);
  buildLines(*geometry, slices);
  geometry->setUpdateCallback(new UpdateGeomCB(this, frame, slices));
  setUpLineState(*geometry->getOrCreateStateSet());
  lines->addDrawable(geometry.get());
  osg::ref_ptr<osg::Group> handles = new osg::Group;
  handles->setUpdateCallback(new UpdateManipCB(this, frame, slices));
  buildHandles(*handles, this, frame, slices);
  decorations->addChild(lines.get());
  decorations->addChild(handles.get());
  return decorations;
}

osg::Switch* RollingShutterManipulator::getFrameSwitch(int frame) const {
  return frame >= 0 && frame < static_cast<int>(mFrameSwitches.size()) ? mFrameSwitches[frame].get()
                                                                       : nullptr;
}

// Gives the node's own results by reference. A drag must work on a copy, or the node would change
// before the command has run.
core::clip::AnalysisResults& RollingShutterManipulator::nodeResults() const {
  return mNode->getAnalysisResults();
}

// Finds the rotation to show for a scene frame, or null when there is no scene, clip, node or
// rotation, or when the lookup throws. The pointer leads into the results it was found in, so it
// must not be kept after mResults is replaced or released.
const core::analyser::RollingShutterRotation* RollingShutterManipulator::findRotation(
    int frame) const {
  const ClipGeometryScenePtr scene = mViewer->getScene();
  models::VideoClipModel* clip = scene ? scene->getClipModel() : nullptr;
  if (clip == nullptr || mNode == nullptr || frame < 0 || frame >= clip->getFrameCount())
    return nullptr;
  try {
    // The results are numbered one above the clip's source frame index: source index 11 is looked
    // up as 12.
    const int number = clip->getSourceFrameIndex(frame) + 1;
    // This choice makes lines, handles and drag steps follow the working copy from press to
    // release without knowing about the drag.
    const core::clip::AnalysisResults& results = mResults ? *mResults : nodeResults();
    if (!results.hasRollingShutterRotation(number)) return nullptr;
    return &results.getRollingShutterRotation(number);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A missing rotation counts as 0 slices, which leaves the frame with no lines and no handles.
int RollingShutterManipulator::getSliceCount(int frame) const {
  const core::analyser::RollingShutterRotation* rotation = findRotation(frame);
  return rotation != nullptr ? rotation->getSliceCount() : 0;
}

// Both ends are set to the origin first, so a caller gets defined values even for a missing
// rotation or a slice out of range. The third coordinate is dropped to keep the line in the
// frame's plane.
void RollingShutterManipulator::getSliceLine(int frame, int slice, osg::Vec3& first,
                                             osg::Vec3& second) const {
  first = second = osg::Vec3();
  const core::analyser::RollingShutterRotation* rotation = findRotation(frame);
  if (rotation == nullptr || slice < 0 || slice >= rotation->getSliceCount()) return;
  core::geometry::Point3<double> a, b;
  rotation->getSliceLineEnds(slice, a, b);
  first.set(static_cast<float>(a.mX), static_cast<float>(a.mY), 0.0f);
  second.set(static_cast<float>(b.mX), static_cast<float>(b.mY), 0.0f);
}

bool RollingShutterManipulator::isActiveFor(int frame) const {
  return mViewer->getCurrentFrame() == frame && mViewer->hasCurrentFrame(nullptr) &&
         mViewer->getPointerTool() && mViewer->isPointerToolSelected();
}

void RollingShutterManipulator::setCursor(QCursor* cursor) {
  // Compares addresses, not looks, so repeated moves over the same kind of handle do not set the
  // widget's cursor again.
  if (cursor == mCursor) return;
  mCursor = cursor;
  if (QWidget* widget = mViewer->getViewWidget()) widget->setCursor(*mCursor);
}

// With hover set, the result is also stored: the slice, the cursor and the focal length, or no
// slice and the default cursor on a miss. Without it the call only tests for a handle and leaves
// that state alone.
bool RollingShutterManipulator::findHandle(const osgGA::GUIEventAdapter& event, bool hover) {
  osgUtil::LineSegmentIntersector::Intersections intersections;
  const TranslateManipCB* found = nullptr;
  // Picked through the master camera at the pointer's place in its viewport, from the event's
  // own normalised position (the view's event-based picking reads the queue's last state).
  const osg::Camera* camera = mView != nullptr ? mView->getCamera() : nullptr;
  const osg::Viewport* viewport = camera != nullptr ? camera->getViewport() : nullptr;
  // Maps the normalised range from -1 to 1 onto the viewport: in one starting at 0 and 800 wide,
  // 0.5 becomes 0.5 * 1.5 * 800 = 600.
  if (viewport != nullptr &&
      mView->computeIntersections(
          camera, osgUtil::Intersector::WINDOW,
          viewport->x() + 0.5 * (event.getXnormalized() + 1.0) * viewport->width(),
          viewport->y() + 0.5 * (event.getYnormalized() + 1.0) * viewport->height(),
          intersections)) {
    // Intersections are ordered from the nearest, so the front handle wins where several overlap.
    for (const auto& intersection : intersections) {
      for (osg::Node* node : intersection.nodePath) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(node);
        if (transform == nullptr) continue;
        found = dynamic_cast<const TranslateManipCB*>(transform->getUpdateCallback());
        if (found != nullptr) break;
      }
      if (found != nullptr) break;
    }
  }
  if (!hover) return found != nullptr;
  if (found == nullptr) {
    mSlice = -1;
    setCursor(&mDefaultCursor);
    return false;
  }
  mSlice = found->getSlice();
  setCursor(found->isMove() ? &mMoveCursor : &mTiltCursor);
  const ClipGeometryScenePtr scene = mViewer->getScene();
  models::VideoClipModel* clip = scene ? scene->getClipModel() : nullptr;
  if (clip != nullptr && clip->getCameraMove() != nullptr) {
    mFocalLength = clip->getCameraMove()->getFocalLength(found->getFrame());
  }
  return true;
}

bool RollingShutterManipulator::handle(const osgGA::GUIEventAdapter& event,
                                       osgGA::GUIActionAdapter& adapter) {
  if (!isActiveFor(mViewer->getCurrentFrame())) return false;
  switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::MOVE:
      return findHandle(event, true);
    case osgGA::GUIEventAdapter::PUSH:
      if (event.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON || !isOverHandle())
        return false;
      // Picks again at the press itself, because the scene may have changed since the last move;
      // the slice stored while hovering is kept.
      if (!findHandle(event, false)) return false;
      // The press is recorded too, so the first drag event has an earlier one to be measured
      // against.
      mEvents.push(event);
      mResults = std::make_unique<core::clip::AnalysisResults>(nodeResults());
      showLive();
      return true;
    case osgGA::GUIEventAdapter::DRAG:
      // Without a working copy there is no drag in progress, so a drag that began off the handles
      // is left to other handlers.
      if (!isOverHandle() || !mResults) return false;
      mEvents.push(event);
      dragStep();
      showLive();
      adapter.requestRedraw();
      return true;
    case osgGA::GUIEventAdapter::RELEASE:
      mEvents.flush();
      if (!isOverHandle()) return false;
      commit();
      return true;
    default:
      return false;
  }
}

void RollingShutterManipulator::dragStep() {
  const int frame = mViewer->getCurrentFrame();
  const ClipGeometryScenePtr scene = mViewer->getScene();
  models::VideoClipModel* clip = scene ? scene->getClipModel() : nullptr;
  // Dropping const is acceptable only because handle calls this with mResults set: findRotation
  // then leads into the working copy, never into the node's results.
  auto* rotation = const_cast<core::analyser::RollingShutterRotation*>(findRotation(frame));
  if (rotation == nullptr || clip == nullptr || mSlice < 0 || mSlice >= rotation->getSliceCount())
    return;
  // A jump (or no motion at all) changes nothing.
  if (!mEvents.isSmallMove()) return;
  osg::Quat q;
  models::toOsgQuat(rotation->getSliceRotation(mSlice), q);
  // Stays the identity without a camera move. Otherwise it is the rotation part of the relative
  // transform between this frame and frame 0, and both pointer directions are turned by it before
  // they are compared.
  osg::Matrixd turn;
  if (models::CameraMove* move = clip->getCameraMove()) {
    turn.makeRotate(move->getRelativeTransform(frame, 0).getRotate());
  }
  osg::Vec3 latest, previous;
  if (mView == nullptr ||
      !mEvents.getRotationOnPlane(mFocalLength, mView->getCamera(), latest, previous))
    return;
  latest = latest * turn;
  previous = previous * turn;
  osg::Quat step;
  if (mCursor == &mMoveCursor) {
    // The shortest turn that takes the previous pointer direction to the latest one.
    step.makeRotate(previous, latest);
  } else {
    osg::Vec3 first, second;
    getSliceLine(frame, mSlice, first, second);
    // A tilt turns about the middle of the line. With both vectors flattened to z = 0 the axis is
    // the plane's normal: ends (-1, 0) and (1, 0) have their middle at (0, 0), and a pointer going
    // from (1, 0) to (1, 0.1) gives about 5.7 degrees.
    const osg::Vec3 middle = first + (second - first) * 0.5f;
    const osg::Vec3 a(latest.x() - middle.x(), latest.y() - middle.y(), 0.0f);
    const osg::Vec3 b(previous.x() - middle.x(), previous.y() - middle.y(), 0.0f);
    step.makeRotate(b, a);
  }
  core::geometry::Quaternion turned;
  // In OSG's order of multiplication the slice's present rotation comes first and the step after
  // it. The sum is stored back in the working copy, so successive steps add up.
  models::toQuaternion(q * step, turned);
  const int modifiers = mEvents.getModKeyMask();
  const bool spread =
      (modifiers & (osgGA::GUIEventAdapter::MODKEY_SHIFT | osgGA::GUIEventAdapter::MODKEY_CTRL)) !=
      0;
  // Shift or Ctrl has this effect only on the last slice, for example slice 3 of 4. On the others
  // the modifiers are ignored and the slice is set alone.
  if (spread && mSlice == rotation->getSliceCount() - 1) {
    rotation->distributeRotation(turned);
  } else {
    rotation->setSliceRotation(mSlice, turned);
  }
}

void RollingShutterManipulator::showLive() {
  if (!mResults) return;
  if (auto* clip = dynamic_cast<models::VideoClip*>(mNode->getVideoClipModel())) {
    clip->setAnalysisResults(*mResults);
  }
}

void RollingShutterManipulator::restoreClip() {
  if (auto* clip = dynamic_cast<models::VideoClip*>(mNode->getVideoClipModel())) {
    clip->setAnalysisResults(nodeResults());
  }
}

void RollingShutterManipulator::commit() {
  if (!mResults) return;
  // The clip goes back to the node's results before the command runs, so the preview of the drag
  // is not what the command finds there.
  restoreClip();
  // Moving the copy out ends the drag whichever way the function returns; findRotation reads the
  // node again from here on.
  std::unique_ptr<core::clip::AnalysisResults> results = std::move(mResults);
  framework::Command* prototype = findPrototype<models::commands::SetAnalysisResultsCmd>(mNode);
  framework::Controller* controller = framework::Controller::instance();
  if (prototype == nullptr || controller == nullptr) return;
  // The results are set on a clone, so the prototype itself stays unchanged for the next use.
  const framework::CommandPtr clone = prototype->clone();
  auto* command = dynamic_cast<models::commands::SetAnalysisResultsCmd*>(clone.get());
  if (command == nullptr) return;
  command->setResults(*results);
  // If the command is refused, the dragged results are dropped with the local pointer and the clip
  // stays as restored above.
  if (controller->checkCanExecute(clone)) controller->execute(clone);
}

}  // namespace marquelle::app::views
