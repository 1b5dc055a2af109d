/*
 * Chooses which viewers the 3-D panel holds from the selected node and the running analysis
 * command. newSelection, handling and finished record their change in mSelection or
 * mRunningAnalysis and then call rebuildViewers, which creates, keeps, deactivates or drops
 * viewers and may turn the page of the enclosing stack. The viewers hang in mSceneGraph and draw
 * through mScene, so createScene has to run before they can be built. Zoom, reset and background
 * colour act directly on the manipulator and the camera.
 */
#include "app/views/clipgeometry/geometry_manager.h"

#include <vector>

#include <QGraphicsView>
#include <QSettings>
#include <QStackedWidget>
#include <osg/Camera>
#include <osgGA/KeySwitchMatrixManipulator>
#include <osgGA/TrackballManipulator>

#include "app/framework/base_node.h"
#include "app/framework/controller.h"
#include "app/models/clips/playable.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/clipgeometry/analysis_progress_viewer.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/colours.h"
#include "app/views/frames/origin_centered_manipulator.h"
#include "app/views/guarded.h"

namespace marquelle::app::views {
namespace {

// createScene, setBackgroundColour and getBackgroundColour share this group and key; renaming
// either would lose colours already stored.
constexpr const char* kManagerSettingsGroup = "3DViewer";
constexpr const char* kManagerBackgroundKey = "BackgroundColour";

// The first frame among the hits, through the per-frame callbacks of the clip geometry scenes.
bool pickClipFrame(const osgUtil::LineSegmentIntersector::Intersections& hits,
                   models::VideoClipModel*& clip, int& frame) {
  std::vector<ClipGeometryScene::ClipNodeCB*> callbacks;
  ClipGeometryScene::collectClipNodeCallbacks(hits, callbacks);
  // Only the first callback counts: if it has no scene or no frame the pick fails, even when a
  // later one has both, and clip and frame keep the caller's values.
  if (callbacks.empty() || callbacks[0]->getScene() == nullptr || !callbacks[0]->getFrame()) {
    return false;
  }
  clip = callbacks[0]->getScene()->getClipModel();
  frame = callbacks[0]->getFrame()->getNumber();
  return true;
}

// The raw pointer adds no reference, so mScene must outlive the viewers built with it.
osgViewer::Viewer* viewerOf(const osg::ref_ptr<qosgutil::QOSGScene>& scene) {
  return scene.get();
}

}  // namespace

GeometryManager::GeometryManager(QWidget* parent) : MovieSelectionHandlerWithGraphicsView(parent) {
  // The signals are connected only if a controller exists by now; without one the panel still
  // follows selections but hears of no analysis.
  if (framework::Controller* controller = framework::Controller::instance()) {
    connect(controller, &framework::Controller::handling, this, &GeometryManager::handling);
    connect(controller, &framework::Controller::finished, this, &GeometryManager::finished);
  }
}

GeometryManager::~GeometryManager() {
  // The viewers were given raw pointers to the composite and the graphics scene, so they go first,
  // then the composite, then the graphics scene.
  mRunningAnalysis.reset();
  mSceneViewer.reset();
  mAnalysisViewer.reset();
  mProgressViewer.reset();
  mSceneGraph.reset();
  mOriginManipulator = nullptr;
  mScene = nullptr;
}

bool GeometryManager::createScene() {
  QGraphicsView* view = getGraphicsView();
  // Without a view the scene members stay null although the result is true, which is why other
  // methods test them.
  if (view == nullptr) return true;
  QSettings settings;
  mScene = new qosgutil::QOSGScene;
  view->setScene(mScene.get());

  mSceneGraph = std::make_unique<Scene>();
  mSceneGraph->setDistanceRange(kNearDistance, kFarDistance);
  mScene->setSceneData(mSceneGraph->getRoot().get());

  osg::ref_ptr<osgGA::KeySwitchMatrixManipulator> keySwitch =
      new osgGA::KeySwitchMatrixManipulator;
  osg::ref_ptr<osgGA::TrackballManipulator> trackball = new osgGA::TrackballManipulator;
  mOriginManipulator = new OriginCenteredManipulator(mScene.get());
  mOriginManipulator->setFramePicker(&pickClipFrame);
  // The key switch numbers manipulators in the order they are added, from '1', and makes the first
  // one active; swapping these calls would change both the keys and the default.
  keySwitch->addNumberedMatrixManipulator(mOriginManipulator.get());
  keySwitch->addNumberedMatrixManipulator(trackball.get());
  // Comes after both additions because the key switch passes the home position on to the
  // manipulators it already holds. The eye sits at the origin looking along +z with +y up; false
  // keeps it from being computed from the scene's bounds.
  keySwitch->setHomePosition(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0), false);
  mScene->setCameraManipulator(keySwitch.get());

  settings.beginGroup(kManagerSettingsGroup);
  const osg::Vec4 colour =
      toOsgColour(settings.value(kManagerBackgroundKey, kDefaultBackgroundColour).toInt());
  // Writing the value back stores the default on a first run: with cleared settings the key then
  // holds 3355443, which is 0x333333, or 51 in each channel.
  settings.setValue(kManagerBackgroundKey, toPackedColour(colour.r(), colour.g(), colour.b()));
  settings.endGroup();
  mScene->getCamera()->setClearColor(colour);

  connect(mSceneGraph.get(), &SceneGraphManager::updateDue, mScene.get(),
          &qosgutil::QOSGScene::requestRedraw);
  // Has to exist before the rebuild below, which hands it the selection.
  mSceneViewer = std::make_unique<SceneViewer>(mSceneGraph.get(), viewerOf(mScene), view);
  // A selection made before the first show gets its viewers now that there is a scene for them.
  if (mSelection != nullptr) guarded("showing the selection", [&] { rebuildViewers(); });
  return true;
}

bool GeometryManager::canZoom() const {
  if (mAnalysisViewer || mProgressViewer) return true;
  return mSceneViewer && mSceneViewer->hasSceneAncestor();
}

// May be called repeatedly, as a viewer that already shows the right analysis is kept. With no
// analysis above the selection both analysis viewers go; otherwise a run on the selection comes
// first, then existing results, and an analysis with neither shows nothing.
void GeometryManager::rebuildViewers() {
  models::AnalysisNode* analysis = nullptr;
  models::RollingShutterNode* rollingShutter = nullptr;
  if (mSelection != nullptr) {
    analysis = mSelection->findAncestor<models::AnalysisNode>();
    rollingShutter = mSelection->findAncestor<models::RollingShutterNode>();
  }
  if (mSceneViewer) mSceneViewer->setNode(mSelection);
  // The viewers live in the composite scene: without it (before the first show) there is
  // nothing to build, and createScene comes back here.
  if (!mSceneGraph) return;

  // A kept analysis viewer may still carry the manipulator of the previous selection.
  if (rollingShutter == nullptr && mAnalysisViewer) {
    mAnalysisViewer->removeRollingShutterManipulator();
    mScene->requestRedraw();
  }
  if (analysis == nullptr) {
    mAnalysisViewer.reset();
    mProgressViewer.reset();
  } else if (mRunningAnalysis && mRunningAnalysis->subject() == mSelection.data()) {
    // The run counts only when its subject is the selected node itself. The analysis viewer is
    // deactivated rather than destroyed, so the results case can activate it again after the run.
    if (mAnalysisViewer) {
      mAnalysisViewer->removeRollingShutterManipulator();
      mScene->requestRedraw();
      mAnalysisViewer->setActive(false);
    }
    if (!mProgressViewer || mProgressViewer->getNode() != analysis) {
      // Dropping the old viewer first keeps two from being in the composite at once; plain
      // assignment would build the new one while the old still lived.
      mProgressViewer.reset();
      mProgressViewer = std::make_unique<AnalysisProgressViewer>(mSceneGraph.get(), analysis,
                                                                 viewerOf(mScene));
    }
  } else if (analysis->hasAnalysisResults()) {
    // Runs on each rebuild with results, so it replaces a focal length taken from a pressed frame
    // even when the viewer is kept.
    mOriginManipulator->setFocalLength(analysis->getMeanFocalLength());
    mProgressViewer.reset();
    if (mAnalysisViewer && mAnalysisViewer->getNode() == analysis) {
      mAnalysisViewer->setActive(true);
    } else {
      mAnalysisViewer.reset();
      mAnalysisViewer = std::make_unique<AnalysisViewer>(mSceneGraph.get(), viewerOf(mScene),
                                                         analysis, getGraphicsView());
    }
    if (rollingShutter != nullptr) mAnalysisViewer->setRollingShutterNode(rollingShutter);
  } else {
    if (mAnalysisViewer) {
      mAnalysisViewer->removeRollingShutterManipulator();
      mScene->requestRedraw();
    }
    mProgressViewer.reset();
    mAnalysisViewer.reset();
  }

  auto* pages = qobject_cast<QStackedWidget*>(parentWidget());
  // A panel outside a stacked widget, as in the display test, has no pages to turn.
  if (pages == nullptr) return;
  const bool movieSelected = dynamic_cast<models::BaseMovieNode*>(mSelection.data()) != nullptr;
  const bool shown = mAnalysisViewer || mProgressViewer ||
                     (mSceneViewer && mSceneViewer->hasSceneAncestor());
  // A selected movie with something to show leaves the page as it is. Any other selection with
  // something to show goes to page 1, a movie with nothing to show goes to page 0, and the
  // remaining case changes nothing.
  if (movieSelected && shown) return;
  if (shown) {
    pages->setCurrentIndex(1);
  } else if (movieSelected) {
    pages->setCurrentIndex(0);
  }
}

void GeometryManager::handling(const framework::CommandPtr& command) {
  if (!std::dynamic_pointer_cast<models::commands::AnalyseCameraCmd>(command)) return;
  // Set before the rebuild, which reads it to choose the progress viewer.
  mRunningAnalysis = command;
  guarded("showing the running analysis", [&] { rebuildViewers(); });
  // Turns the page even where rebuildViewers leaves it alone, as for a selected movie or an
  // analysis of another node.
  if (auto* pages = qobject_cast<QStackedWidget*>(parentWidget())) pages->setCurrentIndex(1);
}

void GeometryManager::finished(const framework::CommandPtr& command) {
  // Compares identity, so the end of another command leaves the run in place. The null test
  // matters because a null command would equal an empty mRunningAnalysis.
  if (!command || command != mRunningAnalysis) return;
  // Cleared before the rebuild, which would otherwise choose the progress viewer again.
  mRunningAnalysis.reset();
  guarded("showing the analysis", [&] { rebuildViewers(); });
}

void GeometryManager::newSelection(framework::BaseNode* current, framework::BaseNode* previous) {
  mSelection = current;
  guarded("showing the selection", [&] { rebuildViewers(); });
  MovieSelectionHandlerWithGraphicsView::newSelection(current, previous);
}

void GeometryManager::handleFrameChange() {
  if (!mAnalysisViewer) return;
  guarded("following the current frame", [&] {
    models::Playable* player = getPlayable();
    if (player == nullptr || player->getFrame() == nullptr) return;
    const int index = player->getCurrentIndex();
    // A negative index leaves the viewer on the frame it had.
    if (index >= 0) mAnalysisViewer->setCurrentFrame(index);
  });
}

// Nothing to do: redraws are requested from mScene where something changes.
void GeometryManager::updateView() {}

void GeometryManager::setVisible(bool visible) {
  MovieSelectionHandlerWithGraphicsView::setVisible(visible);
  // While the selected analysis runs its progress is shown instead: the analysis viewer stays
  // out of the composite (and its tools off) until the run ends.
  if (mAnalysisViewer) mAnalysisViewer->setActive(visible && !mProgressViewer);
  if (mSceneViewer) mSceneViewer->setVisible(visible);
}

void GeometryManager::addActions(QMenu* menu, ActionLookup lookup) {
  MovieSelectionHandlerWithGraphicsView::addActions(menu, lookup);
  if (mAnalysisViewer && mAnalysisViewer->isActive()) mAnalysisViewer->addActions(menu, lookup);
  if (mSceneViewer) mSceneViewer->addMenus(menu, lookup);
}

void GeometryManager::reset() {
  // The manipulator is created after mScene, so testing it covers both. It is reset even when the
  // trackball is the active one.
  if (!isVisible() || !mOriginManipulator) return;
  mOriginManipulator->resetZoom();
  mOriginManipulator->home(0.0);
  mScene->requestRedraw();
}

void GeometryManager::toggleZoom(bool zoomIn) {
  if (!isVisible() || !mOriginManipulator) return;
  // A second call during a zoom stops it whatever its direction: zooming out while zooming in
  // halts the view, and only a further call starts outwards.
  if (mOriginManipulator->isZooming()) {
    mOriginManipulator->stopZooming();
    mScene->requestContinuousUpdate(false);
    return;
  }
  if (zoomIn) {
    mOriginManipulator->startZoomIn(kZoomSteps);
  } else {
    mOriginManipulator->startZoomOut(kZoomSteps);
  }
  mScene->requestContinuousUpdate(true);
}

void GeometryManager::toggleZoomIn() { toggleZoom(true); }

void GeometryManager::toggleZoomOut() { toggleZoom(false); }

void GeometryManager::setBackgroundColour(const QColor& colour) {
  // Before the first show there is no camera; the colour is then only stored, and createScene
  // picks it up.
  if (mScene) mScene->getCamera()->setClearColor(toOsgColour(colour));
  guarded("dropping the camera move's rendered frames", [&] {
    if (mSelection == nullptr) return;
    // The virtual camera's frames were rendered on the old colour.
    if (auto* move = mSelection->findAncestor<models::CameraMoveNode>()) {
      move->releaseAllFrameImages();
    }
  });
  if (mScene) mScene->requestRedraw();
  const osg::Vec4 packed = toOsgColour(colour);
  QSettings settings;
  settings.beginGroup(kManagerSettingsGroup);
  settings.setValue(kManagerBackgroundKey, toPackedColour(packed.r(), packed.g(), packed.b()));
  settings.endGroup();
}

QColor GeometryManager::getBackgroundColour() {
  // The camera's colour takes precedence; the setting answers only until there is a scene.
  if (mScene) return toQColor(mScene->getCamera()->getClearColor());
  QSettings settings;
  settings.beginGroup(kManagerSettingsGroup);
  return toQColor(toOsgColour(settings.value(kManagerBackgroundKey, kDefaultBackgroundColour).toInt()));
}

}  // namespace marquelle::app::views
