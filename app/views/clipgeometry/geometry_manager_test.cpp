// The 3-D panel offscreen, in a form like the main window's (a graphics view in the panel, the
// panel a page of a stacked widget), over a project whose analysis has complete results: which
// viewers it builds for each selection and for an analysis that starts and ends, the composite
// scene they fill, the page it shows, a selection made before the first show, the zoom actions,
// the background colour in the settings, and a colour change that drops a camera move's
// rendered frames.

#include "app/views/clipgeometry/geometry_manager.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsView>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <osg/Camera>
#include <osgGA/KeySwitchMatrixManipulator>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>

#include "app/models/camera_move_node.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/playable.h"
#include "app/models/streams_node.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/clipgeometry/analysis_progress_viewer.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/frame_tools.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/ui/tool.h"
#include "app/ui/tool_set.h"
#include "app/views/frames/origin_centered_manipulator.h"
#include "testing/clip_project.h"
#include "testing/nodal_scene.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/update_traversal.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

constexpr int kFrames = 6;

// Whether the composite holds exactly these clip geometry scenes, in this order.
bool compositeHolds(const Scene& scene, const std::vector<ClipGeometryScenePtr>& expected) {
  const std::vector<Scene::Child>& children = scene.getChildren();
  if (children.size() != expected.size()) return false;
  return std::equal(children.begin(), children.end(), expected.begin(),
                    [](const Scene::Child& child, const ClipGeometryScenePtr& scene) {
                      return child.scene == scene;
                    });
}

class Panel : public ::testing::Test {
 protected:
  Panel() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("geometry panel test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        project.mAnalysable->getVideoClipModel()->getFrameSequence());
    project.mAnalysis->setAnalysisResults(results);
    pages.addWidget(new QWidget);
    owned = std::make_unique<GeometryManager>();
    panel = owned.get();
    panel->setObjectName("scene");
    auto* layout = new QVBoxLayout(panel);
    auto* view = new QGraphicsView(panel);
    view->setObjectName("sceneGeometry");
    layout->addWidget(view);
    pages.resize(320, 240);
  }
  ~Panel() override { QSettings().clear(); }

  // The panel joins the main window's pages (which hide it, building its scene) and is shown.
  void show() {
    pages.addWidget(owned.release());
    pages.show();
    pages.setCurrentIndex(1);
    ASSERT_NE(panel->getScene(), nullptr);
  }
  void select(framework::BaseNode* node) {
    panel->newSelection(node, previous);
    previous = node;
  }
  framework::CommandPtr analysisRun() {
    return std::make_shared<models::commands::AnalyseCameraCmd>(*project.mAnalysis);
  }

  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::TemporaryDirectory settingsDir;
  marquelle::testing::ClipProject project{dir.path(), kFrames, 64, 64};
  QStackedWidget pages;
  std::unique_ptr<GeometryManager> owned;
  GeometryManager* panel = nullptr;
  framework::BaseNode* previous = nullptr;
};

TEST_F(Panel, ChildrenOfAnAnalysisShareItsViewerAndOtherNodesHaveNone) {
  show();
  select(project.mStream.get());
  AnalysisViewer* viewer = panel->getAnalysisViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->getNode(), project.mAnalysis.get());
  EXPECT_TRUE(viewer->isActive());
  EXPECT_EQ(viewer->getScene()->getClipModel(), project.mAnalysis->getVideoClipModel());
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(), {viewer->getScene()}));
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  EXPECT_TRUE(panel->canZoom());
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_NEAR(panel->getOriginManipulator()->getFocalLength(),
              project.mAnalysis->getMeanFocalLength(), 1e-12);
  // The composite's range is the panel's: one child takes all of it but a hundredth.
  EXPECT_NEAR(viewer->getScene()->getMinDistance(), 2.0, 1e-12);
  EXPECT_NEAR(viewer->getScene()->getMaxDistance(), 14.87, 1e-12);

  select(project.mInclusion.get());
  EXPECT_EQ(panel->getAnalysisViewer(), viewer);
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(), {viewer->getScene()}));

  // The analysable clip lies above the analysis: no analysis viewer, nothing to zoom, and the
  // movie node brings back the frame page.
  select(project.mAnalysable.get());
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(), {}));
  EXPECT_FALSE(panel->canZoom());
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_EQ(panel->getSceneViewer()->getNode(), project.mAnalysable.get());
  EXPECT_FALSE(panel->getSceneViewer()->hasSceneAncestor());
}

TEST_F(Panel, AnAnalysisOfTheSelectedNodeShowsItsProgressUntilItEnds) {
  show();
  select(project.mAnalysis.get());
  AnalysisViewer* viewer = panel->getAnalysisViewer();
  ASSERT_NE(viewer, nullptr);
  const framework::CommandPtr run = analysisRun();
  pages.setCurrentIndex(0);
  emit project.mController.handling(run);
  ASSERT_NE(panel->getProgressViewer(), nullptr);
  EXPECT_EQ(panel->getProgressViewer()->getNode(), project.mAnalysis.get());
  EXPECT_EQ(panel->getAnalysisViewer(), viewer);
  EXPECT_FALSE(viewer->isActive());
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(), {panel->getProgressViewer()->getScene()}));
  EXPECT_EQ(pages.currentIndex(), 1);
  // Hidden and shown again while the analysis runs, the panel keeps showing its progress alone.
  pages.setCurrentIndex(0);
  pages.setCurrentIndex(1);
  EXPECT_FALSE(viewer->isActive());
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(), {panel->getProgressViewer()->getScene()}));

  // Another command's end changes nothing; the run's own end brings the analysis viewer back.
  emit project.mController.finished(analysisRun());
  EXPECT_NE(panel->getProgressViewer(), nullptr);
  emit project.mController.finished(run);
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  EXPECT_EQ(panel->getAnalysisViewer(), viewer);
  EXPECT_TRUE(viewer->isActive());
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(), {viewer->getScene()}));
}

TEST_F(Panel, AnAnalysisOfAnotherNodeOrAnotherCommandShowsNoProgress) {
  show();
  select(project.mStream.get());
  AnalysisViewer* viewer = panel->getAnalysisViewer();
  // The analysis runs, but the selection is a stream below it.
  const framework::CommandPtr run = analysisRun();
  emit project.mController.handling(run);
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  EXPECT_EQ(panel->getAnalysisViewer(), viewer);
  EXPECT_TRUE(viewer->isActive());
  emit project.mController.finished(run);
  // A command of another kind is no analysis.
  auto stream = marquelle::testing::clonePrototype<models::commands::CreateStreamCmd>(
      *project.mInclusion);
  ASSERT_TRUE(stream);
  select(project.mAnalysis.get());
  emit project.mController.handling(stream);
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
}

TEST_F(Panel, AnAnalysisWithoutResultsHasNoViewer) {
  show();
  core::clip::AnalysisResults none;
  project.mAnalysis->setAnalysisResults(none);
  ASSERT_FALSE(project.mAnalysis->hasAnalysisResults());
  select(project.mStream.get());
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
  EXPECT_FALSE(panel->canZoom());
}

TEST_F(Panel, ASelectionBeforeTheFirstShowGetsItsViewersAtTheShow) {
  select(project.mStream.get());
  EXPECT_EQ(panel->getScene(), nullptr);
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
  emit project.mController.handling(analysisRun());
  show();
  ASSERT_NE(panel->getAnalysisViewer(), nullptr);
  EXPECT_EQ(panel->getAnalysisViewer()->getNode(), project.mAnalysis.get());
  EXPECT_TRUE(compositeHolds(*panel->getSceneGraph(),
                             {panel->getAnalysisViewer()->getScene()}));
}

TEST_F(Panel, TheSceneHoldsTheCompositeTheManipulatorsAndTheStoredBackground) {
  show();
  qosgutil::QOSGScene& scene = *panel->getScene();
  EXPECT_EQ(scene.getSceneData(), panel->getSceneGraph()->getRoot().get());
  EXPECT_EQ(scene.getCamera()->getCullMask(), 1u);
  EXPECT_EQ(scene.getCamera()->getName(), "Main ");
  auto* keySwitch =
      dynamic_cast<osgGA::KeySwitchMatrixManipulator*>(scene.getCameraManipulator());
  ASSERT_NE(keySwitch, nullptr);
  EXPECT_EQ(keySwitch->getCurrentMatrixManipulator(), panel->getOriginManipulator());
  EXPECT_EQ(keySwitch->getNumMatrixManipulators(), 2u);
  EXPECT_EQ(QSettings().value("3DViewer/BackgroundColour").toInt(), 3355443);
  EXPECT_EQ(panel->getBackgroundColour(), QColor(51, 51, 51));
}

TEST_F(Panel, ZoomActionsToggleAndResetGoesHomeAtTheDefaultFieldOfView) {
  show();
  OriginCenteredManipulator& manipulator = *panel->getOriginManipulator();
  panel->toggleZoomIn();
  EXPECT_TRUE(manipulator.isZooming());
  EXPECT_TRUE(panel->getScene()->isRedrawTimerActive());
  panel->toggleZoomOut();
  EXPECT_FALSE(manipulator.isZooming());
  manipulator.startZoomOut(1);
  osg::ref_ptr<osgGA::GUIEventAdapter> frame = new osgGA::GUIEventAdapter;
  frame->setEventType(osgGA::GUIEventAdapter::FRAME);
  osgViewer::View& view = *panel->getScene();
  manipulator.handle(*frame, view);
  ASSERT_NE(manipulator.getFieldOfView(), 60.0);
  panel->reset();
  EXPECT_EQ(manipulator.getFieldOfView(), 60.0);
  manipulator.stopZooming();

  // Hidden, the actions do nothing.
  pages.hide();
  panel->toggleZoomIn();
  EXPECT_FALSE(manipulator.isZooming());
}

TEST_F(Panel, AColourChangeUnderACameraMoveDropsItsRenderedFramesOnce) {
  marquelle::testing::NodalScene nodalScene;
  const std::shared_ptr<models::CameraMoveNode> move = marquelle::testing::fillNodalScene(
      nodalScene,
      marquelle::testing::makeSteadyClip(64, 48, 4, marquelle::testing::NodalPose{}, 0.01, 0.0,
                                         0.0),
      dir.file("nodal"));
  show();
  select(move.get());
  EXPECT_TRUE(panel->canZoom());
  QSignalSpy dropped(move.get(), &models::CameraMoveNode::frameImageContentsChanged);
  panel->setBackgroundColour(QColor(0, 0, 255));
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped.at(0).at(0).toInt(), 0);
  EXPECT_EQ(dropped.at(0).at(1).toInt(), move->getFrameCount());
  EXPECT_EQ(panel->getBackgroundColour(), QColor(0, 0, 255));
  EXPECT_EQ(QSettings().value("3DViewer/BackgroundColour").toInt(), 0x0000ff);

  // Outside a camera move nothing is dropped.
  select(project.mStream.get());
  panel->setBackgroundColour(QColor(51, 51, 51));
  EXPECT_EQ(dropped.count(), 1);
}

TEST_F(Panel, TheAnalysisViewerFollowsThePlayersFrame) {
  show();
  select(project.mStream.get());
  ASSERT_NE(panel->getAnalysisViewer(), nullptr);
  models::Playable* player = panel->getPlayable();
  ASSERT_NE(player, nullptr);
  player->seek(3, true, false);
  EXPECT_TRUE(marquelle::testing::waitUntil([&] {
    QCoreApplication::processEvents();
    return panel->getAnalysisViewer()->getCurrentFrame() == 3;
  }));
}

TEST_F(Panel, ASelectedNodeThatGoesIsForgotten) {
  show();
  // A group of the analysis's own, which no command of the history holds.
  auto group = std::make_shared<models::StreamsNode>(models::StreamsNode::Avoidance);
  project.mAnalysis->addChild(group);
  select(group.get());
  ASSERT_NE(panel->getAnalysisViewer(), nullptr);
  const QPointer<QObject> watched(group.get());
  project.mAnalysis->removeChild(group);
  group.reset();
  ASSERT_TRUE(watched.isNull());
  // A command's start and a colour change find no stale node.
  emit project.mController.handling(analysisRun());
  panel->setBackgroundColour(QColor(10, 20, 30));
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  EXPECT_EQ(panel->getSceneViewer()->getNode(), nullptr);
}


// ---------------------------------------------------------------------------------------------
// The base of the clip geometry viewers, over the analysed clip in a main window

class ShowingViewer : public BaseClipGeometryViewer {
 public:
  ShowingViewer(osgViewer::Viewer* viewer, QWidget* view, ClipGeometryScenePtr scene)
      : BaseClipGeometryViewer("Test Tools", viewer, view), mScene(std::move(scene)) {}
  ClipGeometryScenePtr getScene() const override { return mScene; }

 private:
  ClipGeometryScenePtr mScene;
};

QStringList actionTexts(const QToolBar& toolBar) {
  QStringList texts;
  for (const QAction* action : toolBar.actions()) {
    texts << (action->isSeparator() ? QString("|") : action->text());
  }
  return texts;
}

class BaseViewer : public ::testing::Test {
 protected:
  BaseViewer() {
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        project.mAnalysable->getVideoClipModel()->getFrameSequence());
    project.mAnalysis->setAnalysisResults(results);
    clip = project.mAnalysis->getVideoClipModel();
    osgView->setCameraManipulator(new osgGA::TrackballManipulator);
    window.setCentralWidget(view);
    window.resize(400, 300);
    scene = std::make_shared<ClipGeometryScene>(clip);
  }
  std::unique_ptr<ShowingViewer> makeViewer() {
    return std::make_unique<ShowingViewer>(osgView.get(), view, scene);
  }
  osg::Vec3d homeCentre() {
    osg::Vec3d eye, centre, up;
    osgView->getCameraManipulator()->getHomePosition(eye, centre, up);
    return centre;
  }

  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::ClipProject project{dir.path(), kFrames, 64, 64};
  models::VideoClipModel* clip = nullptr;
  QMainWindow window;
  QWidget* view = new QWidget;
  osg::ref_ptr<osgViewer::Viewer> osgView = new osgViewer::Viewer;
  ClipGeometryScenePtr scene;
};

TEST_F(BaseViewer, BuildsItsToolBarInTheMainWindowOneToolOfEachKind) {
  std::unique_ptr<ShowingViewer> viewer = makeViewer();
  QToolBar* toolBar = viewer->getToolBar();
  ASSERT_NE(toolBar, nullptr);
  EXPECT_EQ(toolBar->windowTitle(), "Test Tools");
  EXPECT_EQ(toolBar->objectName(), "Test Tools");
  EXPECT_EQ(window.toolBarArea(toolBar), Qt::RightToolBarArea);
  viewer->addTool(BaseClipGeometryViewer::MoveFrame);
  viewer->addTool(BaseClipGeometryViewer::MoveFrame);
  EXPECT_EQ(actionTexts(*toolBar),
            (QStringList{"Pointer", "Move frame relative to predecessor"}));
  viewer->addTool(BaseClipGeometryViewer::TiltFrame);
  viewer->addTool(BaseClipGeometryViewer::ZoomViewfinder);
  viewer->addSeparator();
  viewer->addTool(BaseClipGeometryViewer::TrackFrame);
  viewer->addTool(BaseClipGeometryViewer::SelectNext);
  viewer->addTool(BaseClipGeometryViewer::SelectPrevious);
  EXPECT_EQ(actionTexts(*toolBar),
            (QStringList{"Pointer", "Move frame relative to predecessor",
                         "Tilt frame relative to predecessor", "Zoom viewfinder", "|",
                         "Track current frame with viewfinder", "Select next ",
                         "Select previous "}));
  EXPECT_EQ(osgView->getEventHandlers().size(), 3u);
  // The base steps to no key frame: next and previous stay off.
  window.show();
  viewer->checkEnablement();
  EXPECT_FALSE(viewer->getNextAction()->isEnabled());
  EXPECT_FALSE(viewer->getPreviousAction()->isEnabled());
  // Removing the tilt tool takes its handler alone.
  viewer->removeTool(BaseClipGeometryViewer::TiltFrame);
  EXPECT_EQ(osgView->getEventHandlers().size(), 2u);
  EXPECT_FALSE(viewer->getTiltTool());
  EXPECT_TRUE(viewer->getMoveTool());

  view->setCursor(Qt::CrossCursor);
  viewer.reset();
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(osgView->getEventHandlers().empty());
  EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty());
}

TEST_F(BaseViewer, WithoutACurrentFrameTheFrameToolsAreOffAndThePointerTakesOver) {
  std::unique_ptr<ShowingViewer> viewer = makeViewer();
  viewer->addTool(BaseClipGeometryViewer::MoveFrame);
  viewer->addTool(BaseClipGeometryViewer::ZoomViewfinder);
  window.show();
  viewer->getToolSet()->selectTool(viewer->getMoveTool());
  viewer->setCurrentFrame(0);
  viewer->checkEnablement();
  EXPECT_TRUE(viewer->getMoveTool()->isActive());
  EXPECT_TRUE(viewer->getToolSet()->getAction(viewer->getMoveTool())->isEnabled());
  viewer->setActive(false);
  viewer->setCurrentFrame(-1);
  viewer->setActive(true);
  viewer->getToolSet()->selectTool(viewer->getMoveTool());
  viewer->checkEnablement();
  EXPECT_FALSE(viewer->getToolSet()->getAction(viewer->getMoveTool())->isEnabled());
  EXPECT_TRUE(viewer->isPointerToolSelected());
  // No tool but the Pointer can be used: the tool actions are hidden.
  EXPECT_FALSE(viewer->getToolSet()->getAction(viewer->getMoveTool())->isVisible());
}

TEST_F(BaseViewer, TheViewfinderHomesOnTheCurrentFrameAndTracksOnlyWhenAsked) {
  std::unique_ptr<ShowingViewer> viewer = makeViewer();
  viewer->addTool(BaseClipGeometryViewer::TrackFrame);
  marquelle::testing::updateTraversal(scene->getRoot().get());
  const osg::Vec3d before = homeCentre();
  // Inactive: only the index is kept.
  viewer->setActive(false);
  viewer->setCurrentFrame(3);
  EXPECT_EQ(viewer->getCurrentFrame(), 3);
  EXPECT_EQ(homeCentre(), before);
  viewer->setActive(true);
  viewer->setCurrentFrame(2);
  const osg::Vec3d expected =
      osg::Vec3d(0.0, 0.0, 1.0) * scene->getFrameNode(2)->getWorldMatrices().front();
  EXPECT_NEAR((homeCentre() - expected).length(), 0.0, 1e-6);
  EXPECT_FALSE(viewer->isTracking());
  EXPECT_THROW(viewer->setCurrentFrame(kFrames), std::out_of_range);
}

}  // namespace
}  // namespace marquelle::app::views
