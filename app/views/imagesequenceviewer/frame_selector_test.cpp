// The frame selector on a viewer that never draws: layout, what the camera sees, the reel's
// limits, outlines, centring and picks by hand-made clicks (the scene graph's CPU intersections).

#include "app/views/imagesequenceviewer/frame_selector.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/osggui/named_colours.h"
#include "app/views/imagesequenceviewer/film_reel_manipulator.h"
#include "testing/picture_clip.h"
#include "testing/toolkit_scene.h"
#include "testing/update_traversal.h"

namespace marquelle::app::views {
namespace {

using Adapter = osgGA::GUIEventAdapter;

// makeSelector comes first in each test; after that the test drives the selector by hand, through
// the camera, events sent straight to a handler, and update traversals.
class SelectorTest : public ::testing::Test {
 protected:
  SelectorTest() : scene(800, 120) {
    reel = new FilmReelManipulator;
    scene.viewer().setCameraManipulator(reel.get(), false);
  }
  void makeSelector(Qt::Orientation orientation = Qt::Horizontal) {
    ImageSequenceViewer::Options options;
    options.placeholder = testing::makePicture(16, 9, 255);
    options.registryOnly = true;  // no loads: the placeholder shows
    selector = std::make_unique<FrameSelector>(&scene.viewer(), options, orientation);
    // The reel reads the fixture's selector member at the time of the call, so it must not ask for
    // limits while that pointer is empty.
    reel->setScrollLimits([this](double& minimum, double& maximum, double& step) {
      return selector->getScrollLimits(minimum, maximum, step);
    });
  }
  // An orthographic view halfWidth × 1.1 about the strip point along the axis, looking along +z.
  void look(double along, double halfWidth, bool vertical = false) {
    // The eye stands at z = -1, so a miniature at z = 0.5 is 1.5 ahead of it, inside the depth
    // range of 0.1 to 10. Looking along +z with +y up puts -x on the right of the screen, so a
    // strip that runs towards -x reads from left to right.
    osg::Camera* camera = scene.viewer().getCamera();
    if (vertical) camera->setProjectionMatrixAsOrtho(-1.1, 1.1, -halfWidth, halfWidth, 0.1, 10);
    else camera->setProjectionMatrixAsOrtho(-halfWidth, halfWidth, -1.1, 1.1, 0.1, 10);
    const osg::Vec3d centre = vertical ? osg::Vec3d(0, along, 0) : osg::Vec3d(along, 0, 0);
    camera->setViewMatrixAsLookAt(centre - osg::Vec3d(0, 0, 1), centre, osg::Vec3d(0, 1, 0));
  }
  void update() { testing::updateTraversal(selector->getRoot().get()); }
  // The window position of the centre of miniature i (y upwards).
  osg::Vec3d onScreen(int i) {
    const osg::Camera* camera = scene.viewer().getCamera();
    // OSG multiplies row vectors from the left, so the matrices apply in reading order: miniature,
    // view, projection, window. With showFirstTen's camera, frame 4 at x = -9.2 lies 1.15 to the
    // left of the view centre at -10.35, about a tenth of the half width of 12.
    const osg::Vec3d world = osg::Vec3d(0, 0, 0.5) * selector->getMiniatureTransform(i);
    return world * camera->getViewMatrix() * camera->getProjectionMatrix() *
           camera->getViewport()->computeWindowMatrix();
  }
  bool click(int i, int modifiers = 0) {
    const osg::Vec3d p = onScreen(i);
    osg::ref_ptr<Adapter> press = scene.press(p.x(), p.y(), Adapter::LEFT_MOUSE_BUTTON, modifiers);
    osg::ref_ptr<Adapter> release = scene.release(p.x(), p.y());
    // The press takes the modifier keys as an argument, the release gets them here. The handler's
    // answer to the release is the result of the click.
    release->setModKeyMask(modifiers);
    handler()->handle(*press, scene.viewer());
    return handler()->handle(*release, scene.viewer());
  }
  osgGA::GUIEventHandler* handler() {
    // Takes the handler added to the viewer last, so nothing may add another after makeSelector:
    // the tests cast the result to PickHandler.
    return dynamic_cast<osgGA::GUIEventHandler*>(scene.viewer().getEventHandlers().back().get());
  }
  std::vector<int> selectedRows() {
    std::vector<int> rows;
    for (const QModelIndex& index : selector->getSelectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Frames 0 … 9 in view.
  void showFirstTen(testing::PictureClip& clip) {
    // The camera is placed after the clip is set, because setting a clip centres the camera on the
    // current frame. The scene data is set again too, as a change of clip makes a new root.
    selector->setClipModel(&clip);
    // The view spans x from -22.35 to 1.65. Frame 0 reaches up to 1 and frame 9, centred at -20.7,
    // down to -21.7, so both are whole.
    look(-2.3 * 4.5, 12.0);
    scene.viewer().setSceneData(selector->getRoot().get());
    update();
    update();
  }

  // Members are destroyed in reverse order, so the selector goes while the viewer it points to
  // still exists.
  testing::ToolkitScene scene;
  osg::ref_ptr<FilmReelManipulator> reel;
  std::unique_ptr<FrameSelector> selector;
};

testing::PictureClip::Settings clipOf(int frameCount) {
  testing::PictureClip::Settings settings;
  settings.frameCount = frameCount;
  settings.width = 16;
  settings.height = 9;
  return settings;
}

TEST_F(SelectorTest, MiniaturesStandOneStepApartAlongTheStrip) {
  makeSelector();
  EXPECT_EQ(selector.get(), FrameSelector::instance());
  // A miniature is 2 wide and the gap is 0.3, so frame 10 stands at -10 · 2.3. Vertically the step
  // is 1.125 + 0.3, which gives -14.25.
  EXPECT_NEAR(-23.0, selector->getMiniatureTransform(10).getTrans().x(), 1e-5);
  EXPECT_DOUBLE_EQ(0.0, selector->getMiniatureTransform(10).getTrans().y());
  selector->setOrientation(Qt::Vertical);
  EXPECT_NEAR(-14.25, selector->getMiniatureTransform(10).getTrans().y(), 1e-5);
  EXPECT_DOUBLE_EQ(0.0, selector->getMiniatureTransform(10).getTrans().x());
  selector.reset();
  EXPECT_EQ(nullptr, FrameSelector::instance());
}

TEST_F(SelectorTest, TheVisibleRangeAndTheReelsLimitsComeFromTheCamera) {
  makeSelector();
  // The 7s are markers: without a clip the call returns 0 and must leave the minimum as it was.
  double minimum = 7, maximum = 7, step = 7;
  EXPECT_EQ(0.0, selector->getScrollLimits(minimum, maximum, step)) << "no clip";
  EXPECT_EQ(7, minimum);
  EXPECT_EQ(ImageSequenceViewer::Range(0, 0), selector->getVisibleRange());

  testing::PictureClip clip(clipOf(1000));
  selector->setClipModel(&clip);
  // The camera sees x from −2.3 · 500.5 to −2.3 · 501.5: frames 500 … 503 by the rounding out.
  look(-2.3 * 501.0, 1.15);
  EXPECT_EQ(ImageSequenceViewer::Range(500, 503), selector->getVisibleRange());
  // The return value is the visible length, 2 · 1.15. The maximum is half a miniature plus the
  // gap, 1 + 0.3, before frame 0, and the minimum lies as far beyond frame 999.
  EXPECT_NEAR(2.3, selector->getScrollLimits(minimum, maximum, step), 1e-4);
  EXPECT_NEAR(-2.3, step, 1e-6);
  EXPECT_NEAR(1.3, maximum, 1e-6);
  EXPECT_NEAR(-2.3 * 999 - 1.3, minimum, 1e-3);
  // The window of miniatures begins at frame 0, so a view at 500 makes it move. relayoutMiniatures
  // starts it at 500 + 3 / 2 - 35 / 2 = 500 + 1 - 17 = 484, and it runs to 518.
  selector->updateVisibleRange();
  ASSERT_EQ(35u, selector->getMiniatures().size());
  EXPECT_EQ(484, selector->getMiniatures().front()->getNumber());
  EXPECT_TRUE(selector->isOutsideVisibleRange(499));
  EXPECT_FALSE(selector->isOutsideVisibleRange(500));

  // Vertical: the 16:9 miniatures are 1.125 high, the step 1.425.
  selector->setOrientation(Qt::Vertical);
  look(-1.425 * 501.0, 1.425 / 2, true);
  EXPECT_EQ(ImageSequenceViewer::Range(500, 503), selector->getVisibleRange());
  selector->getScrollLimits(minimum, maximum, step);
  EXPECT_NEAR(-1.425, step, 1e-5);

  // Nothing of the strip in view.
  selector->setOrientation(Qt::Horizontal);
  look(500.0, 2.0);
  EXPECT_EQ(0.0, selector->getScrollLimits(minimum, maximum, step));
}

TEST_F(SelectorTest, OutlinesShowTheCurrentAndTheSelectedFrames) {
  makeSelector();
  testing::PictureClip clip(clipOf(20));
  clip.player().seek(12, true, false);
  selector->setClipModel(&clip);
  ASSERT_EQ(12, selector->getCurrentFrame());
  QItemSelectionModel& selection = *selector->getSelectionModel();
  selection.select(clip.index(12, 0), QItemSelectionModel::Select);
  selection.select(clip.index(4, 0), QItemSelectionModel::Select);
  const osg::Vec4 white = osggui::getNamedColour("white");
  const osg::Vec4 yellow = osggui::getNamedColour("yellow");
  const osg::Vec4 green = osggui::getNamedColour("green");
  osg::Vec4 colour;
  struct Case {
    int frame;
    osg::Vec4 colour;
    float width;
    int style;
  };
  // Frame 12 is current and selected, 4 is only selected, 5 is neither. Only the frame that is
  // both gets the wide line, while style 3 goes to a frame that is either.
  for (const Case& c : {Case{12, white, 4.0f, 3}, Case{4, green, 2.0f, 3}, Case{5, green, 2.0f, 2}}) {
    SCOPED_TRACE(c.frame);
    selector->outlineColour(c.frame, colour);
    EXPECT_EQ(c.colour, colour);
    EXPECT_EQ(c.width, selector->outlineWidth(c.frame));
    EXPECT_EQ(c.style, selector->drawStyle(c.frame));
  }
  selection.select(clip.index(12, 0), QItemSelectionModel::Deselect);
  selector->outlineColour(12, colour);
  EXPECT_EQ(yellow, colour);
  EXPECT_EQ(2.0f, selector->outlineWidth(12));
  EXPECT_EQ(3, selector->drawStyle(12));

  selector->setHighlight(false);
  // With highlighting off outlineColour must not write to its argument, so an arbitrary colour has
  // to come back unchanged. Even the selected frame 4 then falls back to style 2.
  colour = osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f);
  selector->outlineColour(12, colour);
  EXPECT_EQ(osg::Vec4(0.1f, 0.2f, 0.3f, 0.4f), colour);
  EXPECT_EQ(2, selector->drawStyle(12));
  EXPECT_EQ(2, selector->drawStyle(4));
}

TEST_F(SelectorTest, CentringMovesTheCameraOntoTheFrameWithinTheStrip) {
  makeSelector();
  testing::PictureClip clip(clipOf(1000));
  // A view 2.2 high in the proportions of 800 by 120 is 2.2 · 800 / 120 = 14.67 wide.
  look(0.0, 14.67 / 2);
  clip.player().seek(300, true, false);
  selector->setClipModel(&clip);
  osg::Vec3d eye, centre, up;
  scene.viewer().getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0);
  EXPECT_NEAR(-2.3 * 300, centre.x(), 1e-3);
  EXPECT_LT(eye.z(), 0.0);
  // Near the start the strip's end holds the camera.
  selector->setCurrentFrame(0, true);
  scene.viewer().getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0);
  // Centring on frame 0 would show space beyond the strip's end at 1.3, so the edge of the view is
  // held there: 1.3 - 7.335 = -6.035.
  EXPECT_NEAR(1.3 - 14.67 / 2, centre.x(), 1e-2);
  // The frame already current: the camera stays where the user rolled it.
  look(-50.0, 14.67 / 2);
  selector->setCurrentFrame(0, true);
  scene.viewer().getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0);
  EXPECT_NEAR(-50.0, centre.x(), 1e-6);
}

TEST_F(SelectorTest, ClicksMakeTheFrameSelection) {
  makeSelector();
  testing::PictureClip clip(clipOf(20));
  showFirstTen(clip);
  QItemSelectionModel& selection = *selector->getSelectionModel();

  // Shift without an anchor: nothing added, the row current and the anchor.
  EXPECT_TRUE(click(2, Adapter::MODKEY_LEFT_SHIFT));
  EXPECT_TRUE(selectedRows().empty());
  EXPECT_EQ(2, selection.currentIndex().row());
  EXPECT_TRUE(click(5, Adapter::MODKEY_RIGHT_SHIFT));
  EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), selectedRows());
  EXPECT_EQ(5, selection.currentIndex().row());
  // A plain click selects only its frame and anchors there.
  EXPECT_TRUE(click(7));
  EXPECT_EQ(std::vector<int>{7}, selectedRows());
  click(9, Adapter::MODKEY_LEFT_SHIFT);
  EXPECT_EQ((std::vector<int>{7, 8, 9}), selectedRows());
  // Ctrl toggles; deselecting leaves the anchor.
  click(8, Adapter::MODKEY_LEFT_CTRL);
  EXPECT_EQ((std::vector<int>{7, 9}), selectedRows());
  // The anchor is 9 because the Shift click moved it to its own row. The Ctrl click that
  // deselected 8 moved only the current row.
  EXPECT_EQ(9, static_cast<PickHandler*>(handler())->getAnchor().row());
  EXPECT_EQ(8, selection.currentIndex().row());
  click(1, Adapter::MODKEY_RIGHT_CTRL);
  EXPECT_EQ((std::vector<int>{1, 7, 9}), selectedRows());
  EXPECT_EQ(1, static_cast<PickHandler*>(handler())->getAnchor().row());

  // A press dragged elsewhere picks nothing; nor does a click beside the strip.
  const osg::Vec3d p = onScreen(3);
  handler()->handle(*scene.press(p.x(), p.y()), scene.viewer());
  handler()->handle(*scene.drag(p.x() + 3, p.y()), scene.viewer());
  EXPECT_FALSE(handler()->handle(*scene.release(p.x() + 3, p.y()), scene.viewer()));
  // The miniatures take 1.125 of the view's height of 2.2, about y = 29 to 91 of 120, so y = 2
  // misses them.
  handler()->handle(*scene.press(p.x(), 2), scene.viewer());
  EXPECT_FALSE(handler()->handle(*scene.release(p.x(), 2), scene.viewer()));
  EXPECT_EQ((std::vector<int>{1, 7, 9}), selectedRows());
}

TEST_F(SelectorTest, AfterTheClipChangesShiftClickHasNoAnchor) {
  makeSelector();
  // Held by pointer so that the test can destroy this clip early. The selector moves to the second
  // clip first, because setClipModel still disconnects from the clip it leaves.
  auto first = std::make_unique<testing::PictureClip>(clipOf(20));
  showFirstTen(*first);
  click(6);
  testing::PictureClip second(clipOf(20));
  showFirstTen(second);
  first.reset();  // the anchor's model is gone
  EXPECT_TRUE(click(3, Adapter::MODKEY_LEFT_SHIFT));
  EXPECT_TRUE(selectedRows().empty()) << "no range from an index of another clip";
  EXPECT_EQ(3, selector->getSelectionModel()->currentIndex().row());
  click(5, Adapter::MODKEY_LEFT_SHIFT);
  EXPECT_EQ((std::vector<int>{3, 4, 5}), selectedRows());

  // The anchor's clip still exists: its index is no anchor in another clip either.
  testing::PictureClip third(clipOf(20));
  showFirstTen(third);
  EXPECT_TRUE(click(8, Adapter::MODKEY_LEFT_SHIFT));
  EXPECT_TRUE(selectedRows().empty());
  EXPECT_EQ(8, static_cast<PickHandler*>(handler())->getAnchor().row());
  showFirstTen(second);
}

TEST_F(SelectorTest, NoPickWhileTheReelRolls) {
  makeSelector();
  testing::PictureClip clip(clipOf(1000));
  showFirstTen(clip);
  // A throw: drags 0.01 s apart, released at once.
  for (int i = 0; i < 4; ++i) {
    // Each step is 20 pixels in 0.01 s and the release follows 0.005 s after the last drag, so the
    // reel is let go at speed. The events go straight to the reel; the pick handler does not see
    // them.
    osg::ref_ptr<Adapter> e = i == 0 ? scene.press(600 - 20 * i, 60) : scene.drag(600 - 20 * i, 60);
    e->setTime(1.0 + 0.01 * i);
    reel->handle(*e, scene.adapter());
  }
  osg::ref_ptr<Adapter> release = scene.release(540, 60);
  release->setTime(1.035);
  reel->handle(*release, scene.adapter());
  ASSERT_TRUE(reel->isThrown());
  EXPECT_FALSE(click(4));
  EXPECT_TRUE(selectedRows().empty());
}

TEST_F(SelectorTest, ANullClipClearsTheSelectionAndEmptiesTheStrip) {
  makeSelector();
  testing::PictureClip clip(clipOf(20));
  showFirstTen(clip);
  click(4);
  // The pointer is copied before the change, to show that the same model object is kept and other
  // holders can go on using it.
  const std::shared_ptr<QItemSelectionModel> model = selector->getSelectionModel();
  selector->setClipModel(nullptr);
  EXPECT_EQ(model, selector->getSelectionModel()) << "kept, cleared";
  EXPECT_FALSE(model->hasSelection());
  EXPECT_TRUE(selector->getMiniatures().empty());
  EXPECT_FALSE(selector->isSelected(4));
  EXPECT_EQ(-1, selector->getCurrentFrame());
}

}  // namespace
}  // namespace marquelle::app::views
