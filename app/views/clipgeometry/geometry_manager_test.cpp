// The 3-D panel offscreen, in a form like the main window's (a graphics view in the panel, the
// panel a page of a stacked widget), over a project whose analysis has complete results: which
// viewers it builds for each selection and for an analysis that starts and ends, the composite
// scene they fill, the page it shows, a selection made before the first show, the zoom actions,
// the background colour in the settings, and a colour change that drops a camera move's
// rendered frames.

#include "app/views/clipgeometry/geometry_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsView>
#include <QItemSelectionModel>
#include <QSlider>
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

#include "app/models/clips/camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/playable.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/rotate_frame_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/ui/tool.h"
#include "app/ui/tool_set.h"
#include "app/views/clipgeometry/analysis_progress_video_clip.h"
#include "app/views/clipgeometry/analysis_progress_viewer.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "app/views/clipgeometry/frame_tools.h"
#include "app/views/clipgeometry/pinner.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/clipgeometry/scene_viewer.h"
#include "app/views/frames/origin_centered_manipulator.h"
#include "testing/clip_project.h"
#include "testing/nodal_scene.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"
#include "testing/update_traversal.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

// Valid frame indices run from 0 to 5, so kFrames itself serves below as the first index out of
// range, and kFrames + 3 as a frame number the clip lacks.
constexpr int kFrames = 6;

// Whether the composite holds exactly these clip geometry scenes, in this order.
bool compositeHolds(const Scene& scene, const std::vector<ClipGeometryScenePtr>& expected) {
  const std::vector<Scene::Child>& children = scene.getChildren();
  // This check has to come first: std::equal with three iterators reads as many elements of
  // expected as there are children, and would run past the end of a shorter list.
  if (children.size() != expected.size()) return false;
  return std::equal(children.begin(), children.end(), expected.begin(),
                    [](const Scene::Child& child, const ClipGeometryScenePtr& scene) {
                      // The pointers are compared, not the contents: a rebuilt scene over the same
                      // clip would not count as the expected one.
                      return child.scene == scene;
                    });
}

// The constructor prepares the panel without showing it, so that a test can select a node or start
// a command first. A test then calls show() when it needs the scene, and drives the panel through
// select() and the controller's signals.
class Panel : public ::testing::Test {
 protected:
  Panel() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("geometry panel test");
    // The path counts for QSettings objects made after this call, so it stands before the first of
    // them. Where the native format honours the path, the test writes to its own temporary
    // directory and leaves the user's settings alone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    // With nothing stored, the panel has to fall back on its default colour, which the test of the
    // stored background relies on.
    QSettings().clear();
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        project.mAnalysable->getVideoClipModel()->getFrameSequence());
    // Complete results are the normal case for these tests. The test of an analysis without
    // results replaces them with empty ones before it selects a node.
    project.mAnalysis->setAnalysisResults(results);
    // An empty page takes index 0, standing for the frame page. The panel becomes page 1 in
    // show(), and the tests tell the two apart by the current index.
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
  // The body runs before the members are destroyed, so the settings directory still exists when
  // the settings are cleared.
  ~Panel() override { QSettings().clear(); }

  // The panel joins the main window's pages (which hide it, building its scene) and is shown.
  void show() {
    // The stacked widget becomes the panel's parent and deletes it, so the unique pointer must let
    // go here. The plain pointer in panel stays usable for as long as pages lives.
    pages.addWidget(owned.release());
    pages.show();
    pages.setCurrentIndex(1);
    // A fatal assertion needs a function returning void, and on failure it leaves show() alone:
    // the calling test goes on after it.
    ASSERT_NE(panel->getScene(), nullptr);
  }
  // Hands the panel the new node with the one selected before, as a change of selection would. The
  // previous node is kept as a plain pointer, so a test that destroys the selected node must not
  // call this again afterwards.
  void select(framework::BaseNode* node) {
    panel->newSelection(node, previous);
    previous = node;
  }
  // Each call makes a new command object over the same analysis. A test that wants the panel to
  // recognise the end of a run has to keep the pointer it started with.
  framework::CommandPtr analysisRun() {
    return std::make_shared<models::commands::AnalyseCameraCmd>(*project.mAnalysis);
  }

  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::TemporaryDirectory settingsDir;
  marquelle::testing::ClipProject project{dir.path(), kFrames, 64, 64};
  // Declared after project and so destroyed before it: the panel, a child of pages once shown,
  // goes while the nodes and the controller it works with still exist.
  QStackedWidget pages;
  // Holds the panel until show() passes it to pages, and deletes it if a test never gets that far.
  // After show() it is null.
  std::unique_ptr<GeometryManager> owned;
  GeometryManager* panel = nullptr;
  framework::BaseNode* previous = nullptr;
};

TEST_F(Panel, ChildrenOfAnAnalysisShareItsViewerAndOtherNodesHaveNone) {
  show();
  select(project.mStream.get());
  AnalysisViewer* viewer = panel->getAnalysisViewer();
  ASSERT_NE(viewer, nullptr);
  // The selected node is the stream, yet the viewer belongs to the analysis above it. That is what
  // lets the stream's siblings share one viewer.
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
  // The two distances fit a range from 2 to 15: 13 times 0.99 is 12.87, and 2 + 12.87 gives 14.87.
  EXPECT_NEAR(viewer->getScene()->getMaxDistance(), 14.87, 1e-12);

  select(project.mInclusion.get());
  // The same pointer as before: moving between nodes below one analysis keeps the viewer instead
  // of building a new one.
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
  // The scene viewer follows the selection even where no analysis viewer exists, so it holds the
  // clip's node here while reporting no scene ancestor.
  EXPECT_EQ(panel->getSceneViewer()->getNode(), project.mAnalysable.get());
  EXPECT_FALSE(panel->getSceneViewer()->hasSceneAncestor());
}

TEST_F(Panel, AnAnalysisOfTheSelectedNodeShowsItsProgressUntilItEnds) {
  show();
  select(project.mAnalysis.get());
  AnalysisViewer* viewer = panel->getAnalysisViewer();
  ASSERT_NE(viewer, nullptr);
  // The pointer is kept because the same command object must be sent with handling and later with
  // finished.
  const framework::CommandPtr run = analysisRun();
  // Leaving the panel's page first makes the later check of index 1 mean something: the start of
  // the analysis itself has to bring the panel to the front.
  pages.setCurrentIndex(0);
  // The signal is emitted by hand and the command is not run, so the test decides when the
  // analysis starts and ends and the stored results stay as they are.
  emit project.mController.handling(run);
  ASSERT_NE(panel->getProgressViewer(), nullptr);
  EXPECT_EQ(panel->getProgressViewer()->getNode(), project.mAnalysis.get());
  // The analysis viewer is kept during the run and merely deactivated. Its scene leaves the
  // composite, and the same object is activated again at the end.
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
  // The command just finished has the same type and the same analysis as the running one. The
  // progress viewer survives because the command object itself is another.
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
  // The run ends before the analysis is selected below, so that the last check is about the other
  // kind of command and not about a run still going on.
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
  // Guards the premise: the default-made results must really count as none, or the missing viewer
  // below would prove nothing.
  ASSERT_FALSE(project.mAnalysis->hasAnalysisResults());
  select(project.mStream.get());
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
  EXPECT_FALSE(panel->canZoom());
}

TEST_F(Panel, ASelectionBeforeTheFirstShowGetsItsViewersAtTheShow) {
  select(project.mStream.get());
  // Before the first show the panel has no scene, so it can build no viewer and has to remember
  // the selection until show().
  EXPECT_EQ(panel->getScene(), nullptr);
  EXPECT_EQ(panel->getAnalysisViewer(), nullptr);
  // A command that starts while there is no scene must be harmless. The selected node is a stream,
  // so this run leaves no progress viewer behind for the show either.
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
  // OSG's default cull mask has all bits set, so a value of 1 shows that the panel sets the mask
  // itself. Nodes without the lowest bit are not drawn by this camera.
  EXPECT_EQ(scene.getCamera()->getCullMask(), 1u);
  EXPECT_EQ(scene.getCamera()->getName(), "Main ");
  auto* keySwitch =
      dynamic_cast<osgGA::KeySwitchMatrixManipulator*>(scene.getCameraManipulator());
  ASSERT_NE(keySwitch, nullptr);
  // Two manipulators are registered with the key switch and the origin-centred one must be the
  // current one, as the zoom actions and the focal length go to it.
  EXPECT_EQ(keySwitch->getCurrentMatrixManipulator(), panel->getOriginManipulator());
  EXPECT_EQ(keySwitch->getNumMatrixManipulators(), 2u);
  // The settings were cleared beforehand, so the panel has written its default itself: 51 * 65536
  // + 51 * 256 + 51 = 3355443, which is the grey of the next line.
  EXPECT_EQ(QSettings().value("3DViewer/BackgroundColour").toInt(), 3355443);
  EXPECT_EQ(panel->getBackgroundColour(), QColor(51, 51, 51));
}

TEST_F(Panel, ZoomActionsToggleAndResetGoesHomeAtTheDefaultFieldOfView) {
  show();
  OriginCenteredManipulator& manipulator = *panel->getOriginManipulator();
  panel->toggleZoomIn();
  EXPECT_TRUE(manipulator.isZooming());
  EXPECT_TRUE(panel->getScene()->isRedrawTimerActive());
  // The opposite action stops a zoom in progress; it does not turn it round. Zooming out would
  // take a second call.
  panel->toggleZoomOut();
  EXPECT_FALSE(manipulator.isZooming());
  // The zoom is started on the manipulator and advanced by a single FRAME event given to it
  // directly, so the test need not wait for the redraw timer.
  manipulator.startZoomOut(1);
  osg::ref_ptr<osgGA::GUIEventAdapter> frame = new osgGA::GUIEventAdapter;
  frame->setEventType(osgGA::GUIEventAdapter::FRAME);
  osgViewer::View& view = *panel->getScene();
  manipulator.handle(*frame, view);
  // The field of view must have left 60 first, or the check after reset() would pass without
  // reset() doing anything.
  ASSERT_NE(manipulator.getFieldOfView(), 60.0);
  panel->reset();
  EXPECT_EQ(manipulator.getFieldOfView(), 60.0);
  // Puts the manipulator at rest, so that the check on the hidden panel cannot pick up the zoom
  // started above.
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
  // The spy is made after the selection, so signals sent while the panel took up the camera move
  // are not counted.
  QSignalSpy dropped(move.get(), &models::CameraMoveNode::frameImageContentsChanged);
  panel->setBackgroundColour(QColor(0, 0, 255));
  ASSERT_EQ(dropped.count(), 1);
  // The two arguments span the whole move, from 0 to its frame count: the background is part of
  // each rendered frame, so none can be kept.
  EXPECT_EQ(dropped.at(0).at(0).toInt(), 0);
  EXPECT_EQ(dropped.at(0).at(1).toInt(), move->getFrameCount());
  EXPECT_EQ(panel->getBackgroundColour(), QColor(0, 0, 255));
  // The number stored is 0xRRGGBB without alpha. Blue gives 255, whereas QColor::rgb() would add
  // the opaque alpha and give 0xff0000ff.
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
  // The event loop has to turn while the test waits, so that queued signals and timers can carry
  // the frame from the player to the viewer. A check straight after seek() would depend on direct
  // delivery.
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
  // QPointer becomes null when the object is destroyed, which makes it a witness that does not
  // keep the node alive.
  const QPointer<QObject> watched(group.get());
  project.mAnalysis->removeChild(group);
  group.reset();
  // The analysis's list and the local pointer were the holders known to the test. If something
  // else, such as the panel, still shared the node, it would live on and the test would stop here.
  ASSERT_TRUE(watched.isNull());
  // A command's start and a colour change find no stale node.
  emit project.mController.handling(analysisRun());
  // A colour change looks at the selected node to find a camera move whose frames must go, so a
  // pointer left over from the destroyed group would be read here.
  panel->setBackgroundColour(QColor(10, 20, 30));
  EXPECT_EQ(panel->getProgressViewer(), nullptr);
  EXPECT_EQ(panel->getSceneViewer()->getNode(), nullptr);
}


// ---------------------------------------------------------------------------------------------
// The base of the clip geometry viewers, over the analysed clip in a main window

class ShowingViewer : public BaseClipGeometryViewer {
 public:
  // The subclass adds nothing but the scene that the base asks for through getScene(), so what the
  // tests see of tools, enablement and frames is the base's own behaviour.
  ShowingViewer(osgViewer::Viewer* viewer, QWidget* view, ClipGeometryScenePtr scene)
      : BaseClipGeometryViewer("Test Tools", viewer, view), mScene(std::move(scene)) {}
  ClipGeometryScenePtr getScene() const override { return mScene; }

 private:
  ClipGeometryScenePtr mScene;
};

// Lists the texts in tool bar order with "|" for a separator, so that one comparison checks names,
// order and grouping. Trailing blanks count, as in "Select next ".
QStringList actionTexts(const QToolBar& toolBar) {
  QStringList texts;
  for (const QAction* action : toolBar.actions()) {
    texts << (action->isSeparator() ? QString("|") : action->text());
  }
  return texts;
}

// The window, the OSG viewer and the scene belong to the fixture, while each test makes its own
// viewer. That viewer therefore goes first, and a test can look at what it leaves behind in the
// other three.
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
  // Reads back the centre of the manipulator's home position, which is where the viewer writes the
  // point to look at. It needs the manipulator set in the constructor.
  osg::Vec3d homeCentre() {
    osg::Vec3d eye, centre, up;
    osgView->getCameraManipulator()->getHomePosition(eye, centre, up);
    return centre;
  }

  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::ClipProject project{dir.path(), kFrames, 64, 64};
  models::VideoClipModel* clip = nullptr;
  QMainWindow window;
  // Has no parent when made; setCentralWidget() in the constructor hands it to the window, which
  // deletes it.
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
  // Asking for the same kind twice must leave one action, as the next check shows. The Pointer is
  // listed without having been asked for.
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
  // Fewer handlers than actions: not each tool brings one. The count drops from 3 to 2 when the
  // tilt tool is removed, so that tool accounts for exactly one.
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

  // A cursor other than the arrow gives the destructor something to undo; otherwise the check on
  // the arrow would hold anyway.
  view->setCursor(Qt::CrossCursor);
  // The view, the OSG viewer and the window all outlive the viewer, so its destructor has to
  // restore the cursor and take its handlers and its tool bar out of them.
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
  // The frame is taken away while the viewer is inactive, when just the index is stored. The tools
  // must then be judged anew from that index once the viewer is active again.
  viewer->setActive(false);
  viewer->setCurrentFrame(-1);
  viewer->setActive(true);
  // The move tool is chosen although it cannot be used, so that checkEnablement() has to hand over
  // to the Pointer by itself.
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
  // The frames' matrices are brought up to date by an update traversal. Without it the world
  // matrix read below could still be the one from before.
  marquelle::testing::updateTraversal(scene->getRoot().get());
  const osg::Vec3d before = homeCentre();
  // Inactive: only the index is kept.
  viewer->setActive(false);
  viewer->setCurrentFrame(3);
  EXPECT_EQ(viewer->getCurrentFrame(), 3);
  EXPECT_EQ(homeCentre(), before);
  viewer->setActive(true);
  viewer->setCurrentFrame(2);
  // OSG multiplies row vectors from the left, so this carries the point one unit along the frame's
  // own z axis into the world. The home centre must lie there.
  const osg::Vec3d expected =
      osg::Vec3d(0.0, 0.0, 1.0) * scene->getFrameNode(2)->getWorldMatrices().front();
  EXPECT_NEAR((homeCentre() - expected).length(), 0.0, 1e-6);
  EXPECT_FALSE(viewer->isTracking());
  // 6 is one past the last index and throws, whereas -1 is accepted elsewhere as the value for no
  // current frame.
  EXPECT_THROW(viewer->setCurrentFrame(kFrames), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// The analysis viewer over the analysed clip in a main window, with a frame selection

constexpr int kAnalysedFrames = 12;

// Whether the frame is in the scene's depth order before the other.
bool nearerThan(const ClipGeometryScene& scene, int frame, int other) {
  // Position 0 is the nearest, so a smaller position means nearer to the eye; sending a frame to
  // the back puts it last in the order.
  return scene.getZOrderPosition(frame) < scene.getZOrderPosition(other);
}

// Gives the visible frames by rising index, whatever their depth: pins kept as 4, 9, 2 come out as
// 2, 4, 9. Depth has to be checked separately with nearerThan().
std::vector<int> shownFrames(const ClipGeometryScene& scene) {
  std::vector<int> shown;
  for (int k = 0; k < scene.getFrameCount(); ++k) {
    if (!scene.isFrameHidden(k)) shown.push_back(k);
  }
  return shown;
}

// The pins, an alpha and the selection are in place before the viewer is built at the end of the
// constructor, so the tests start from a viewer that has already read them. Commands it runs are
// collected in finished.
class AnalysisViewing : public ::testing::Test {
 protected:
  AnalysisViewing() {
    // The clip's steps as the synthetic clip's truth has them, so that the focal lengths form a
    // model the overall focal length can scale.
    core::clip::AnalysisResults results;
    results.update(marquelle::testing::trueSteps(marquelle::testing::makeSteadyClip(
                       64, 64, kAnalysedFrames, marquelle::testing::NodalPose{}, 0.05, 0.01, 0.0)),
                   true, true);
    project.mAnalysis->setAnalysisResults(results);
    // The order is the depth order, nearest first: 4 lies before 9 and 9 before 2. Frame 4 gets no
    // alpha here and so shows the default of 0.5.
    project.mAnalysis->setPreviewFrames({4, 9, 2});
    project.mAnalysis->setAlpha(9, 0.3);
    clip = project.mAnalysis->getVideoClipModel();
    selection = std::make_shared<QItemSelectionModel>(clip);
    // The getter is static and shared by all movie nodes, and the lambda holds this fixture's
    // address. The destructor must therefore take it out again.
    models::BaseMovieNode::setFrameSelectionGetter([this] { return selection; });
    osgView->setCameraManipulator(new osgGA::TrackballManipulator);
    window.setCentralWidget(view);
    window.resize(400, 300);
    window.show();
    // Undoing a command also adds an entry here, so the tests read counts and the last command
    // before they call undo(), or allow for the extra entry.
    QObject::connect(&project.mController, &framework::Controller::finished,
                     [this](const framework::CommandPtr& command) { finished.push_back(command); });
    viewer = std::make_unique<AnalysisViewer>(&composite, osgView.get(), project.mAnalysis.get(),
                                              view);
    scene = viewer->getScene();
  }
  ~AnalysisViewing() override {
    // The viewer goes first, while the selection getter, the analysis and the composite are still
    // there: its end can still put saved results back. After that the getter that captures this
    // object is removed.
    viewer.reset();
    models::BaseMovieNode::setFrameSelectionGetter({});
  }
  void selectRows(int first, int last) {
    // Both ends are included, so rows 3 to 8 select six frames, and equal ends select one.
    // ClearAndSelect drops whatever was selected before.
    selection->select(QItemSelection(clip->index(first, 0), clip->index(last, 0)),
                      QItemSelectionModel::ClearAndSelect);
  }
  QAction* toolAction(const std::shared_ptr<FrameTransformTool>& tool) {
    return viewer->getToolSet()->getAction(tool);
  }
  template <class Kind>
  int finishedOf() const {
    // The cast also accepts classes derived from Kind, so this counts a kind of command together
    // with its subclasses.
    return static_cast<int>(std::count_if(finished.begin(), finished.end(), [](const auto& c) {
      return std::dynamic_pointer_cast<Kind>(c) != nullptr;
    }));
  }

  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::ClipProject project{dir.path(), kAnalysedFrames, 64, 64};
  models::VideoClipModel* clip = nullptr;
  // Declared after project and so released before it, since the selection model works on a clip
  // that the project owns.
  std::shared_ptr<QItemSelectionModel> selection;
  QMainWindow window;
  QWidget* view = new QWidget;
  osg::ref_ptr<osgViewer::Viewer> osgView = new osgViewer::Viewer;
  Scene composite;
  std::vector<framework::CommandPtr> finished;
  std::unique_ptr<AnalysisViewer> viewer;
  ClipGeometryScenePtr scene;
};

TEST_F(AnalysisViewing, TheToolBarReadsInOrderAndMoveAndTiltWaitForAFramePairInAdjustmentMode) {
  EXPECT_EQ(viewer->getToolBar()->windowTitle(), "Analysis Tools");
  EXPECT_EQ(actionTexts(*viewer->getToolBar()),
            (QStringList{"Frame adjustment mode", "|", "Pointer",
                         "Move frame relative to predecessor", "Tilt frame relative to predecessor",
                         "Focal Length Adjustment", "|", "Track current frame with viewfinder",
                         "Select next pinned frame", "Select previous pinned frame",
                         "Send to back", "Bring to front", "Set transparency", "Hide Action",
                         "Show frames wireframe mode"}));
  viewer->checkEnablement();
  EXPECT_FALSE(toolAction(viewer->getMoveTool())->isEnabled());
  EXPECT_FALSE(toolAction(viewer->getTiltTool())->isEnabled());
  EXPECT_TRUE(toolAction(viewer->getZoomTool())->isEnabled());

  // A single row has no second end, so even in adjustment mode there is no pair to move and the
  // tools stay off.
  selectRows(6, 6);
  viewer->getAdjustmentModeAction()->trigger();
  EXPECT_TRUE(viewer->isAdjustmentMode());
  viewer->checkEnablement();
  EXPECT_FALSE(toolAction(viewer->getMoveTool())->isEnabled());
  // The two ends of the selection make the pair. Of the six selected frames, 3 and 8 are shown,
  // and the last one becomes the current frame.
  selectRows(3, 8);
  viewer->checkEnablement();
  EXPECT_TRUE(toolAction(viewer->getMoveTool())->isEnabled());
  EXPECT_TRUE(toolAction(viewer->getTiltTool())->isEnabled());
  EXPECT_EQ(shownFrames(*scene), (std::vector<int>{3, 8}));
  EXPECT_EQ(viewer->getCurrentFrame(), 8);

  // Leaving the mode shows the pinned frames again, in their order.
  viewer->getAdjustmentModeAction()->trigger();
  EXPECT_EQ(shownFrames(*scene), (std::vector<int>{2, 4, 9}));
  EXPECT_TRUE(nearerThan(*scene, 4, 9));
  EXPECT_TRUE(nearerThan(*scene, 9, 2));
  EXPECT_TRUE(viewer->isPointerToolSelected());
}

TEST_F(AnalysisViewing, PinnedFramesShowWithTheirAlphasAndTheStepsAndOrderCommandsFollowThem) {
  EXPECT_NEAR(scene->getFrameOpacity(4), 0.5, 1e-12);
  EXPECT_NEAR(scene->getFrameOpacity(9), 0.3, 1e-12);
  EXPECT_TRUE(nearerThan(*scene, 4, 9));
  EXPECT_TRUE(nearerThan(*scene, 9, 2));
  // A current frame that is not pinned is shown along with the pins for as long as it is current.
  viewer->setCurrentFrame(5);
  EXPECT_EQ(shownFrames(*scene), (std::vector<int>{2, 4, 5, 9}));
  int index = -1;
  // Stepping goes by frame index and not by depth: from 5 the nearest pins are 9 above and 4
  // below, although the pins are kept as 4, 9, 2.
  EXPECT_TRUE(viewer->getNext(index));
  EXPECT_EQ(index, 9);
  EXPECT_TRUE(viewer->getPrevious(index));
  EXPECT_EQ(index, 4);
  // Frame 11 lies beyond the last pin, 9, and frame 0 below before the first, 2. There is no
  // wrapping round: the step reports false.
  viewer->setCurrentFrame(kAnalysedFrames - 1);
  EXPECT_FALSE(viewer->getNext(index));
  viewer->setCurrentFrame(0);
  EXPECT_FALSE(viewer->getPrevious(index));
  viewer->checkEnablement();
  EXPECT_FALSE(viewer->getPreviousAction()->isEnabled());
  EXPECT_TRUE(viewer->getNextAction()->isEnabled());
  // The frame that stops being current goes unless it is pinned.
  EXPECT_TRUE(scene->isFrameHidden(kAnalysedFrames - 1));

  // Frame 9 is pinned, so its depth belongs to the analysis and changes by command: 4, 9, 2
  // becomes 4, 2, 9 at the back, and then 9, 4, 2 at the front.
  viewer->setCurrentFrame(9);
  viewer->sendToBack();
  EXPECT_EQ(finishedOf<models::commands::SetPreviewFramesCmd>(), 1);
  EXPECT_EQ(project.mAnalysis->getPreviewFrames(), (std::vector<int>{4, 2, 9}));
  // The command changes the analysis's list; refresh() carries the new order into the scene before
  // the depths are compared.
  viewer->refresh();
  EXPECT_TRUE(nearerThan(*scene, 2, 9));
  viewer->bringToFront();
  EXPECT_EQ(finishedOf<models::commands::SetPreviewFramesCmd>(), 2);
  EXPECT_EQ(project.mAnalysis->getPreviewFrames(), (std::vector<int>{9, 4, 2}));

  // An unpinned current frame moves in the scene alone.
  viewer->refresh();
  viewer->setCurrentFrame(5);
  viewer->sendToBack();
  EXPECT_EQ(scene->getZOrder().back(), 5);
  EXPECT_EQ(finished.size(), 2u);
  EXPECT_EQ(project.mAnalysis->getPreviewFrames(), (std::vector<int>{9, 4, 2}));
}

TEST_F(AnalysisViewing, APinTogglesOneUndoableCommandAndPinsLeaveInAdjustmentMode) {
  ASSERT_NE(Pinner::getPinModel(), nullptr);
  EXPECT_NEAR(Pinner::getPinModel()->getBound().radius(), 0.1, 1e-3);
  viewer->setCurrentFrame(7);
  viewer->togglePin(7);
  EXPECT_EQ(finishedOf<models::commands::SetPreviewFrameCmd>(), 1);
  EXPECT_TRUE(viewer->isPinned(7));
  project.mController.undo();
  EXPECT_FALSE(viewer->isPinned(7));
  project.mController.redo();
  EXPECT_TRUE(viewer->isPinned(7));

  // A pinned frame's pin stands upright, an unpinned one lies turned; none in adjustment mode.
  window.show();
  // Follows the fixed path from the frame's overlay through its first group to the pin's
  // transform. The transform's matrix tells how the pin stands, and its child count whether a pin
  // is drawn at all.
  const auto pinOf = [&](int frame) {
    osg::Group* overlay = scene->getOverlayNode(frame);
    return overlay->getChild(0)->asGroup()->getChild(0)->asTransform()->asMatrixTransform();
  };
  marquelle::testing::updateTraversal(scene->getRoot().get());
  viewer->refresh();
  marquelle::testing::updateTraversal(scene->getRoot().get());
  EXPECT_TRUE(pinOf(7)->getMatrix().isIdentity());
  EXPECT_EQ(pinOf(7)->getNumChildren(), 1u);
  viewer->togglePin(7);
  viewer->refresh();
  // Without its pin, frame 7 is no longer shown for being pinned, so the test shows it itself
  // before it looks at how the pin lies.
  scene->showFrame(7, false);
  marquelle::testing::updateTraversal(scene->getRoot().get());
  EXPECT_FALSE(pinOf(7)->getMatrix().isIdentity());
  // Frame 7 is an end of the selection and so remains shown in adjustment mode. Its pin is then
  // missing because of the mode and not because the frame is hidden.
  selectRows(6, 7);
  viewer->getAdjustmentModeAction()->trigger();
  marquelle::testing::updateTraversal(scene->getRoot().get());
  EXPECT_EQ(pinOf(7)->getNumChildren(), 0u);
  viewer->getAdjustmentModeAction()->trigger();
  scene->showFrame(7, false);
  marquelle::testing::updateTraversal(scene->getRoot().get());
  EXPECT_EQ(pinOf(7)->getNumChildren(), 1u);
}

TEST_F(AnalysisViewing, TheTransparencySliderDrawsWhileDraggedAndSetsTheAlphaOnRelease) {
  viewer->setCurrentFrame(5);
  viewer->setTransparency();
  QSlider* slider = viewer->getTransparencySlider();
  ASSERT_NE(slider, nullptr);
  // The slider counts in hundredths: the default alpha of 0.5 reads 50, and the value 20 set below
  // becomes 0.2.
  EXPECT_EQ(slider->value(), 50);
  EXPECT_TRUE(viewer->getTransparencyAction()->isChecked());
  // Setting the slider down imitates a drag without mouse events. While it is down a new value
  // changes the scene alone; letting go is what runs the command.
  slider->setSliderDown(true);
  slider->setValue(20);
  EXPECT_NEAR(scene->getFrameOpacity(5), 0.2, 1e-12);
  // The analysis keeps the old alpha during the drag, so undoing the one command later leads back
  // to the value from before the drag and not to a step within it.
  EXPECT_NEAR(project.mAnalysis->getAlpha(5), 0.5, 1e-12);
  EXPECT_TRUE(finished.empty());
  slider->setSliderDown(false);
  EXPECT_EQ(finishedOf<models::commands::SetAlphaCmd>(), 1);
  EXPECT_NEAR(project.mAnalysis->getAlpha(5), 0.2, 1e-12);

  // Without a current frame the slider stores nothing.
  viewer->setCurrentFrame(-1);
  slider->setSliderDown(true);
  slider->setValue(70);
  slider->setSliderDown(false);
  EXPECT_EQ(finishedOf<models::commands::SetAlphaCmd>(), 1);
  // With no frame to set, the action must neither open the dialog nor stay checked, or the tool
  // bar would show a dialog that is not there.
  viewer->setTransparency();
  EXPECT_FALSE(viewer->getTransparencyDialog()->isVisible());
  EXPECT_FALSE(viewer->getTransparencyAction()->isChecked());
}

TEST_F(AnalysisViewing, AMoveInAdjustmentModeTurnsTheLastSelectedFrameAgainstTheFirst) {
  // The current frame is an end of the selection, which entering the mode then keeps.
  viewer->setCurrentFrame(8);
  selectRows(3, 8);
  viewer->getAdjustmentModeAction()->trigger();
  const osg::Quat turn(0.05, osg::Vec3d(0.0, 1.0, 0.0));
  // The dragged turn of 8 against 7, then the analysed turn of 7 against 3.
  const osg::Quat expected =
      (osg::Matrixd::rotate(turn) * clip->getCameraMove()->getRelativeTransform(3, 7)).getRotate();
  // Both algorithms get the same drag. The undo at the end of each round puts the analysis back,
  // so the second round starts from the same turn of 7 against 3.
  for (const int algorithm : {1, 2}) {
    ASSERT_TRUE(viewer->rotateFrames(osg::Matrixd::rotate(turn), algorithm));
    auto command = std::dynamic_pointer_cast<models::commands::RotateFrameCmd>(finished.back());
    ASSERT_TRUE(command);
    int from = -1;
    int to = -1;
    osg::Quat rotation;
    command->getParameters(from, to, rotation);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 8);
    EXPECT_EQ(command->getAlgorithm(), algorithm);
    // A quaternion and its negative are the same rotation, so the components are not compared. Two
    // vectors that are not parallel pin a rotation down, and both must land in the same place.
    for (const osg::Vec3d& v : {osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0)}) {
      EXPECT_NEAR((rotation * v - expected * v).length(), 0.0, 1e-9);
    }
    project.mController.undo();
  }
}

TEST_F(AnalysisViewing, AFocalLengthDragLeavesOneCommandAndNoTemporaryResults) {
  const double before = project.mAnalysis->getMeanFocalLength();
  std::vector<double> seen;
  for (const double f : {2.2, 2.5, 2.9}) {
    // The focal length travels as the z part of a translation. The last argument says that the
    // drag is still going on: the results change at once so that the scene follows, but no command
    // runs.
    EXPECT_TRUE(viewer->zoomFrames(osg::Matrixd::translate(0.0, 0.0, f), true));
    seen.push_back(project.mAnalysis->getMeanFocalLength());
    EXPECT_NEAR(seen.back(), f, 1e-9);
  }
  EXPECT_TRUE(finished.empty());
  // The release runs the one command of the whole drag, after the temporary results have served.
  EXPECT_TRUE(viewer->zoomFrames(osg::Matrixd::translate(0.0, 0.0, 2.9), false));
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_EQ(finishedOf<models::commands::SetOverallFocalLengthCmd>(), 1);
  EXPECT_NEAR(project.mAnalysis->getMeanFocalLength(), 2.9, 1e-9);
  // The undo must reach the focal length from before the drag. Had the command been run over the
  // temporary results, it would lead back to 2.9.
  project.mController.undo();
  EXPECT_NEAR(project.mAnalysis->getMeanFocalLength(), before, 1e-12);

  // A focal length that is no length runs nothing and puts the results back.
  for (const double f : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // A valid drag to 2.4 comes first, so that there are saved results to put back when the
    // release brings 0, NaN or infinity.
    viewer->zoomFrames(osg::Matrixd::translate(0.0, 0.0, 2.4), true);
    EXPECT_FALSE(viewer->zoomFrames(osg::Matrixd::translate(0.0, 0.0, f), false));
    EXPECT_FALSE(viewer->hasSavedResults());
    EXPECT_NEAR(project.mAnalysis->getMeanFocalLength(), before, 1e-12) << f;
  }
  // One entry is the command of the first drag and the other its undo; the three rejected releases
  // have added none.
  EXPECT_EQ(finished.size(), 2u);

  // A drag without its release: deactivation, a command or the viewer's end put them back.
  viewer->zoomFrames(osg::Matrixd::translate(0.0, 0.0, 2.4), true);
  viewer->setActive(false);
  EXPECT_NEAR(project.mAnalysis->getMeanFocalLength(), before, 1e-12);
  viewer->setActive(true);
  viewer->zoomFrames(osg::Matrixd::translate(0.0, 0.0, 2.4), true);
  // The destructor has to restore the results too, as no release will follow. The fixture's own
  // reset() afterwards finds a null pointer and does nothing.
  viewer.reset();
  EXPECT_NEAR(project.mAnalysis->getMeanFocalLength(), before, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// The analysis progress viewer fed reports by hand

class ProgressViewing : public ::testing::Test {
 protected:
  // No window is needed here: the progress viewer takes the composite, the analysis and the OSG
  // viewer, and the reports come from the tests.
  ProgressViewing() {
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        project.mAnalysable->getVideoClipModel()->getFrameSequence());
    project.mAnalysis->setAnalysisResults(results);
    osgView->setCameraManipulator(new osgGA::TrackballManipulator);
    viewer = std::make_unique<AnalysisProgressViewer>(&composite, project.mAnalysis.get(),
                                                      osgView.get());
    scene = viewer->getScene();
  }
  // Builds a report on a pair of frames. The frame numbers count from 1, so report(3, 4, 1) is
  // about the source frames with indices 2 and 3; without a turn the rotation is the identity.
  static core::analyser::RotationProgress report(int first, int second, int steps,
                                                 const osg::Quat& turn = osg::Quat()) {
    core::geometry::Quaternion rotation;
    models::toQuaternion(turn, rotation);
    return core::analyser::RotationProgress(
        1, 2, 1, steps, core::analyser::InterFrameRotation(first, second, rotation, 2.0, 1.0, 1.0));
  }
  // Calls the viewer directly, as if the analysis had reported, and then runs the update traversal
  // so that matrices and overlays are current when a test reads them.
  void send(const core::analyser::RotationProgress& progress) {
    viewer->analysisProgressed(nullptr, progress);
    marquelle::testing::updateTraversal(scene->getRoot().get());
  }

  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::ClipProject project{dir.path(), kFrames, 64, 64};
  osg::ref_ptr<osgViewer::Viewer> osgView = new osgViewer::Viewer;
  Scene composite;
  std::unique_ptr<AnalysisProgressViewer> viewer;
  ClipGeometryScenePtr scene;
};

TEST_F(ProgressViewing, ShowsTheReportedFrameThenThePairTurnedAndOutlinedOverIt) {
  EXPECT_TRUE(compositeHolds(composite, {scene}));
  // This report carries no pair of frames yet, so the clip stays empty and there is no overlay.
  send(core::analyser::RotationProgress(1, 2, 0, 0));
  EXPECT_EQ(scene->getFrameCount(), 0);
  EXPECT_EQ(viewer->getOverlay(), nullptr);

  // The 0 as second frame means that there is none yet, so the clip gets a single frame.
  send(report(3, 0, 1));
  ASSERT_EQ(scene->getFrameCount(), 1);
  EXPECT_EQ(viewer->getClip()->getSourceFrameIndex(0), 2);
  EXPECT_EQ(scene->getFrameStyle(0), 3);
  EXPECT_NE(viewer->getOverlay(), nullptr);

  const osg::Quat turn(0.1, osg::Vec3d(0.0, 1.0, 0.0));
  QSignalSpy turned(viewer->getClip(), &models::VideoClipModel::transformChanged);
  send(report(3, 4, 1, turn));
  ASSERT_EQ(scene->getFrameCount(), 2);
  EXPECT_EQ(viewer->getClip()->getSourceFrameIndex(1), 3);
  // The turn is applied once for the new pair. The repeated reports further down must leave this
  // count at 1.
  EXPECT_EQ(turned.count(), 1);
  EXPECT_EQ(scene->getFrameStyle(0), 2);
  EXPECT_NEAR(scene->getFrameOpacity(0), 1.0, 1e-12);
  // The second frame lies over the first at half opacity, so both pictures can be seen where they
  // overlap.
  EXPECT_NEAR(scene->getFrameOpacity(1), 0.5, 1e-12);
  EXPECT_EQ(scene->getFrameColour(1), osg::Vec4f(1, 0, 0, 1));
  EXPECT_EQ(scene->getZOrder().front(), 1);
  // The second frame stands where the reported turn puts it against the first.
  const osg::Vec3d axis = osg::Vec3d(0, 0, 1) * scene->getFrameNode(1)->getWorldMatrices().front();
  EXPECT_NEAR((axis - turn * osg::Vec3d(0, 0, 1)).length(), 0.0, 1e-6);

  // The same pair again: the frames stay; the steps switch the second's picture off and on.
  QSignalSpy reloaded(viewer->getClip(), &models::VideoClipModel::frameImageContentsChanged);
  // Styles change with the step number while the pair stays: step 1 gives the second frame style
  // 1, and step 2 gives it style 3. Neither reloads a picture nor applies the turn again.
  send(report(3, 4, 1, turn));
  EXPECT_EQ(scene->getFrameStyle(1), 1);
  send(report(3, 4, 2, turn));
  EXPECT_EQ(scene->getFrameStyle(1), 3);
  EXPECT_EQ(reloaded.count(), 0);
  EXPECT_EQ(turned.count(), 1);

  // A report naming frames the clip lacks is ignored.
  send(report(kFrames + 3, kFrames + 4, 1));
  // Frames 9 and 10 do not exist in a clip of 6, so the pair shown before stays, with source index
  // 2 still first.
  EXPECT_EQ(viewer->getClip()->getSourceFrameIndex(0), 2);
}

TEST_F(ProgressViewing, SamplePointsAreDrawnInPairsOnTheFirstFrame) {
  send(report(2, 3, 1));
  core::analyser::RotationProgress withPoints = report(2, 3, 1);
  core::analyser::SampleDiagnostics diagnostics;
  // An odd number on purpose: all three points must reach the vertex array, although lines take
  // them in twos and OpenGL draws nothing for a last single vertex.
  diagnostics.mPoints = {{0, 0}, {10, 10}, {20, 5}};
  withPoints.setSampleDiagnostics(diagnostics);
  send(withPoints);
  ASSERT_NE(viewer->getOverlay(), nullptr);
  osg::Group* points = viewer->getOverlay()->getChild(0)->asGroup();
  ASSERT_EQ(points->getNumChildren(), 1u);
  const osg::Geometry* geometry = points->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
  ASSERT_NE(geometry, nullptr);
  const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
  ASSERT_NE(vertices, nullptr);
  ASSERT_EQ(vertices->size(), 3u);
  // The points are given in pixels and drawn in the plane of the first frame, so the expected
  // place of pixel (0, 0) comes from that frame's own conversion.
  const osg::Vec2f corner = scene->getFrame(0)->pixelToPlane(0, 0);
  EXPECT_NEAR((*vertices)[0].x(), corner.x(), 1e-6);
  EXPECT_NEAR((*vertices)[0].y(), corner.y(), 1e-6);
  EXPECT_EQ(geometry->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_LINES));
  // The overlay hangs on the first frame.
  EXPECT_EQ(viewer->getOverlay()->getParent(0), scene->getOverlayNode(0));
  // Ending the viewer must also take its scene out of the composite, which lives on in the
  // fixture.
  viewer.reset();
  EXPECT_TRUE(compositeHolds(composite, {}));
}

}  // namespace
}  // namespace marquelle::app::views
