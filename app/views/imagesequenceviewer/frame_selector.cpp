/*
 * Lays the miniatures out along a strip and turns clicks on them into changes of a selection model
 * over the clip. A click goes from PickHandler to the shared QItemSelectionModel; nothing is
 * pushed back to the nodes, which ask for outline width, style and colour through the functions
 * the constructor hands to the presentation. Positions work the same way: an update callback on a
 * miniature asks for its place again at each traversal. The player's index decides which frame is
 * outlined as current, while mCurrentFrame holds the frame the camera logic was last told of.
 * Scrolling, visible range and placement share one step, miniature size plus spacing, counted in
 * the negative direction.
 */
#include "app/views/imagesequenceviewer/frame_selector.h"

#include <cmath>
#include <exception>
#include <utility>

#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osgGA/TrackballManipulator>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/osggui/named_colours.h"
#include "app/qosgutil/view_volume.h"
#include "app/views/frames/decorator.h"
#include "app/views/frames/frame_callbacks.h"
#include "app/views/frames/frame_nodes.h"
#include "app/views/imagesequenceviewer/film_reel_manipulator.h"

namespace marquelle::app::views {

namespace {

// Holds the selector constructed last. The destructor clears it just when it still points to the
// dying object, so a newer selector keeps its place.
FrameSelector* gInstance = nullptr;

// Keeps a miniature where its frame's number puts it: a renumbered frame, a new orientation or
// size moves it at the next traversal.
class UpdateTransformCB : public osg::NodeCallback, public FrameCB {
 public:
  UpdateTransformCB(FramePtr frame, FrameSelector* selector)
      : FrameCB(std::move(frame)), mSelector(selector) {}

  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    try {
      // The number is read anew at each traversal because a miniature can be given another frame.
      // mMatrix starts as identity, which is also the place of frame 0; createMiniature has
      // already set the real matrix, so skipping an equal one loses nothing.
      const osg::Matrixd matrix = mSelector->getMiniatureTransform(getFrame()->getNumber());
      if (matrix != mMatrix) {
        mMatrix = matrix;
        if (auto* transform = dynamic_cast<osg::MatrixTransform*>(node)) transform->setMatrix(matrix);
      }
    } catch (const std::exception&) {
      // The miniature stays where it was.
    }
    // A node callback takes over the node's traversal, so without this call the update callbacks
    // below the transform would not run.
    traverse(node, visitor);
  }

 private:
  osg::Matrixd mMatrix;
  FrameSelector* mSelector;
};

constexpr int kShift = osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT |
                       osgGA::GUIEventAdapter::MODKEY_RIGHT_SHIFT;
constexpr int kCtrl = osgGA::GUIEventAdapter::MODKEY_LEFT_CTRL |
                      osgGA::GUIEventAdapter::MODKEY_RIGHT_CTRL;

}  // namespace

PickHandler::PickHandler(std::shared_ptr<QItemSelectionModel> selectionModel)
    : mSelectionModel(std::move(selectionModel)) {}

void PickHandler::setSelectionModel(std::shared_ptr<QItemSelectionModel> selectionModel) {
  mSelectionModel = std::move(selectionModel);
  mPressX = 0.0f;
  mPressY = 0.0f;
}

bool PickHandler::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) {
  auto* viewer = dynamic_cast<osgViewer::Viewer*>(&adapter);
  if (!viewer) return false;
  if (auto* reel = dynamic_cast<FilmReelManipulator*>(viewer->getCameraManipulator())) {
    if (reel->isThrown()) return false;
  }
  switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
    // MOVE counts like PUSH, so the stored point is the last one seen without a drag. Returning
    // false leaves the event to the other handlers, such as the camera manipulator.
    case osgGA::GUIEventAdapter::MOVE:
      mPressX = event.getX();
      mPressY = event.getY();
      return false;
    case osgGA::GUIEventAdapter::RELEASE:
      // The comparison is exact: a release one pixel away from the stored point is a drag and
      // selects nothing.
      if (event.getX() != mPressX || event.getY() != mPressY) return false;
      try {
        return pick(*viewer, event.getX(), event.getY(), event.getModKeyMask());
      } catch (const std::exception&) {
        return false;
      }
    default:
      return false;
  }
}

bool PickHandler::pick(osgViewer::Viewer& viewer, float x, float y, int modifiers) {
  if (!viewer.getSceneData() || !mSelectionModel || !mSelectionModel->model()) return false;
  osgUtil::LineSegmentIntersector::Intersections hits;
  if (!viewer.computeIntersections(x, y, hits)) return false;
  int picked = -1;
  // Intersections are ordered from the nearest hit on. Each path runs from root to leaf and is
  // walked backwards, so the innermost node whose update callback carries a frame gives the
  // number; a hit without such a node falls through to the next one.
  for (const auto& hit : hits) {
    for (auto node = hit.nodePath.rbegin(); node != hit.nodePath.rend() && picked < 0; ++node) {
      if (auto* frameCallback = dynamic_cast<FrameCB*>((*node)->getUpdateCallback())) {
        picked = frameCallback->getFrame()->getNumber();
      }
    }
    if (picked >= 0) break;
  }
  if (picked < 0) return false;
  const QAbstractItemModel* model = mSelectionModel->model();
  // The frame number serves as the row. A number the model has no row for gives an invalid index,
  // and the selection stays as it was.
  const QModelIndex index = model->index(picked, 0);
  if (!index.isValid()) return false;
  QItemSelectionModel& selection = *mSelectionModel;
  // An anchor of another (maybe destroyed) clip's model is none.
  const QModelIndex anchor = mAnchor.model() == model ? QModelIndex(mAnchor) : QModelIndex();
  // The range is added to what is selected, and the anchor moves on to the clicked frame: a click
  // on 3, then Shift on 7 and Shift on 10, selects 3 to 7 and then 7 to 10. Without a valid anchor
  // the first Shift click selects nothing and just sets current row and anchor.
  if (modifiers & kShift) {
    if (anchor.isValid()) selection.select(QItemSelection(anchor, index), QItemSelectionModel::Select);
    selection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    mAnchor = index;
  } else if (modifiers & kCtrl) {
    // The state is read before the toggle, since it also decides about the anchor: a frame that
    // was just deselected does not become one.
    const bool selected = selection.isSelected(index);
    selection.select(index, selected ? QItemSelectionModel::Deselect : QItemSelectionModel::Select);
    selection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (!selected) mAnchor = index;
  } else {
    // The selection changes before the current row does, so a listener on the row change already
    // finds the new selection. NoUpdate keeps setCurrentIndex from touching the selection again.
    selection.select(index, QItemSelectionModel::ClearAndSelect);
    selection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    mAnchor = index;
  }
  return true;
}

FrameSelector::FrameSelector(osgViewer::Viewer* viewer, Options options,
                             Qt::Orientation orientation)
    : ImageSequenceViewer(nullptr, std::move(options)),
      mViewer(viewer),
      mFrameColour(osggui::getNamedColour("green")),
      mCurrentColour(osggui::getNamedColour("yellow")),
      mCurrentSelectedColour(osggui::getNamedColour("white")),
      mPickHandler(new PickHandler(nullptr)),
      mOrientation(orientation) {
  if (viewer) viewer->addEventHandler(mPickHandler.get());
  // The functions take the number from the frame at the time of the call, so a renumbered frame
  // gets the answers for its new number. They capture this and must not be called once the
  // selector is gone.
  mPresentation.setImageFunction([this](FramePtr f) { return getImageForFrame(f->getNumber()); });
  mPresentation.setOutlineWidthFunction(
      [this](FramePtr f, int) { return outlineWidth(f->getNumber()); });
  mPresentation.setDrawStyleFunction([this](FramePtr f) { return drawStyle(f->getNumber()); });
  mPresentation.setOutlineColourFunction(
      [this](FramePtr f, int, osg::Vec4& colour) { outlineColour(f->getNumber(), colour); });
  mPresentation.setHiddenPredicate(
      [this](FramePtr f) { return isOutsideVisibleRange(f->getNumber()); });
  mPresentation.setScaleFunction([this](FramePtr f) { return getScaleForFrame(f->getNumber()); });
  mPresentation.setDepth(0.5f);
  // Comes after the presentation is filled, because createMiniature builds its nodes from it.
  rebuildMiniatures();
  gInstance = this;
}

FrameSelector::~FrameSelector() {
  if (gInstance == this) gInstance = nullptr;
  // The viewer may outlive this selector: its handler must not pick into a gone selection, nor
  // its scene run the strip's callbacks, which call back into this selector.
  if (osg::ref_ptr<osgViewer::Viewer> viewer; mViewer.lock(viewer)) {
    viewer->removeEventHandler(mPickHandler.get());
    if (viewer->getSceneData() == getRoot().get()) viewer->setSceneData(nullptr);
  }
}

FrameSelector* FrameSelector::instance() { return gInstance; }

float FrameSelector::getMiniatureSize() const {
  return isVertical() ? getMiniatureHeight() : getMiniatureWidth();
}

osg::Matrixd FrameSelector::getMiniatureTransform(int frame) const {
  // With a size of 2 and the spacing of 0.3 the step is 2.3, so frame 3 stands at −6.9 on the
  // strip's axis.
  const double step = getMiniatureSize() + mSpacing;
  return isVertical() ? osg::Matrixd::translate(0.0, -step * frame, 0.0)
                      : osg::Matrixd::translate(-step * frame, 0.0, 0.0);
}

// Writes a and b only on success. For 100 frames at a step of 2.3 the segment tested runs from 0
// to −230; getVisibleExtent cuts its two ends down in place to what the camera sees.
bool FrameSelector::getVisibleSegment(double& a, double& b) const {
  osg::ref_ptr<osgViewer::Viewer> viewer;
  if (!mViewer.lock(viewer) || !viewer->getCamera()) return false;
  const double c = -(getMiniatureSize() + mSpacing);
  const double end = c * getClipFrameCount();
  osg::Vec3d p1(0.0, 0.0, 0.0);
  osg::Vec3d p2 = isVertical() ? osg::Vec3d(0.0, end, 0.0) : osg::Vec3d(end, 0.0, 0.0);
  if (!qosgutil::getVisibleExtent(p1, p2, viewer->getCamera(), false)) return false;
  const int axis = isVertical() ? 1 : 0;
  a = p1[axis];
  b = p2[axis];
  return true;
}

ImageSequenceViewer::Range FrameSelector::getVisibleRange() {
  if (!getModel()) return {0, 0};
  double a = 0.0, b = 0.0;
  if (!getVisibleSegment(a, b)) return {0, 0};
  const double c = -(getMiniatureSize() + mSpacing);
  // Positions and step are both negative, so the quotients are frame numbers. Rounding outwards
  // takes in miniatures that are partly visible: a = −5 and b = −12 with a step of 2.3 give 2.17
  // and 5.2, hence {2, 7}.
  return {static_cast<int>(std::floor(a / c)), static_cast<int>(std::ceil(b / c)) + 1};
}

void FrameSelector::updateVisibleRange() { ImageSequenceViewer::updateVisibleRange(); }

double FrameSelector::getScrollLimits(double& minimum, double& maximum, double& step) {
  if (!getModel()) return 0.0;
  const double size = getMiniatureSize();
  step = -(size + mSpacing);
  // Half a miniature and one gap are added beyond both end frames. For 100 frames of size 2 this
  // gives h = 1.3 and l = −2.3 · 99 − 1.3 = −229. The limits are filled in even when nothing is
  // visible and 0 is returned; without a clip the outputs stay untouched.
  const double h = size * 0.5 + mSpacing;
  const double l = step * (getClipFrameCount() - 1) - h;
  minimum = std::min(h, l);
  maximum = std::max(h, l);
  double a = 0.0, b = 0.0;
  if (!getVisibleSegment(a, b)) return 0.0;
  return std::fabs(b - a);
}

void FrameSelector::setClipModel(models::VideoClipModel* clip) {
  if (clip) {
    // Without a parent: the one-argument constructor would make the clip its parent, which
    // would delete it under the shared pointers.
    mSelectionModel = std::make_shared<QItemSelectionModel>(clip, nullptr);
  } else if (mSelectionModel) {
    // Without a clip the old model is emptied but kept, so those who share it still hold a usable
    // object.
    mSelectionModel->clear();
  }
  mPickHandler->setSelectionModel(mSelectionModel);
  ImageSequenceViewer::setClipModel(clip);
  int current = 0;
  if (clip) {
    if (models::Playable* player = clip->getPlayable()) current = player->getCurrentIndex();
  }
  setCurrentFrame(current, true);
  // Sent last, when handler, clip and current frame all match the new selection model.
  emit selectionModelChanged();
}

void FrameSelector::handleClipLengthIncreased(int first, int count) {
  ImageSequenceViewer::handleClipLengthIncreased(first, count);
  setCurrentFrame(getCurrentFrame(), true);
}

void FrameSelector::setOrientation(Qt::Orientation orientation) {
  // Noted before the assignment; centreCamera reads mOrientation and so must run after it.
  const bool turned = orientation != mOrientation;
  mOrientation = orientation;
  // The camera stood on the old axis: on the new one it would show none of the strip.
  if (turned && mCurrentFrame >= 0) centreCamera(mCurrentFrame);
  emit updateDue();
}

void FrameSelector::setHighlight(bool highlight) {
  mHighlight = highlight;
  emit updateDue();
}

void FrameSelector::addDecorator(std::shared_ptr<Decorator> decorator) {
  mPresentation.addDecorator(std::move(decorator));
}

int FrameSelector::getCurrentFrame() const {
  models::VideoClipModel* clip = getModel();
  models::Playable* player = clip ? clip->getPlayable() : nullptr;
  return player ? player->getCurrentIndex() : -1;
}

bool FrameSelector::isSelected(int frame) const {
  models::VideoClipModel* clip = getModel();
  // setClipModel stores the new selection model before the base class takes the new clip. A
  // question asked in between finds two different models and gets false rather than an answer
  // about the wrong clip.
  if (!clip || !mSelectionModel || mSelectionModel->model() != clip) return false;
  return mSelectionModel->isSelected(clip->index(frame, 0));
}

void FrameSelector::setCurrentFrame(int frame, bool moveCamera) {
  // The test is against the last frame set here, so the same number again leaves the camera where
  // the user has scrolled it.
  if (frame == mCurrentFrame) return;
  mCurrentFrame = frame;
  if (moveCamera) centreCamera(frame);
}

void FrameSelector::centreCamera(int frame) {
  osg::ref_ptr<osgViewer::Viewer> viewer;
  if (!mViewer.lock(viewer) || !viewer->getCamera()) return;
  auto* manipulator = dynamic_cast<osgGA::TrackballManipulator*>(viewer->getCameraManipulator());
  if (!manipulator) return;
  osg::Vec3d eye, centre, up;
  viewer->getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0);
  const double along = -(getMiniatureSize() + mSpacing) * frame;
  if (isVertical()) {
    // Eye and centre get the same x and y, so the camera looks straight along z at the frame; the
    // distance in z is kept from the present view.
    eye.x() = centre.x() = 0.0;
    eye.y() = centre.y() = along;
  } else {
    eye.x() = centre.x() = along;
    eye.y() = centre.y() = 0.0;
  }
  // Keeps the eye on the negative z side with the centre in front of it, as the mirrored layout
  // needs: seen from the other side, later frames would run to the left.
  if (centre.z() < 0.0) centre.z() = 1.0;
  if (eye.z() >= 0.0) eye.z() = -1.0;
  manipulator->setHomePosition(eye, centre, up, false);
  // Read back so that the camera gets the position the manipulator really holds, in case it
  // changed what it was given.
  manipulator->getHomePosition(eye, centre, up);
  viewer->getCamera()->setViewMatrixAsLookAt(eye, centre, up);
  viewer->home();
}

float FrameSelector::outlineWidth(int n) const {
  return isSelected(n) && n == getCurrentFrame() ? mCurrentOutlineWidth : mOutlineWidth;
}

int FrameSelector::drawStyle(int n) const {
  if (!mHighlight) return 2;
  try {
    return isSelected(n) || n == getCurrentFrame() ? 3 : 2;
  } catch (const std::exception&) {
    return 2;
  }
}

void FrameSelector::outlineColour(int n, osg::Vec4& colour) const {
  // Leaves the caller's colour alone when the highlight is off.
  if (!mHighlight) return;
  colour = mFrameColour;
  // Frames other than the current one have the frame colour whether selected or not; drawStyle
  // makes the difference between them.
  if (n == getCurrentFrame()) colour = isSelected(n) ? mCurrentSelectedColour : mCurrentColour;
}

osg::ref_ptr<osg::Node> FrameSelector::createMiniature(FramePtr frame) {
  osg::ref_ptr<osg::Group> node = createFrameNode(mPresentation, frame);
  osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
  // The update callback changes the matrix while the viewer runs, and DYNAMIC makes OSG finish
  // drawing the node before the next update.
  transform->setDataVariance(osg::Object::DYNAMIC);
  transform->setUpdateCallback(new UpdateTransformCB(frame, this));
  // Placed at once, so the miniature stands right even before its first update traversal.
  transform->setMatrix(getMiniatureTransform(frame->getNumber()));
  transform->addChild(node.get());
  return transform;
}

}  // namespace marquelle::app::views
