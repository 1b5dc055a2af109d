// The frame selector dock on Xvfb in a form like the main window's (a graphics view filling the
// dock), showing an imported clip of 100 indexed 160 × 90 frames: its settings and actions, the
// strip's projection and layout, clicks and arrow keys making the frame selection, the keyboard
// grab and the strip's orientation. Grabs are saved.

#include "app/views/imagesequenceviewer/frame_selector_manager.h"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/find_prototype.h"
#include "app/views/imagesequenceviewer/film_reel_manipulator.h"
#include "app/views/imagesequenceviewer/frame_selector.h"
#include "testing/clip_project.h"
#include "testing/context_menu.h"
#include "testing/display.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

// Each test gets a fresh fixture: private settings, a generated clip, and a dock that is built but
// not yet shown. The tests that look at the strip call show() first and then selectClip(), which
// gives the dock its clip, and wait on allLoaded() before they judge pixels. Positions come from
// the live camera through cameraCentre() and columnOf(), so clicks and pixel checks stay right
// after the strip has moved.
class DockOnScreen : public ::testing::Test {
 protected:
  DockOnScreen() {
    // The order matters: the names and the path decide which file a default QSettings opens, and
    // setPath does not affect QSettings objects that already exist. The dock reads its options
    // while it is constructed, so the store must be redirected and emptied before that.
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("frame selector display test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    dock = std::make_unique<FrameSelectorManager>();
    auto* layout = new QVBoxLayout(dock.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The dock is the parent and deletes the view, so this raw pointer is dangling once the dock
    // is reset.
    view = new qosgutil::QGLGraphicsView(dock.get());
    // Without a frame, margins or scroll bars the viewport fills the whole dock, so the 800 × 120
    // px used in the column arithmetic are really the drawn area.
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(view);
    dock->resize(800, 120);
    // Makes one action per command name on first request and returns the same one afterwards. The
    // map keeps ownership; the dock gets plain pointers.
    dock->setActionLookup([this](const framework::Command& command) {
      auto& action = actions[command.name()];
      if (!action) action = std::make_unique<QAction>(command.name());
      return action.get();
    });
  }
  ~DockOnScreen() override {
    // Members are destroyed in reverse order, so left to itself the actions map would go before
    // the dock that was handed its pointers. Resetting the dock first avoids that; it does nothing
    // when a test has already done it.
    dock.reset();
    QSettings().clear();
  }

  bool show() {
    dock->show();
    dock->activateWindow();
    // The null check must come first, as the last condition dereferences the scene. The dock is
    // ready once its window is exposed and the scene has drawn a frame.
    return dock->getScene() != nullptr && QTest::qWaitForWindowExposed(dock.get()) &&
           testing::waitForFrameAfter(*dock->getScene(), 0);
  }
  void selectClip() { dock->newSelection(project.mImported.get(), nullptr); }
  models::Playable* player() { return dock->getPlayable(); }
  QWidget& viewport() { return *view->viewport(); }
  QImage drawAndGrab(const char* label) {
    // Draws twice and lets only the second result decide. If that one fails, the null image tells
    // the caller, which checks isNull() before reading pixels.
    testing::drawFrame(viewport(), *dock->getScene());
    if (!testing::drawFrame(viewport(), *dock->getScene())) return {};
    const QImage grab = testing::grabFromScreen(viewport());
    testing::saveScreenshot(grab, label);
    return grab;
  }
  bool allLoaded() {
    FrameSelector* strip = dock->getFrameSelector();
    // A miniature counts as loaded when its image is no longer the shared placeholder, the one
    // returned for frame -1. Images are compared by pointer, not by content. Without a strip the
    // answer is false at once.
    return strip && testing::waitUntil([&] {
      for (const FramePtr& frame : strip->getMiniatures()) {
        if (frame->getImage() == strip->getImageForFrame(-1)) return false;
      }
      return true;
    });
  }
  double cameraCentre() {
    // Reads the camera's place along the strip from its view matrix: y when the strip is vertical,
    // x otherwise. Miniature i lies at -2.3 · i, so a strip centred on frame 3 gives -6.9.
    osg::Vec3d eye, centre, up;
    dock->getScene()->getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0);
    return dock->getOrientation() == Qt::Vertical ? centre.y() : centre.x();
  }
  // The window column of miniature i's centre: 800 px show 2 · 1.1 · 800/120 units, and scene x
  // grows to the left.
  int columnOf(int i) { return static_cast<int>(std::lround(400 + (cameraCentre() + 2.3 * i) * 800 / (2.2 * 800 / 120))); }
  std::vector<int> selectedRows() {
    // The selection model promises no order for its rows, so they are sorted to let tests compare
    // them with a literal list.
    std::vector<int> rows;
    for (const QModelIndex& index : dock->getSelectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The declaration order is needed: project is initialised from clipDir.path(), so clipDir must
  // come before it, and both directories outlive the project and the dock.
  testing::TemporaryDirectory settingsDir;
  testing::TemporaryDirectory clipDir;
  testing::ClipProject project{clipDir.path(), 100, 160, 90};
  std::unique_ptr<FrameSelectorManager> dock;
  qosgutil::QGLGraphicsView* view = nullptr;
  std::map<QString, std::unique_ptr<QAction>> actions;
};

TEST_F(DockOnScreen, TheOptionsComeFromTheSettingsAndEachActionKeepsItsOwn) {
  EXPECT_EQ("Enable When Seeking", dock->getEnableWhenSeekingAction()->text());
  EXPECT_EQ("Enable When Playing", dock->getEnableWhenPlayingAction()->text());
  EXPECT_EQ("Show only loaded frames ", dock->getSingleFrameAction()->text());
  EXPECT_EQ("Scale frame selector images", dock->getScaleImagesAction()->text());
  // Only scaling is on by default. Each trigger() below flips its action once, so scaling ends up
  // stored as false and the other three as true.
  EXPECT_FALSE(dock->getEnableWhenSeekingAction()->isChecked());
  EXPECT_FALSE(dock->getEnableWhenPlayingAction()->isChecked());
  EXPECT_FALSE(dock->getSingleFrameAction()->isChecked());
  EXPECT_TRUE(dock->getScaleImagesAction()->isChecked());

  dock->getEnableWhenSeekingAction()->trigger();
  // QSettings objects on the same store within one process see each other's changes at once, so
  // this one needs no sync() to read what the dock writes.
  QSettings settings;
  EXPECT_TRUE(settings.value("FrameSelector/EnableWhenSeeking").toBool());
  // Uses contains() because a missing key would also read as false through value(); this proves
  // that nothing was written under the other option's name.
  EXPECT_FALSE(settings.contains("FrameSelector/EnableWhenPlaying")) << "the options must not cross";
  dock->getEnableWhenPlayingAction()->trigger();
  EXPECT_TRUE(settings.value("FrameSelector/EnableWhenPlaying").toBool());
  dock->getScaleImagesAction()->trigger();
  EXPECT_FALSE(settings.value("FrameSelector/ScaleImages").toBool());
  dock->getSingleFrameAction()->trigger();
  EXPECT_TRUE(settings.value("FrameSelector/SingleFrame").toBool());

  // A second dock, never shown, finds the stored values in its constructor, which shows that the
  // options survive the widget.
  FrameSelectorManager again;
  EXPECT_TRUE(again.getEnableWhenSeekingAction()->isChecked());
  EXPECT_FALSE(again.getScaleImagesAction()->isChecked());
}

TEST_F(DockOnScreen, TheStripShowsTheClipUnderAnOrthographicCamera) {
  ASSERT_TRUE(show());
  EXPECT_EQ(0, QSettings().value("FrameSelector/BackgroundColour").toInt());
  selectClip();
  ASSERT_NE(nullptr, dock->getFrameSelector());
  EXPECT_EQ(Qt::Horizontal, dock->getOrientation());
  double left, right, bottom, top, zNear, zFar;
  // The call returns false for a projection that is not orthographic. The half height is fixed at
  // 1.1 units and the half width follows the window's shape: 1.1 · 800 / 120 ≈ 7.33.
  ASSERT_TRUE(dock->getScene()->getCamera()->getProjectionMatrixAsOrtho(left, right, bottom, top,
                                                                        zNear, zFar));
  EXPECT_NEAR(-1.1 * 800 / 120, left, 1e-6);
  EXPECT_NEAR(1.1 * 800 / 120, right, 1e-6);
  EXPECT_NEAR(-1.1, bottom, 1e-6);
  EXPECT_NEAR(1.1, top, 1e-6);
  EXPECT_NEAR(0.1, zNear, 1e-9);
  EXPECT_NEAR(10, zFar, 1e-9);
  const osg::ref_ptr<osg::Image> placeholder = dock->getFrameSelector()->getImageForFrame(-1);
  // The placeholder has the clip's shape at a height of 120: 120 · 160 / 90 = 213.3, cut to 213.
  // Its grey of 128 is the colour the picture check below must no longer find.
  EXPECT_EQ(213, placeholder->s());
  EXPECT_EQ(120, placeholder->t());
  EXPECT_EQ(128, placeholder->data()[0]);
  ASSERT_TRUE(allLoaded());
  const QImage picture = drawAndGrab("strip");
  ASSERT_FALSE(picture.isNull());
  // Frame 0 current: the camera stands as near it as the strip's start allows, with the start
  // 1.3 units (71 px) in from the left edge.
  EXPECT_NEAR(1.3 - 1.1 * 800 / 120, cameraCentre(), 1e-3);
  // The camera is at 1.3 - 7.33 = -6.03 and a unit is 800 / 14.67 ≈ 54.5 px wide, so frame 0 falls
  // at 400 - 6.03 · 54.5 ≈ 71.
  const int first = columnOf(0);
  EXPECT_NEAR(71, first, 2);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(first - 60, 20, 120, 80), Qt::yellow, 40), 50);
  // Neighbours are 2.3 units or about 125 px apart, so 65 px right of frame 0's centre is already
  // past the midpoint to frame 1. No yellow there means that only the current frame has the yellow
  // outline.
  EXPECT_EQ(0, testing::countPixelsNear(picture, QRect(first + 65, 0, 800 - first - 65, 120),
                                        Qt::yellow, 40));
  // Six miniatures have their centres in the window, at columns 71, 196, 322, 447, 573 and 698;
  // the seventh would be at 824, beyond the right edge.
  for (int i = 0; i < 6; ++i) {
    EXPECT_GT(testing::countPixelsNear(picture, QRect(columnOf(i) - 20, 92, 40, 28), Qt::white, 100), 3)
        << "the label of " << i;
    // The frame's picture: the grey placeholder gone, an indexed pattern in its place.
    EXPECT_FALSE(testing::isNearColour(picture.pixel(columnOf(i), 60), QColor(128, 128, 128), 20));
  }

  // The context menu: colour, the selection commands, the two options.
  const QStringList menu = testing::contextMenuOf(viewport());
  // Fatal on failure, because the lines below index the second entry and count back from the end.
  ASSERT_GE(menu.size(), 5);
  EXPECT_EQ("-", menu[1]);
  EXPECT_EQ("Enable When Seeking", menu[menu.size() - 2]);
  EXPECT_EQ("Enable When Playing", menu.back());
  EXPECT_EQ(nullptr, QWidget::keyboardGrabber());
}

TEST_F(DockOnScreen, AClickPicksAndSeeksWithoutMovingTheStripArrowsExtend) {
  ASSERT_TRUE(show());
  selectClip();
  ASSERT_TRUE(allLoaded());
  drawAndGrab("before");
  const double home = cameraCentre();
  QTest::mouseClick(&viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(columnOf(2), 60));
  testing::drawFrame(viewport(), *dock->getScene());
  EXPECT_EQ(std::vector<int>{2}, selectedRows());
  EXPECT_EQ(2, player()->getCurrentIndex());
  EXPECT_DOUBLE_EQ(home, cameraCentre()) << "the strip stays";

  // Right moves the player on and centres the strip on it.
  QTest::keyClick(&viewport(), Qt::Key_Right);
  EXPECT_TRUE(testing::waitUntil([&] {
    // The predicate runs the event loop itself, so that queued player signals can reach the dock
    // while the test waits.
    QCoreApplication::processEvents();
    return player()->getCurrentIndex() == 3;
  }));
  // The strip follows when the player announces the frame, which may come after the index.
  EXPECT_TRUE(testing::waitUntil([&] {
    QCoreApplication::processEvents();
    // Frame 3 lies at -6.9, beyond the limit of about -6.03 that the strip's start sets, so the
    // camera can centre on it exactly.
    return std::abs(-2.3 * 3 - cameraCentre()) < 1e-3;
  })) << cameraCentre();

  // Shift+Right from 4 adds 4 and 5, the property set only while the key is handled.
  player()->seek(4, true, true);
  // Lets the dock handle the seek before the selection is emptied, so the key press below starts
  // from frame 4 with nothing selected.
  QCoreApplication::processEvents();
  dock->getSelectionModel()->clearSelection();
  bool sawProperty = false;
  // The signal arrives while select() is still running, so the lambda sees the property as it
  // stands during key handling. Every later change overwrites sawProperty, which is why it is
  // checked right after the key press.
  QObject::connect(dock->getSelectionModel().get(), &QItemSelectionModel::selectionChanged, dock.get(), [&] {
    sawProperty = dock->getSelectionModel()->property("FrameSelectorExtendingSelection").toBool();
  });
  QTest::keyClick(&viewport(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ((std::vector<int>{4, 5}), selectedRows());
  EXPECT_TRUE(sawProperty);
  // An invalid variant means that the property has been removed, not merely set to false.
  EXPECT_FALSE(dock->getSelectionModel()->property("FrameSelectorExtendingSelection").isValid());
  EXPECT_TRUE(testing::waitUntil([&] {
    QCoreApplication::processEvents();
    return player()->getCurrentIndex() == 5;
  }));

  // Ctrl+Right with three frames selected toggles the step's two rows.
  dock->getSelectionModel()->select(dock->getSelectionModel()->model()->index(7, 0),
                                    QItemSelectionModel::Select);
  QTest::keyClick(&viewport(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ((std::vector<int>{4, 6, 7}), selectedRows());
}

TEST_F(DockOnScreen, AHiddenDockKeepsNoKeyboardGrab) {
  ASSERT_TRUE(show());
  selectClip();
  // The enter event is sent straight to the dock, so the test does not depend on where the real
  // pointer is. The grab goes to the graphics view, not to the dock itself.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), dock->mapToGlobal(QPointF(10, 10)));
  QCoreApplication::sendEvent(dock.get(), &enter);
  EXPECT_EQ(view, QWidget::keyboardGrabber());
  dock->hide();
  EXPECT_EQ(nullptr, QWidget::keyboardGrabber());
}

TEST_F(DockOnScreen, ATallDockTurnsTheStripVertical) {
  ASSERT_TRUE(show());
  selectClip();
  // Height now exceeds width, which turns the strip. The dock, the strip and the manipulator each
  // report an orientation, and all three have to agree.
  dock->resize(120, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(Qt::Vertical, dock->getOrientation());
  EXPECT_EQ(Qt::Vertical, dock->getFrameSelector()->getOrientation());
  EXPECT_TRUE(dock->getManipulator()->isVertical());
  ASSERT_TRUE(allLoaded());
  const QImage picture = drawAndGrab("vertical");
  ASSERT_FALSE(picture.isNull());
  // The camera moved onto the new axis: frame 0 near the top, its yellow outline there.
  EXPECT_NEAR(0.0, dock->getScene()->getCamera()->getInverseViewMatrix().getTrans().x(), 1e-6);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(0, 0, 120, 200), Qt::yellow, 40), 50);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(0, 0, 120, 800), QColor(255, 255, 255), 100), 20)
      << "labels";
  // With equal sides neither direction wins, so the orientation from the previous size stays.
  dock->resize(300, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(Qt::Vertical, dock->getOrientation()) << "a square keeps it";
}

TEST_F(DockOnScreen, AContextMenuEndsTheKeyboardGrab) {
  ASSERT_TRUE(show());
  selectClip();
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), dock->mapToGlobal(QPointF(10, 10)));
  QCoreApplication::sendEvent(dock.get(), &enter);
  ASSERT_EQ(view, QWidget::keyboardGrabber());
  // The helper's "no menu" result must be ruled out first; otherwise the missing grab below would
  // not show that opening a menu ended it.
  EXPECT_NE(QStringList{"no menu"}, testing::contextMenuOf(viewport()));
  EXPECT_EQ(nullptr, QWidget::keyboardGrabber());
}

TEST_F(DockOnScreen, PlayingDisablesTheStripUnlessAllowedStoppingCentresIt) {
  ASSERT_TRUE(show());
  selectClip();
  ASSERT_TRUE(allLoaded());
  player()->play();
  // The dock is disabled in response to the player's signals, so the state is awaited with events
  // running instead of being read right after play().
  EXPECT_TRUE(testing::waitUntil([&] {
    QCoreApplication::processEvents();
    return !dock->isEnabled();
  }));
  EXPECT_EQ(2, dock->getFrameSelector()->drawStyle(0)) << "no outlines while disabled";
  QTest::qWait(200);
  player()->stop();
  EXPECT_TRUE(testing::waitUntil([&] {
    QCoreApplication::processEvents();
    return dock->isEnabled();
  }));
  const int current = player()->getCurrentIndex();
  // Besides proving that playback advanced, a frame beyond 3 lies past the limit at the strip's
  // start, so the centring check below can expect the exact position.
  ASSERT_GT(current, 3) << "it played";
  EXPECT_TRUE(testing::waitUntil([&] {
    QCoreApplication::processEvents();
    return std::abs(-2.3 * player()->getCurrentIndex() - cameraCentre()) < 1e-3;
  })) << "centred on the frame it stopped at: " << cameraCentre();
  EXPECT_EQ(3, dock->getFrameSelector()->drawStyle(current));

  // With the option on, playing keeps the strip.
  dock->getEnableWhenPlayingAction()->trigger();
  player()->play();
  QTest::qWait(200);
  EXPECT_TRUE(dock->isEnabled());
  player()->stop();
}

// The threads of this process, as the kernel lists them.
long threadCount() {
  // Linux lists one entry per thread in this directory. The iterator is single-pass, so each call
  // opens the directory again.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return std::distance(begin(tasks), end(tasks));
}

TEST_F(DockOnScreen, AddedFramesKeepTheStripDroppedOnesRebuildIt) {
  ASSERT_TRUE(show());
  selectClip();
  ASSERT_TRUE(allLoaded());
  auto* clip = dynamic_cast<models::VideoClip*>(player()->getClip());
  ASSERT_NE(nullptr, clip);
  FrameSelector* strip = dock->getFrameSelector();
  // Holding a reference keeps the old root alive. If it were freed, a new root could get the same
  // address and the comparison below would mean nothing.
  const osg::ref_ptr<osg::Node> built = strip->getRoot();

  // Both ends are included: 0 to 59 leaves 60 of the 100 frames, and 0 to 99 further down brings
  // all of them back.
  clip->setFrameSequence(core::sequence::Sequence(0, 59));
  QCoreApplication::processEvents();
  EXPECT_EQ(strip, dock->getFrameSelector());
  EXPECT_NE(built.get(), strip->getRoot().get()) << "dropped frames rebuild the strip";
  EXPECT_EQ(strip->getRoot().get(), dock->getScene()->getSceneData());
  ASSERT_TRUE(allLoaded());

  const osg::ref_ptr<osg::Node> rebuilt = strip->getRoot();
  // Taken after the rebuild, so it is the miniature that must still be the same object once frames
  // are added.
  const FramePtr first = strip->getMiniatures().front();
  clip->setFrameSequence(core::sequence::Sequence(0, 99));
  QCoreApplication::processEvents();
  EXPECT_EQ(rebuilt.get(), strip->getRoot().get()) << "added frames keep the strip";
  EXPECT_EQ(first, strip->getMiniatures().front()) << "and its miniatures";
  EXPECT_EQ(100, strip->getClipFrameCount());
  ASSERT_TRUE(allLoaded());
}

TEST_F(DockOnScreen, ADestroyedDockLeavesNoGetterThread) {
  ASSERT_TRUE(show());
  // The player and its threads are the clip's, not the dock's: they come before the count.
  ASSERT_NE(nullptr, models::findPlayable(project.mImported->getVideoClipModel()));
  const long before = threadCount();
  selectClip();
  ASSERT_TRUE(allLoaded());
  EXPECT_GE(threadCount(), before + 2) << "the two getters run";
  dock.reset();
  // Polls because threads may take a moment to vanish from the kernel's list, and accepts fewer
  // than before since unrelated threads may end meanwhile.
  EXPECT_TRUE(testing::waitUntil([&] { return threadCount() <= before; }))
      << threadCount() << " threads, " << before << " before the clip was shown";
}

TEST_F(DockOnScreen, SelectAllRunByTheControllerOutlinesEveryMiniature) {
  ASSERT_TRUE(show());
  selectClip();
  ASSERT_TRUE(allLoaded());
  FrameSelectorManager* shown = dock.get();
  // The command finds the frame selection through this static getter, so it has to be bound to
  // this dock before the command runs.
  models::BaseMovieNode::setFrameSelectionGetter([shown] { return shown->getSelectionModel(); });
  framework::Command* prototype =
      findPrototype<models::commands::SelectAllCmd>(project.mImported.get());
  ASSERT_NE(nullptr, prototype);
  // The controller is given a clone; the prototype itself is not executed.
  framework::Controller::instance()->execute(prototype->clone());
  EXPECT_EQ(100u, selectedRows().size());
  const QImage picture = drawAndGrab("all selected");
  // The getter is static and holds a raw pointer to the dock, so it must be gone before the
  // fixture destroys the dock. Clearing it ahead of the assertion matters because a failed ASSERT
  // leaves the test at once.
  models::BaseMovieNode::setFrameSelectionGetter(nullptr);
  ASSERT_FALSE(picture.isNull());
  const int second = columnOf(1);
  // Frame 1 is selected but not current and gets a green outline. Frame 0 is both, which turns its
  // outline from the yellow of an unselected current frame to white.
  EXPECT_GT(testing::countPixelsNear(picture, QRect(second - 60, 20, 120, 80), QColor(0, 255, 0), 40), 50);
  EXPECT_GT(testing::countPixelsNear(picture, QRect(columnOf(0) - 60, 20, 120, 80), Qt::white, 40), 50)
      << "the current frame, selected";
}

}  // namespace
}  // namespace marquelle::app::views
