/*
 * Feeds the player's current frame to a picture element and decides when the view may move under
 * the user. createScene builds the camera, picture, viewfinder and overlay in that order, since
 * each needs the ones before it. After that, handleFrameChange swaps only the image, while
 * updateView and handleImageContentsChange may also go through homeOnImage, which resets pan and
 * zoom. mHomed and mImageOrigin carry what the last homing saw between these calls.
 */
#include "app/views/movieview/movie_viewer.h"

#include <QAction>
#include <QGraphicsLineItem>
#include <QGraphicsView>
#include <QMenu>
#include <QOpenGLWidget>
#include <QSettings>
#include <osg/Group>
#include <osg/Image>
#include <osgGA/TrackballManipulator>

#include "app/models/clips/frame.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/image.h"
#include "app/osggui/orthographic_camera.h"
#include "app/osggui/viewfinder_controller.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/colours.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "app/views/movieview/stream_viewer.h"

namespace marquelle::app::views {
namespace {

constexpr const char* kSettingsGroup = "MoviePlayer";
constexpr const char* kBackgroundKey = "BackgroundColour";
constexpr int kZoomSteps = 5;

// A missing image on either side counts as a different size, so the first picture after none
// centres the view.
bool sameSize(const osg::Image* a, const osg::Image* b) {
  return a != nullptr && b != nullptr && a->s() == b->s() && a->t() == b->t();
}

}  // namespace

MovieViewer::MovieViewer(QWidget* parent) : MovieSelectionHandlerWithGraphicsView(parent) {}

MovieViewer::~MovieViewer() {
  // The scene graph lets go of its textures and buffers in the view's own context, and the
  // graphics view (a child, destroyed after this body) must not keep the scene.
  QGraphicsView* view = getGraphicsView();
  auto* surface = view == nullptr ? nullptr : dynamic_cast<QOpenGLWidget*>(view->viewport());
  const bool current = surface != nullptr && surface->context() != nullptr;
  if (current) surface->makeCurrent();
  if (view != nullptr) view->setScene(nullptr);
  // The overlay goes first, while the event handler and scene that this object gives it as its
  // owner still exist.
  mStreamViewer.reset();
  mEventHandler = nullptr;
  mImage = nullptr;
  mScene = nullptr;
  if (current) surface->doneCurrent();
}

bool MovieViewer::hasImage() const { return mImage.valid() && mImage->getImage() != nullptr; }

// The aspect is set before any early return, so callers can use it even when the image comes back
// null.
osg::ref_ptr<osg::Image> MovieViewer::getCurrentFrameImage(float& pixelAspect) {
  pixelAspect = 1.0f;
  osg::ref_ptr<osg::Image> image;
  if (mPlayable == nullptr) return image;
  guarded("reading the current frame", [&] {
    models::Frame* frame = mPlayable->getFrame();
    if (frame == nullptr) return;
    double aspect = 1.0;
    int frameNumber = 0;
    double time = 0.0;
    bool keyFrame = false;
    frame->getFrameData(image, aspect, frameNumber, time, keyFrame);
    pixelAspect = static_cast<float>(aspect);
  });
  // A frame without pixels is no picture.
  if (image.valid() && (image->s() <= 0 || image->t() <= 0 || image->data() == nullptr))
    image = nullptr;
  return image;
}

// The overlay changes node first, so whatever the base call sets off in this view finds it on the
// new node already.
void MovieViewer::newSelection(framework::BaseNode* current, framework::BaseNode* previous) {
  if (mStreamViewer) mStreamViewer->setNode(current, previous);
  MovieSelectionHandlerWithGraphicsView::newSelection(current, previous);
}

bool MovieViewer::createScene() {
  QSettings settings;
  QGraphicsView* view = getGraphicsView();
  if (view == nullptr) return false;
  mScene = new qosgutil::QOSGScene;
  // Qt tracks the pointer over the view (hover for the handles) once an item takes hover events.
  mScene->addLine(0, 0, 0, 0)->setAcceptHoverEvents(true);
  // One scene unit is one pixel of the widget as it is sized now: at 640 x 480, a frame 320 wide
  // covers 320 columns at scale 1.
  osg::Camera* camera = osggui::createOrthographicCamera(0, width(), 0, height(), 0, 1);
  // The viewer's own camera, which draws nothing itself, has just cleared colour and depth.
  camera->setClearMask(0);
  mScene->setSceneData(camera);
  mEventHandler = new osggui::EventHandler(mScene.get(), camera);
  createFrameImage(camera, mEventHandler.get());
  mScene->addEventHandler(mEventHandler.get());
  osg::ref_ptr<osgGA::TrackballManipulator> manipulator = new osgGA::TrackballManipulator;
  // The eye looks straight down the z axis with y up; the final false keeps the manipulator from
  // working out a home of its own from the scene's bounds.
  manipulator->setHomePosition(osg::Vec3d(0, 0, 100), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0),
                               false);
  mScene->setCameraManipulator(manipulator.get());
  // The viewport object is shared, not copied, so a change made to it in place reaches both
  // cameras.
  camera->setViewport(mScene->getCamera()->getViewport());
  settings.beginGroup(kSettingsGroup);
  const osg::Vec4 colour = toOsgColour(settings.value(kBackgroundKey, kDefaultBackgroundColour).toInt());
  // Written back even when it came from the default, so the key exists once the scene has been
  // built.
  settings.setValue(kBackgroundKey, toPackedColour(colour.r(), colour.g(), colour.b()));
  settings.endGroup();
  mScene->getCamera()->setClearColor(colour);
  view->setScene(mScene.get());
  // Made only now because it is handed this object as its owner, whose event handler and scene
  // must already be in place.
  mStreamViewer = std::make_shared<StreamViewer>(this);
  osg::ref_ptr<osg::Group> overlay = new osg::Group;
  overlay->addChild(mStreamViewer->getNode());
  camera->addChild(overlay.get());
  return true;
}

void MovieViewer::createFrameImage(osg::Camera* camera, osggui::EventHandler* handler) {
  float aspect = 1.0f;
  osg::ref_ptr<osg::Image> image = getCurrentFrameImage(aspect);
  // The element is made even without a frame. A valid mImage therefore tells only that the scene
  // is built; hasImage looks at the image inside it.
  mImage = new osggui::Image(0.0f, 0.0f, image.get(), aspect);
  mImage->setZOffset(1.0);
  camera->addChild(mImage.get());
  const osg::Vec3 centre = mImage->getBound().center();
  mViewfinder = new osggui::ViewfinderController(camera, osg::Vec2(centre.x(), centre.y()),
                                                 osg::Vec2(0.5f, 0.5f), handler);
}

// The element must hold an image, as it is dereferenced unchecked; both callers test that first.
// The home centre has to be set before home(), which moves to it.
void MovieViewer::homeOnImage() {
  mImageOrigin = mImage->getImage()->getOrigin();
  const osg::Vec3 centre = mImage->getBound().center();
  mViewfinder->setHomeCentre(osg::Vec2(centre.x(), centre.y()));
  mViewfinder->home();
  mHomed = true;
}

void MovieViewer::handleFrameChange() {
  if (mStreamViewer) mStreamViewer->requestRedraw();
  // createScene makes the scene before the picture, so a valid mImage means mScene can be used
  // without a check.
  if (!mImage.valid()) return;
  float aspect = 1.0f;
  osg::ref_ptr<osg::Image> image = getCurrentFrameImage(aspect);
  guarded("showing the frame", [&] { mImage->setImage(image.get(), aspect); });
  // A player's frames come one by one: each drawn once, at the next pass of the event loop,
  // without the delay that gathers bursts of other requests (the overlay's just made included).
  mScene->redrawAtNextPass();
}

void MovieViewer::frameCountChanged(int, int) {}

void MovieViewer::updateView() {
  if (mImage.valid()) {
    // Stays false when the new picture has the old size, so the next contents change that covers
    // the current frame centres the view once.
    mHomed = false;
    float aspect = 1.0f;
    osg::ref_ptr<osg::Image> image = getCurrentFrameImage(aspect);
    // Compared before setImage replaces the old image. Going from 320 x 240 to 160 x 120 homes the
    // view; another 320 x 240 picture keeps pan and zoom.
    const bool sizeChanged = !sameSize(image.get(), mImage->getImage());
    guarded("showing the frame", [&] { mImage->setImage(image.get(), aspect); });
    if (mImage->getImage() != nullptr && sizeChanged) homeOnImage();
    mScene->requestRedraw();
  }
  connectClip();
}

// Runs at every updateView, often for the same clip; without Qt::UniqueConnection each run would
// add another call per signal. That flag needs member function pointers, as Qt cannot compare
// lambdas.
void MovieViewer::connectClip() {
  if (mPlayable == nullptr) return;
  models::VideoClipModel* clip = nullptr;
  guarded("reading the clip", [&] { clip = mPlayable->getClip(); });
  if (clip == nullptr) return;
  using Model = models::VideoClipModel;
  const auto contents = qOverload<int, int>(&MovieViewer::handleImageContentsChange);
  connect(clip, &Model::frameImageContentsChanged, this, contents, Qt::UniqueConnection);
  connect(clip, &Model::transformChanged, this, contents, Qt::UniqueConnection);
  connect(clip, &Model::focalLengthChanged, this, contents, Qt::UniqueConnection);
  connect(clip, &Model::frameGeometryChanged, this, &MovieViewer::handleFrameGeomChange,
          Qt::UniqueConnection);
  connect(clip, &Model::originChanged, this, qOverload<>(&MovieViewer::handleImageContentsChange),
          Qt::UniqueConnection);
}

void MovieViewer::handleImageContentsChange(int first, int count) {
  if (mPlayable == nullptr || !mImage.valid()) return;
  int current = -1;
  guarded("reading the current frame", [&] {
    if (mPlayable->getFrame() != nullptr) current = mPlayable->getCurrentIndex();
  });
  // The range is first to first + count - 1: with first 3 and count 2, frame 4 gives 1 and is
  // handled, frame 5 gives 2 and is not. Without a current frame the index stays -1, below any
  // real range.
  if (current < first || current - first >= count) return;
  handleFrameChange();
  const osg::Image* shown = mImage->getImage();
  if (shown != nullptr && (!mHomed || shown->getOrigin() != mImageOrigin)) homeOnImage();
}

void MovieViewer::handleImageContentsChange(int first) { handleImageContentsChange(first, 1); }

void MovieViewer::handleImageContentsChange() { handleImageContentsChange(0, 1); }

// New geometry can mean another picture size, so this takes the full update with its size check
// and ignores the range.
void MovieViewer::handleFrameGeomChange(int, int) { updateView(); }

void MovieViewer::reset() {
  if (!isVisible() || mViewfinder == nullptr) return;
  mViewfinder->home();
  mScene->requestRedraw();
}

void MovieViewer::toggleZoom(bool zoomIn) {
  if (!isVisible() || mViewfinder == nullptr) return;
  // A toggle in either direction stops a running zoom where it stands and starts no new one.
  if (mViewfinder->isZooming()) {
    mViewfinder->stopZooming();
    mScene->requestContinuousUpdate(false);
    return;
  }
  if (zoomIn)
    mViewfinder->startZoomIn(kZoomSteps);
  else
    mViewfinder->startZoomOut(kZoomSteps);
  // The zoom advances as frames are drawn, so without continuous updates it would stall after the
  // first redraw.
  mScene->requestContinuousUpdate(true);
}

void MovieViewer::toggleZoomIn() { toggleZoom(true); }

void MovieViewer::toggleZoomOut() { toggleZoom(false); }

// Before the scene exists only the setting is written; createScene reads it later.
void MovieViewer::setBackgroundColour(const QColor& colour) {
  const osg::Vec4 clear = toOsgColour(colour);
  if (mScene.valid()) {
    mScene->getCamera()->setClearColor(clear);
    mScene->requestRedraw();
  }
  QSettings settings;
  settings.beginGroup(kSettingsGroup);
  settings.setValue(kBackgroundKey, toPackedColour(clear.r(), clear.g(), clear.b()));
  settings.endGroup();
}

QColor MovieViewer::getBackgroundColour() {
  if (!mScene.valid()) return QColor();
  return toQColor(mScene->getCamera()->getClearColor());
}

void MovieViewer::addActions(QMenu* menu, ActionLookup lookup) {
  MovieSelectionHandlerWithGraphicsView::addActions(menu, lookup);
  bool playAdded = false;
  if (mNode != nullptr) {
    menu->addSeparator();
    framework::Command* play = findPrototype<models::commands::PlayCmd>(mNode);
    QAction* action = play != nullptr && lookup ? lookup(*play) : nullptr;
    if (action != nullptr) {
      menu->addAction(action);
      playAdded = true;
    }
  }
  if (mStreamViewer) {
    // Needed only after Play. Otherwise the separator added for the node already stands before the
    // overlay's actions, and a second would follow it directly.
    if (playAdded) menu->addSeparator();
    mStreamViewer->addActions(menu, lookup);
  }
}

void MovieViewer::requestRedraw() {
  if (mScene.valid()) mScene->requestRedraw();
}

osggui::EventHandler* MovieViewer::getEventHandler() { return mEventHandler.get(); }

}  // namespace marquelle::app::views
