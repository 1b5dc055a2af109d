/*
 * Renders frames of a camera move off screen in the panel's OSG viewer, cut into horizontal slices
 * to keep the render target within a pixel budget, and hands the finished images to the node.
 * Requested frames wait in a queue whose front is being drawn. In the update traversal
 * prepareSlice decides whether the camera is switched on and the camera's callback aims it at
 * slice mSliceIndex; after drawing, deliverImage collects the slice and advances the index or the
 * queue. Image sizes are fixed when the camera is built, so a changed size means detaching and
 * attaching again. GL errors are posted as events and handled outside drawing.
 */
#include "app/views/clipgeometry/camera_frame_image_generator.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <osg/Camera>
#include <osg/Group>
#include <osg/State>
#include <osg/Switch>
#include <osgViewer/Viewer>

#include "app/framework/base_node.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/playable.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/views/clipgeometry/action_viewer.h"
#include "app/views/clipgeometry/set_viewer.h"
#include "app/views/colours.h"
#include "core/geometry/quaternion.h"

namespace marquelle::app::views {
namespace {

const char* const kSettingsGroup = "3DViewer";
// A count of pixels, although the dialog asks for megapixels.
const char* const kSliceSizeKey = "3DViewer/SliceSizePixels";
const char* const kBackgroundKey = "3DViewer/BackgroundColour";

// Rows of the slice and slice count of a built camera, read from its images: the settings or
// the node may have moved on since the camera was built, and what is drawn and copied must
// agree with what was allocated.
struct BuiltSlices {
  int width = 0;
  int height = 0;
  int rows = 0;
  int count = 0;
};

// All fields stay 0 when an image is missing or the slice has no rows, which callers test through
// rows. The count rounds up: 1000 rows in slices of 400 give 3, the last one only half used.
BuiltSlices builtSlices(const osg::Image* frame, const osg::Image* slice) {
  BuiltSlices built;
  if (frame == nullptr || slice == nullptr || slice->t() <= 0) return built;
  built.width = frame->s();
  built.height = frame->t();
  built.rows = slice->t();
  built.count = built.height / built.rows + (built.height % built.rows != 0 ? 1 : 0);
  return built;
}

// Runs on the switch that holds the off-screen camera. The value is set before traverse, because
// that is what lets the update visitor reach the camera's own callback in the same pass.
class EnableOffscreenCameraCB : public osg::NodeCallback {
 public:
  explicit EnableOffscreenCameraCB(CameraFrameImageGenerator* generator) : mGenerator(generator) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    auto* sw = dynamic_cast<osg::Switch*>(node);
    const bool on = mGenerator->prepareSlice();
    if (sw != nullptr) sw->setValue(0, on);
    if (on) traverse(node, visitor);
  }

 private:
  CameraFrameImageGenerator* mGenerator;
};

// Aims the camera again in each update that reaches it, because the projection depends on
// mSliceIndex and prepareSlice aims only for slice 0. The colour is read again too, so a changed
// setting shows in the next slice drawn.
class CameraProjectionAndViewMatrixCB : public osg::NodeCallback {
 public:
  explicit CameraProjectionAndViewMatrixCB(CameraFrameImageGenerator* generator)
      : mGenerator(generator) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    if (auto* camera = dynamic_cast<osg::Camera*>(node)) {
      mGenerator->setUpOffscreenCamera(camera);
      CameraFrameImageGenerator::applyBackgroundColour(camera);
    }
    traverse(node, visitor);
  }

 private:
  CameraFrameImageGenerator* mGenerator;
};

// Posts an event instead of reacting on the spot: handleError may open a dialog and take down the
// very camera that is being drawn.
class CameraFrameErrorReporter : public osg::Camera::DrawCallback {
 public:
  explicit CameraFrameErrorReporter(CameraFrameImageGenerator* generator) : mGenerator(generator) {}
  void operator()(osg::RenderInfo& renderInfo) const override {
    if (renderInfo.getState() != nullptr &&
        mGenerator->checkGLErrors(*renderInfo.getState(), "CameraFrameErrorReporter")) {
      mGenerator->postErrorEvent();
    }
  }

 private:
  CameraFrameImageGenerator* mGenerator;
};

class CameraFrameImageGeneratorCB : public osg::Camera::DrawCallback {
 public:
  explicit CameraFrameImageGeneratorCB(CameraFrameImageGenerator* generator)
      : mGenerator(generator) {}
  void operator()(osg::RenderInfo& renderInfo) const override {
    if (renderInfo.getState() != nullptr &&
        mGenerator->checkGLErrors(*renderInfo.getState(), "CameraFrameImageGeneratorCB")) {
      mGenerator->postErrorEvent();
      // The slice is not delivered, so its request stays at the front of the queue and starts
      // again from slice 0 once a new camera is built.
      return;
    }
    mGenerator->deliverImage();
  }

 private:
  CameraFrameImageGenerator* mGenerator;
};

bool isFinite(const core::geometry::Quaternion& q) {
  return std::isfinite(q.getS()) && std::isfinite(q.getV().mX) && std::isfinite(q.getV().mY) &&
         std::isfinite(q.getV().mZ);
}

}  // namespace

CameraFrameImageGenerator::ErrorEvent::ErrorEvent() : QEvent(eventType()) {}

QEvent::Type CameraFrameImageGenerator::ErrorEvent::eventType() {
  // Registered at the first call and then kept, so that posted events and the test in event()
  // agree on the number.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
  return type;
}

CameraFrameImageGenerator::CameraFrameImageGenerator(SetViewer* setViewer,
                                                     ActionViewer* actionViewer,
                                                     osgViewer::Viewer* viewer,
                                                     QWidget* parentWidget)
    : mViewer(viewer),
      mSetViewer(setViewer),
      mActionViewer(actionViewer),
      mParentWidget(parentWidget) {}

CameraFrameImageGenerator::~CameraFrameImageGenerator() {
  // The viewer outlives the generator: it must not keep callbacks that point here.
  if (mNode != nullptr) detachOffscreenCamera();
}

// --- Derived sizes ---

int CameraFrameImageGenerator::getFrameWidth() const {
  return mNode != nullptr ? std::max(0, mNode->getFrameWidth()) : 0;
}

int CameraFrameImageGenerator::getFrameHeight() const {
  return mNode != nullptr ? std::max(0, mNode->getFrameHeight()) : 0;
}

int CameraFrameImageGenerator::getFramePixelCount() const {
  return getFrameWidth() * getFrameHeight();
}

int CameraFrameImageGenerator::getSliceSizeSetting() {
  return QSettings().value(kSliceSizeKey, kDefaultSliceSize).toInt();
}

// Rounds the budget down to whole rows. For 1920 x 1080 and a budget of 1000000, 1000000 / 1920
// gives 520 rows, or 998400 pixels a slice; from 2073600 upwards the frame is one slice. A move
// without pixels gives 0.
int CameraFrameImageGenerator::getSlicePixelCount() const {
  const int width = getFrameWidth();
  const int pixels = getFramePixelCount();
  if (width <= 0 || pixels <= 0) return 0;
  const int budget = getSliceSizeSetting();
  if (budget >= pixels) return pixels;
  // Whole rows, and at least one: a budget below one row cannot come from the dialog, only from
  // a hand-edited setting, and must not leave slices without rows.
  return width * std::max(1, budget / width);
}

int CameraFrameImageGenerator::getSliceRowCount() const {
  const int width = getFrameWidth();
  return width > 0 ? getSlicePixelCount() / width : 0;
}

int CameraFrameImageGenerator::getSliceCount() const {
  const int pixels = getFramePixelCount();
  const int slice = getSlicePixelCount();
  if (slice <= 0) return 0;
  // A remainder needs a slice of its own: 2073600 / 998400 is 2 with 76800 pixels over, so 3
  // slices, the last with 40 rows in use.
  return pixels / slice + (pixels % slice != 0 ? 1 : 0);
}

// --- Requests ---

int CameraFrameImageGenerator::getRequestedFrame() const {
  if (mQueue.empty() || mNode == nullptr) return 0;
  const int front = mQueue.front();
  // An index outside the move falls back to frame 0. Drawing and delivery both ask here, so an
  // image is handed over under the number of the frame that was drawn.
  if (front < 0 || front >= mNode->getFrameCount()) return 0;
  return front;
}

// While the set viewer is loading frames, requests are held back but stay in the queue.
bool CameraFrameImageGenerator::hasPendingRequest() const {
  if (mSetViewer != nullptr && mSetViewer->isLoadingFrames()) return false;
  return !mQueue.empty();
}

void CameraFrameImageGenerator::handleImageRequest(int frame) {
  if (!mEnabled) return;
  // A frame already waiting is not queued twice; one rendering answers both requests.
  if (std::find(mQueue.begin(), mQueue.end(), frame) == mQueue.end()) {
    // Only the frame at the front is prepared in the action viewer. Later ones are prepared in
    // deliverImage or prepareSlice when they reach the front.
    if (mQueue.empty() && mActionViewer != nullptr) mActionViewer->prepareCameraFrame(frame, true);
    mQueue.push_back(frame);
  }
  requestContinuousUpdate(true);
}

// A frame is dropped here only before its first slice; with mSliceIndex above 0 it keeps its
// place. Each pass of the loop removes one request, so it ends at the latest with an empty queue.
bool CameraFrameImageGenerator::prepareSlice() {
  if (mCamera == nullptr) return false;
  // A frame whose geometry cannot be drawn (a hand-edited move with a focal length or rotation
  // that is not a number) is dropped rather than let NaN into the scene graph; it is asked for
  // again when a view wants it.
  while (hasPendingRequest() && mSliceIndex == 0 && !setUpOffscreenCamera(mCamera.get())) {
    mQueue.pop_front();
    if (!mQueue.empty() && mActionViewer != nullptr)
      mActionViewer->prepareCameraFrame(mQueue.front(), true);
  }
  return hasPendingRequest();
}

// --- Enabling ---

void CameraFrameImageGenerator::setEnabled(bool on) {
  if (on == mEnabled) return;
  // Set before the node is asked for its frame below, because handleImageRequest ignores requests
  // while the flag is off.
  mEnabled = on;
  // Without a node only the flag is kept; setNode attaches according to it later.
  if (mNode == nullptr) return;
  updateAttachment();
  if (!mEnabled) return;
  if (models::Playable* player = models::findPlayable(mNode->getVideoClipModel())) {
    // The node asks for the frame (imageRequested) when it does not hold it.
    mNode->getFrameImage(player->getCurrentIndex());
  }
}

void CameraFrameImageGenerator::setSliceSize() {
  if (requestSliceSize() && mNode != nullptr) {
    // Detaching first forces the rebuild, since updateAttachment leaves a camera that is already
    // attached as it is.
    detachOffscreenCamera();
    updateAttachment();
  }
}

bool CameraFrameImageGenerator::requestSliceSize() {
  bool ok = false;
  // The dialog works in megapixels and the setting in pixels: 2.5 is stored as 2500000. Cancelling
  // leaves the setting alone and returns false, so the camera is not rebuilt.
  const double value =
      QInputDialog::getDouble(mParentWidget, tr("Direct Rendering Slice Size Limit"),
                              tr("Maximum slice size for direct rendering (Megapixels)"),
                              getSliceSizeSetting() / 1000000.0, 0.1, 100.0, 1, &ok);
  if (!ok) return false;
  QSettings().setValue(kSliceSizeKey, static_cast<int>(value * 1000000.0));
  return true;
}

bool CameraFrameImageGenerator::addMenu(QMenu* menu, ActionLookup) {
  // The actions are made once and put into each menu passed in, so the menus share one check mark.
  // A null menu only creates them.
  if (mEnableAction == nullptr) {
    // Without a parent widget the generator keeps them itself.
    QObject* owner = mParentWidget != nullptr ? static_cast<QObject*>(mParentWidget) : this;
    mEnableAction = new QAction(tr("Enable Direct Renderer"), owner);
    mEnableAction->setCheckable(true);
    mEnableAction->setChecked(mEnabled);
    connect(mEnableAction, &QAction::triggered, this, &CameraFrameImageGenerator::setEnabled);
    mSliceSizeAction = new QAction(tr("Slice Size for Direct Renderer ..."), owner);
    connect(mSliceSizeAction, &QAction::triggered, this, &CameraFrameImageGenerator::setSliceSize);
  }
  if (menu == nullptr) return true;
  QMenu* sub = menu->addMenu("Direct Renderer");
  sub->addAction(mEnableAction);
  sub->addAction(mSliceSizeAction);
  return true;
}

// --- Node ---

void CameraFrameImageGenerator::setNode(framework::BaseNode* node) {
  models::CameraMoveNode* move =
      node != nullptr ? node->findAncestor<models::CameraMoveNode>() : nullptr;
  // Selecting another node that leads to the same move keeps its queue and its camera.
  if (move == mNode) return;
  if (mNode != nullptr) {
    // Cut before the queue is cleared, so that the old node cannot add frames that would be taken
    // for the new one's.
    disconnect(mNode, nullptr, this, nullptr);
    detachOffscreenCamera();
    mQueue.clear();
    requestContinuousUpdate(false);
  }
  mNode = move;
  if (mNode == nullptr) return;
  connect(mNode, &models::CameraMoveNode::frameGeometryChanged, this,
          &CameraFrameImageGenerator::handleCameraGeometryChange);
  connect(mNode, &models::CameraMoveNode::imageRequested, this,
          &CameraFrameImageGenerator::handleImageRequest);
  // The node's own deletion must not leave a dangling pointer behind for the next selection.
  connect(mNode, &QObject::destroyed, this, [this](QObject* gone) {
    // At this signal only the QObject part of the node is left, so nothing here may call it.
    // detachOffscreenCamera does not, whereas updateAttachment would.
    if (gone != mNode) return;
    detachOffscreenCamera();
    mQueue.clear();
    mNode = nullptr;
    requestContinuousUpdate(false);
  });
  updateAttachment();
}

void CameraFrameImageGenerator::handleCameraGeometryChange(int, int) {
  if (mNode == nullptr) return;
  // The frame size may have changed, so camera and images are built anew. The queue is kept, and a
  // half-drawn frame starts again at its first slice.
  detachOffscreenCamera();
  updateAttachment();
}

// --- Attachment ---

bool CameraFrameImageGenerator::isAttached() const {
  return mOffscreenRoot != nullptr && mPanelSceneData != nullptr;
}

osg::Camera* CameraFrameImageGenerator::getOffscreenCamera() const {
  return isAttached() ? mCamera.get() : nullptr;
}

void CameraFrameImageGenerator::updateAttachment() {
  if (mNode == nullptr) return;
  // Brings the attachment in line with mEnabled and leaves one that already agrees untouched, so
  // it can be called after each change of either.
  if (isAttached() && !mEnabled)
    detachOffscreenCamera();
  else if (!isAttached() && mEnabled)
    attachOffscreenCamera();
  mNode->setImageGeneratorActive(mEnabled);
}

void CameraFrameImageGenerator::attachOffscreenCamera() {
  if (mViewer == nullptr) return;
  mPanelSceneData = mViewer->getSceneData();
  // With no scene to wrap the generator stays detached, and a later updateAttachment tries again.
  if (mPanelSceneData == nullptr) return;
  mOffscreenRoot = new osg::Group;
  osg::ref_ptr<osg::Switch> sw = new osg::Switch;
  sw->setUpdateCallback(new EnableOffscreenCameraCB(this));
  // A move without pixels gets no camera: the switch stays empty.
  if (getFramePixelCount() > 0) sw->addChild(createOffscreenCamera(), false);
  // The panel's scene hangs both here, for the screen, and under the off-screen camera, so the two
  // show the same nodes.
  mOffscreenRoot->addChild(mPanelSceneData.get());
  mOffscreenRoot->addChild(sw.get());
  mViewer->setSceneData(mOffscreenRoot.get());
}

void CameraFrameImageGenerator::detachOffscreenCamera() {
  // Does nothing when not attached, so callers need not ask first. The scene saved on attaching is
  // put back, which would undo an exchange of the viewer's scene made in between.
  if (mPanelSceneData == nullptr) return;
  if (mViewer != nullptr) mViewer->setSceneData(mPanelSceneData.get());
  // The camera's frame-buffer object and render buffer go with the next frame's clean-up rather
  // than staying in the graphics context until the program ends.
  if (mCamera != nullptr) mCamera->releaseGLObjects(nullptr);
  mPanelSceneData = nullptr;
  mOffscreenRoot = nullptr;
  mCamera = nullptr;
  mFrameImage = nullptr;
  mSliceImage = nullptr;
}

osg::Camera* CameraFrameImageGenerator::createOffscreenCamera() {
  const int width = getFrameWidth();
  const int height = getFrameHeight();
  const int rows = getSliceRowCount();
  mCamera = new osg::Camera;
  // The new frame image holds none of the earlier slices, so the frame has to start over.
  mSliceIndex = 0;
  applyBackgroundColour(mCamera.get());
  mCamera->setClearMask(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Nodes whose node mask lacks the bit of value 2 are left out of the image.
  mCamera->setCullMask(2);
  mCamera->setName("Offscreen");
  // The camera's matrices stand alone and are not combined with those of the panel's view.
  mCamera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
  mCamera->setUpdateCallback(new CameraProjectionAndViewMatrixCB(this));
  mCamera->setViewport(0, 0, width, rows);
  mCamera->setRenderOrder(osg::Camera::PRE_RENDER, 0);
  mCamera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT,
                                         osg::Camera::FRAME_BUFFER);
  mFrameImage = new osg::Image;
  // Packing 1 leaves no padding at the row ends. Both images have the same width and packing, so
  // copySliceIntoFrameImage can move whole rows in one block.
  mFrameImage->allocateImage(width, height, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  mSliceImage = new osg::Image;
  mSliceImage->allocateImage(width, rows, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
  // OSG reads the colour buffer back into the attached image, which is where the post-draw
  // callback finds the slice.
  mCamera->attach(osg::Camera::COLOR_BUFFER, mSliceImage.get(), 0, 0);
  // Must follow the images, from which the sizes are read. The result can be ignored, as
  // prepareSlice checks again before switching the camera on.
  setUpOffscreenCamera(mCamera.get());
  mCamera->setInitialDrawCallback(new CameraFrameErrorReporter(this));
  mCamera->setPreDrawCallback(new CameraFrameErrorReporter(this));
  mCamera->setPostDrawCallback(new CameraFrameImageGeneratorCB(this));
  mCamera->addChild(mPanelSceneData.get());
  // Otherwise OSG would replace the near and far planes set in setUpOffscreenCamera with ones
  // computed from the scene.
  mCamera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  return mCamera.get();
}

// All checks come before the first change, so on false the camera keeps its former matrices.
bool CameraFrameImageGenerator::setUpOffscreenCamera(osg::Camera* camera) {
  if (camera == nullptr || mNode == nullptr) return false;
  const BuiltSlices built = builtSlices(mFrameImage.get(), mSliceImage.get());
  if (built.rows <= 0 || built.width <= 0) return false;
  double focalLength = 0.0;
  core::geometry::Quaternion rotation;
  try {
    const int frame = getRequestedFrame();
    // Catches a move with no frames, for which getRequestedFrame still answers 0.
    if (frame >= mNode->getFrameCount()) return false;
    focalLength = mNode->getFocalLength(frame);
    rotation = mNode->getRotation(frame);
  } catch (const std::exception&) {
    return false;
  }
  if (!std::isfinite(focalLength) || focalLength <= 0.0 || !isFinite(rotation)) return false;

  const double rows = built.rows;
  // Twice the arc tangent, in degrees. The focal length counts in half frame widths: at 1.0 the
  // view is 90 degrees wide, and 1080 rows of 1920 pixels give atan(0.5625) * 2, about 58.7
  // degrees.
  const double fovy = std::atan(rows / built.width / focalLength) * 360.0 / M_PI;
  const osg::Viewport* viewport = camera->getViewport();
  const double aspect =
      viewport != nullptr && viewport->height() > 0 ? viewport->width() / viewport->height() : 1.0;
  camera->setProjectionMatrixAsPerspective(fovy, aspect, 0.1, 20.0);
  const int remainder = built.height % built.rows;
  // One slice is 2 units high in normalised coordinates. With 1000 rows in slices of 400 the frame
  // spans -2.5 to 2.5, and the shifts are 2 - 0.5 = 1.5, then -0.5 and -2.5. Slice 0 thus shows
  // -2.5 to -0.5, the bottom of the frame, and the last one runs past the top by half a slice.
  const double shift =
      (built.count - 1) - (remainder > 0 ? 1.0 - remainder / rows : 0.0) - 2.0 * mSliceIndex;
  // Multiplied on the right, the translation acts after the projection, so it moves the picture
  // without changing its perspective.
  camera->setProjectionMatrix(camera->getProjectionMatrix() *
                              osg::Matrixd::translate(0.0, shift, 0.0));

  osg::Quat quat;
  models::toOsgQuat(rotation, quat);
  const osg::Matrixd turn = osg::Matrixd::rotate(quat);
  // The unrotated camera looks along +z with +y up, unlike OSG's default view along -z; hence the
  // explicit look-at matrix.
  const osg::Vec3f centre = osg::Vec3f(0.0f, 0.0f, 1.0f) * turn;
  const osg::Vec3f up = osg::Vec3f(0.0f, 1.0f, 0.0f) * turn;
  camera->setViewMatrixAsLookAt(osg::Vec3f(0.0f, 0.0f, 0.0f), centre, up);
  return true;
}

void CameraFrameImageGenerator::applyBackgroundColour(osg::Camera* camera) {
  if (camera == nullptr) return;
  camera->setClearColor(toOsgColour(QSettings().value(kBackgroundKey, 0).toInt()));
  // Without this the camera could take over the clear colour of the camera above it.
  camera->setInheritanceMask(camera->getInheritanceMask() & ~osg::CullSettings::CLEAR_COLOR);
}

// --- Delivery ---

void CameraFrameImageGenerator::copySliceIntoFrameImage() {
  if (mFrameImage == nullptr || mSliceImage == nullptr || mFrameImage == mSliceImage) return;
  // A frame that fits in one slice needs no copy: both pointers then share one image, and later
  // calls return at the test above.
  if (mFrameImage->s() == mSliceImage->s() && mFrameImage->t() == mSliceImage->t()) {
    mFrameImage = mSliceImage;
    return;
  }
  const BuiltSlices built = builtSlices(mFrameImage.get(), mSliceImage.get());
  if (built.rows <= 0 || mSliceIndex >= built.count) return;
  // OSG images start with the bottom row, which matches slice 0 showing the bottom of the frame.
  const int firstRow = mSliceIndex * built.rows;
  // The last slice may hold more rows than are left: at row 800 of 1000 only 200 of 400 are
  // copied, which keeps the write inside the frame image.
  const int rows = std::min(built.rows, built.height - firstRow);
  const std::size_t rowBytes = mFrameImage->getRowSizeInBytes();
  std::memmove(mFrameImage->data() + firstRow * rowBytes, mSliceImage->data(), rows * rowBytes);
}

void CameraFrameImageGenerator::deliverImage() {
  if (mNode == nullptr || mQueue.empty()) return;
  // Read before the pop below, after which the front would be another frame.
  const int frame = getRequestedFrame();
  copySliceIntoFrameImage();
  // Only after the copy, which uses the index to find the slice's first row.
  ++mSliceIndex;
  const int count = builtSlices(mFrameImage.get(), mSliceImage.get()).count;
  if (mSliceIndex >= count) {
    // Queue and index move on before the node is called, so a request it makes during the call
    // meets a consistent state.
    mQueue.pop_front();
    mSliceIndex = 0;
    mNode->postRenderedImage(*mFrameImage, frame);
    if (!mQueue.empty()) {
      if (mActionViewer != nullptr) mActionViewer->prepareCameraFrame(mQueue.front(), true);
      requestRedraw();
    }
  } else {
    // Each drawing pass yields one slice, so another pass is needed for the next.
    requestRedraw();
  }
}

// --- Errors ---

void CameraFrameImageGenerator::setGLErrorCheck(GLErrorCheck check) {
  mGLErrorCheck = std::move(check);
}

bool CameraFrameImageGenerator::checkGLErrors(osg::State& state, const char* where) const {
  // A check that was set replaces OSG's own; an empty one brings that back.
  return mGLErrorCheck ? mGLErrorCheck(state, where) : state.checkGLErrors(where);
}

void CameraFrameImageGenerator::postErrorEvent() {
  if (mNode != nullptr) QCoreApplication::postEvent(this, new ErrorEvent);
}

bool CameraFrameImageGenerator::event(QEvent* event) {
  if (event != nullptr && event->type() == ErrorEvent::eventType()) handleError();
  return QObject::event(event);
}

void CameraFrameImageGenerator::handleError() {
  // The first step on an error is the fallback size, further down; only when the setting is
  // already that small is the renderer switched off.
  if (getSliceSizeSetting() <= kFallbackSliceSize) {
    QMessageBox::information(mParentWidget, QObject::tr("Disabling Direct Renderer"),
                             QObject::tr("Disabling the Direct Renderer - Image too wide"),
                             QMessageBox::Ok);
    if (mEnabled) {
      mEnabled = false;
      if (mNode != nullptr) {
        if (isAttached()) detachOffscreenCamera();
        mNode->setImageGeneratorActive(false);
      }
    }
    // setChecked does not emit triggered, so setEnabled is not entered again from here.
    if (mEnableAction != nullptr) mEnableAction->setChecked(false);
    return;
  }
  // Stored before the camera is rebuilt, because the new slice size is read from the setting. It
  // also stays in force for later sessions.
  QSettings().setValue(kSliceSizeKey, kFallbackSliceSize);
  if (mNode != nullptr) {
    detachOffscreenCamera();
    updateAttachment();
  }
}

void CameraFrameImageGenerator::requestRedraw() {
  if (mViewer != nullptr) mViewer->requestRedraw();
}

void CameraFrameImageGenerator::requestContinuousUpdate(bool on) {
  if (mViewer != nullptr) mViewer->requestContinuousUpdate(on);
}

}  // namespace marquelle::app::views
