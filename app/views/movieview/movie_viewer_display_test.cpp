// Display test: the frame view on Xvfb in a form like the main window's (a 640 x 480 graphics
// view), over an imported clip of 20 indexed frames of 320 x 240: the background colour kept in
// the settings, the picture centred the right way up and stepped, the user's pan kept while
// stepping, the animated zoom and its interruption, a clip of another frame size re-centring the
// view, the context menu, and the resident set while frames are sought round the clip.

#include "app/views/movieview/movie_viewer.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/commands/shape_commands.h"
#include "app/models/commands/vertex_commands.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/osggui/edit_polygon.h"
#include "app/osggui/selection_controller.h"
#include "app/osggui/viewfinder_controller.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/movieview/shape_editor.h"
#include "app/views/movieview/stream_viewer.h"
#include "testing/clip_project.h"
#include "testing/context_menu.h"
#include "testing/display.h"
#include "testing/indexed_clip_directory.h"
#include "testing/indexed_movies.h"
#include "testing/prototype_names.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::views {
namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
constexpr int kFrames = 20;
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
const QColor kRed(255, 0, 0);

// The index a grabbed region carries, read as the frame's own pixels.
int indexIn(const QImage& grab, const QRect& region) {
  const QImage part = grab.copy(region).convertToFormat(QImage::Format_RGB888);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(part.width()) * part.height() * 3);
  for (int y = 0; y < part.height(); ++y) {
    const uchar* line = part.constScanLine(y);
    rgb.insert(rgb.end(), line, line + part.width() * 3);
  }
  return marquelle::testing::readFrameIndex(rgb.data(), part.width(), part.height());
}

// The columns of the row that are not the background, first and last; (-1, -1) for none.
std::pair<int, int> pictureColumns(const QImage& grab, int row) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < grab.width(); ++x) {
    if (marquelle::testing::isNearColour(grab.pixel(x, row), kRed, 40)) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

std::pair<int, int> pictureRows(const QImage& grab, int column) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < grab.height(); ++y) {
    if (marquelle::testing::isNearColour(grab.pixel(column, y), kRed, 40)) continue;
    if (first < 0) first = y;
    last = y;
  }
  return {first, last};
}

// The frame view in its form, with the settings in a directory of the test's own.
class FrameView : public ::testing::Test {
 protected:
  FrameView() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("frame view test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    viewer = std::make_unique<MovieViewer>();
    auto* layout = new QVBoxLayout(viewer.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new qosgutil::QGLGraphicsView(viewer.get());
    view->setObjectName("frameGeometry");
    view->setFrameShape(QFrame::NoFrame);
    layout->addWidget(view);
    viewer->resize(kViewWidth, kViewHeight);
  }
  ~FrameView() override {
    viewer.reset();
    QSettings().clear();
  }

  bool show() {
    viewer->show();
    viewer->activateWindow();
    return viewer->getScene() != nullptr && QTest::qWaitForWindowExposed(viewer.get()) &&
           marquelle::testing::waitForFrameAfter(*viewer->getScene(), 0);
  }
  QWidget& viewport() { return *view->viewport(); }
  QImage drawAndGrab(const char* label) {
    if (!marquelle::testing::drawFrame(viewport(), *viewer->getScene())) return {};
    const QImage grab = marquelle::testing::grabFromScreen(viewport());
    marquelle::testing::saveScreenshot(grab, label);
    return grab;
  }
  // Selects the node and waits for its player to stand at the frame.
  models::Playable* select(framework::BaseNode* node, framework::BaseNode* previous) {
    viewer->newSelection(node, previous);
    models::Playable* player = viewer->getPlayable();
    if (player != nullptr) standsAt(player, 0);
    return player;
  }
  // The player's decoder sets the index, then posts the frame's signal: the view has it once
  // the events posted meanwhile are handled.
  bool standsAt(models::Playable* player, int row) {
    const bool there = marquelle::testing::waitUntil([&] {
      QApplication::processEvents();
      return player->getFrame() != nullptr && player->getCurrentIndex() == row;
    });
    QTest::qWait(50);
    return there;
  }
  bool zoomRunsOut() {
    for (int i = 0; i < 50 && viewer->getViewfinder()->isZooming(); ++i) {
      if (!marquelle::testing::drawFrame(viewport(), *viewer->getScene())) return false;
    }
    return !viewer->getViewfinder()->isZooming();
  }

  marquelle::testing::TemporaryDirectory settingsDir;
  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::ClipProject project{dir.path(), kFrames, kFrameWidth, kFrameHeight};
  std::unique_ptr<MovieViewer> viewer;
  qosgutil::QGLGraphicsView* view = nullptr;
};

TEST_F(FrameView, ShowsTheCurrentFrameCentredOnItsBackgroundAndStepsThroughTheClip) {
  EXPECT_FALSE(QSettings().contains("MoviePlayer/BackgroundColour"));
  ASSERT_TRUE(show());
  // The first show writes the colour the view starts with.
  EXPECT_EQ(3355443, QSettings().value("MoviePlayer/BackgroundColour").toInt());
  viewer->setBackgroundColour(kRed);
  EXPECT_EQ(0xff0000, QSettings().value("MoviePlayer/BackgroundColour").toInt());
  EXPECT_EQ(kRed, viewer->getBackgroundColour());
  EXPECT_FALSE(viewer->hasImage());

  models::Playable* player = select(project.mImported.get(), nullptr);
  ASSERT_NE(nullptr, player);
  ASSERT_TRUE(viewer->hasImage());
  const QImage first = drawAndGrab("frame 0");
  ASSERT_FALSE(first.isNull());
  // The picture fills columns 160 to 479 and rows 120 to 359.
  const auto columns = pictureColumns(first, kViewHeight / 2);
  EXPECT_NEAR(160, columns.first, 1);
  EXPECT_NEAR(479, columns.second, 1);
  const auto rows = pictureRows(first, kViewWidth / 2);
  EXPECT_NEAR(120, rows.first, 1);
  EXPECT_NEAR(359, rows.second, 1);
  const QRect picture(160, 120, kFrameWidth, kFrameHeight);
  // Frame file k + 1 carries index k + 1 (numbered from 1), read the right way up.
  EXPECT_EQ(1, indexIn(first, picture));

  // Right with the view's focus steps one frame.
  viewer->setFocus();
  QTest::keyClick(viewer.get(), Qt::Key_Right);
  ASSERT_TRUE(standsAt(player, 1));
  EXPECT_EQ(2, indexIn(drawAndGrab("frame 1"), picture));
  // Through the scene's filter, as from inside the picture.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(viewer->getScene(), &right);
  ASSERT_TRUE(standsAt(player, 2));
  EXPECT_EQ(3, indexIn(drawAndGrab("frame 2"), picture));
}

TEST_F(FrameView, EachNewFrameIsDrawnOnceAtTheNextPassOfTheEventLoop) {
  ASSERT_TRUE(show());
  viewer->setBackgroundColour(kRed);
  models::Playable* player = select(project.mImported.get(), nullptr);
  ASSERT_NE(nullptr, player);
  qosgutil::QOSGScene& scene = *viewer->getScene();
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return !scene.isRedrawTimerActive(); }));
  QTest::qWait(50);
  // Connected after the view: what stands when the view has taken each frame.
  struct Taken {
    int index;
    bool delayedRedrawPending;
  };
  std::vector<Taken> taken;
  QObject::connect(player, &models::Playable::frameChanged, viewer.get(), [&](int index) {
    taken.push_back({index, scene.isRedrawTimerActive()});
  });
  const QRect picture(160, 120, kFrameWidth, kFrameHeight);
  for (const int row : {3, 4, 5, 11}) {
    SCOPED_TRACE(row);
    taken.clear();
    // The player hands a frame to each receiver in turn from its own thread: the view may have
    // drawn it before this learns of it.
    const unsigned int drawnBefore = marquelle::testing::frameNumberOf(scene);
    player->seek(row, true, false);
    ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return !taken.empty(); }));
    // Longer than the delay that gathers a burst of requests: a second drawing would be done.
    QTest::qWait(100);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(row, taken[0].index);
    // The overlay's own request for the frame waits for nothing: the frame's drawing serves it.
    EXPECT_FALSE(taken[0].delayedRedrawPending);
    EXPECT_EQ(drawnBefore + 1, marquelle::testing::frameNumberOf(scene));
    const QImage grab = marquelle::testing::grabFromScreen(viewport());
    marquelle::testing::saveScreenshot(grab, "frame " + std::to_string(row));
    EXPECT_EQ(row + 1, indexIn(grab, picture));
  }
}

TEST_F(FrameView, APanSurvivesSteppingAndAZoomRunsSixStepsAboutTheCentre) {
  ASSERT_TRUE(show());
  viewer->setBackgroundColour(kRed);
  models::Playable* player = select(project.mImported.get(), nullptr);
  ASSERT_NE(nullptr, player);
  ASSERT_FALSE(drawAndGrab("home").isNull());
  // A drag of the picture (no element takes it: the viewfinder pans) by 40 pixels right.
  const QPoint from(320, 240);
  QTest::mousePress(&viewport(), Qt::LeftButton, Qt::NoModifier, from);
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *viewer->getScene()));
  QTest::mouseMove(&viewport(), from + QPoint(20, 0));
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *viewer->getScene()));
  QTest::mouseMove(&viewport(), from + QPoint(40, 0));
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *viewer->getScene()));
  QTest::mouseRelease(&viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
  player->seek(5, true, false);
  ASSERT_TRUE(standsAt(player, 5));
  const QImage panned = drawAndGrab("panned, frame 5");
  EXPECT_NEAR(200, pictureColumns(panned, kViewHeight / 2).first, 1);
  EXPECT_EQ(6, indexIn(panned, QRect(200, 120, kFrameWidth, kFrameHeight)));

  // Home again, then one zoom toggle run out: 1.05 to the sixth about the view's centre.
  viewer->reset();
  EXPECT_NEAR(160, pictureColumns(drawAndGrab("reset"), kViewHeight / 2).first, 1);
  viewer->toggleZoomIn();
  ASSERT_TRUE(zoomRunsOut());
  const QImage zoomed = drawAndGrab("zoomed in");
  const auto columns = pictureColumns(zoomed, kViewHeight / 2);
  const double expectedWidth = kFrameWidth * std::pow(1.05, 6);
  EXPECT_NEAR(expectedWidth, columns.second - columns.first + 1, 2);
  EXPECT_NEAR(kViewWidth / 2.0, (columns.first + columns.second + 1) / 2.0, 1.5);

  // A second toggle while a zoom runs stops it where it stands.
  viewer->reset();
  viewer->toggleZoomIn();
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *viewer->getScene()));
  ASSERT_TRUE(viewer->getViewfinder()->isZooming());
  viewer->toggleZoomOut();
  EXPECT_FALSE(viewer->getViewfinder()->isZooming());
  const double stoppedScale = viewer->getViewfinder()->getScale();
  EXPECT_LT(1.0 / std::pow(1.05, 6) + 1e-6, stoppedScale);
  EXPECT_GT(1.0, stoppedScale);
  ASSERT_TRUE(marquelle::testing::drawFrame(viewport(), *viewer->getScene()));
  EXPECT_DOUBLE_EQ(stoppedScale, viewer->getViewfinder()->getScale());

  // Hidden, the toggles and the reset do nothing.
  viewer->hide();
  viewer->toggleZoomIn();
  EXPECT_FALSE(viewer->getViewfinder()->isZooming());
  viewer->reset();
  EXPECT_DOUBLE_EQ(stoppedScale, viewer->getViewfinder()->getScale());
}

TEST_F(FrameView, AClipOfAnotherFrameSizeRecentresAndResetsTheZoom) {
  ASSERT_TRUE(show());
  viewer->setBackgroundColour(kRed);
  ASSERT_NE(nullptr, select(project.mImported.get(), nullptr));
  viewer->toggleZoomIn();
  ASSERT_TRUE(zoomRunsOut());
  const std::string smaller =
      marquelle::testing::writeIndexedClipDirectory(dir.path(), "small", 4, 160, 120);
  auto other = std::make_shared<models::ImportedMovieNode>(smaller);
  ASSERT_NE(nullptr, select(other.get(), project.mImported.get()));
  EXPECT_DOUBLE_EQ(1.0, viewer->getViewfinder()->getScale());
  const QImage grab = drawAndGrab("smaller clip");
  const auto columns = pictureColumns(grab, kViewHeight / 2);
  EXPECT_NEAR(240, columns.first, 1);
  EXPECT_NEAR(399, columns.second, 1);
  const auto rows = pictureRows(grab, kViewWidth / 2);
  EXPECT_NEAR(180, rows.first, 1);
  EXPECT_NEAR(299, rows.second, 1);
  // No node: no picture.
  viewer->newSelection(nullptr, other.get());
  EXPECT_FALSE(viewer->hasImage());
}

using marquelle::testing::contextMenuOf;

TEST_F(FrameView, TheContextMenuOffersTheBackgroundColourAndTheNodesPlayAction) {
  ASSERT_TRUE(show());
  EXPECT_EQ(QStringList{"Set &Background Colour"}, contextMenuOf(*viewer));
  select(project.mImported.get(), nullptr);
  // Without a lookup that knows Play one separator stands before the overlay's margins action.
  EXPECT_EQ((QStringList{"Set &Background Colour", "-", "Adjust Margins"}), contextMenuOf(*viewer));
  QAction play("Play");
  viewer->setActionLookup([&](const framework::Command& command) -> QAction* {
    return dynamic_cast<const models::commands::PlayCmd*>(&command) ? &play : nullptr;
  });
  EXPECT_EQ((QStringList{"Set &Background Colour", "-", "Play", "-", "Adjust Margins"}),
            contextMenuOf(*viewer));
}

TEST_F(FrameView, TheResidentSetStaysFlatWhileFramesAreSoughtRoundTheClip) {
  ASSERT_TRUE(show());
  models::Playable* player = select(project.mImported.get(), nullptr);
  ASSERT_NE(nullptr, player);
  EXPECT_TRUE(marquelle::testing::residentSetStaysFlat([&](int i) {
    const int row = (i * 7) % kFrames;
    player->seek(row, true, false);
    return standsAt(player, row) &&
           marquelle::testing::drawFrame(viewport(), *viewer->getScene());
  }));
}

// --- The stream overlay ---

// A lookup that gives every prototype an action named as the command, made once per name.
class NamedActions {
 public:
  ActionLookup lookup() {
    return [this](const framework::Command& command) -> QAction* {
      std::unique_ptr<QAction>& action = mActions[command.name()];
      if (!action) action = std::make_unique<QAction>(command.name());
      return action.get();
    };
  }

 private:
  std::map<QString, std::unique_ptr<QAction>> mActions;
};

// The frame view showing the project's clip, red behind the picture; the stream's rectangle
// (80, 60, 160, 120) lies at view columns 240 to 399 and rows 180 to 299.
class StreamShapes : public FrameView {
 protected:
  void SetUp() override {
    ASSERT_TRUE(project.mStream);
    ASSERT_TRUE(show());
    viewer->setBackgroundColour(kRed);
    player = select(project.mStream.get(), nullptr);
    ASSERT_NE(nullptr, player);
    streams = viewer->getStreamViewer();
    ASSERT_NE(nullptr, streams);
  }

  core::geometry::Rectangle<int> rectangleAt(int controlFrame) {
    auto* shape = dynamic_cast<models::RectangleSubject*>(
        project.mStream->getControlFrame(controlFrame).getShape(0).get());
    return shape == nullptr ? core::geometry::Rectangle<int>() : shape->getRect();
  }
  bool draw() { return marquelle::testing::drawFrame(viewport(), *viewer->getScene()); }
  // A left-button drag through the window system's pointer, a drawn frame between its events.
  void drag(const QPoint& from, const QPoint& to) {
    marquelle::testing::movePointerTo(viewport(), from);
    ASSERT_TRUE(draw());
    QTest::mousePress(&viewport(), Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_TRUE(draw());
    QTest::mouseMove(&viewport(), (from + to) / 2);
    ASSERT_TRUE(draw());
    QTest::mouseMove(&viewport(), to);
    ASSERT_TRUE(draw());
    QTest::mouseRelease(&viewport(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(draw());
  }
  int undoable() {
    int count = 0;
    while (project.mController.canUndo()) {
      project.mController.undo();
      ++count;
    }
    for (int i = 0; i < count; ++i) project.mController.redo();
    return count;
  }
  QString lastCommand() {
    framework::CommandPtr command = project.mController.getUndoCommand();
    return command ? command->name() : QString();
  }

  models::Playable* player = nullptr;
  StreamViewer* streams = nullptr;
};

// The pixels of the region whose every channel is near the half-way blend of the plain picture
// with grey 0.5, as a fraction.
double blendedFraction(const QImage& shaded, const QImage& plain, const QRect& region) {
  int good = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const QColor under = plain.pixelColor(x, y);
      const QColor over = shaded.pixelColor(x, y);
      const auto near = [](int shown, int picture) {
        return std::abs(shown - (picture + 127.5) / 2.0) <= 3.0;
      };
      if (near(over.red(), under.red()) && near(over.green(), under.green()) &&
          near(over.blue(), under.blue()))
        ++good;
    }
  }
  return static_cast<double>(good) / (region.width() * region.height());
}

double unchangedFraction(const QImage& shown, const QImage& plain, const QRect& region) {
  int same = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (marquelle::testing::isNearColour(shown.pixel(x, y), plain.pixelColor(x, y), 3)) ++same;
    }
  }
  return static_cast<double>(same) / (region.width() * region.height());
}

// Pixels brighter than any blend with grey can be (191): a handle's ring, smoothed on the screen.
int handlePixels(const QImage& grab, const QPoint& corner, const QRect& inside) {
  int count = 0;
  for (int y = corner.y() - 6; y <= corner.y() + 6; ++y) {
    for (int x = corner.x() - 6; x <= corner.x() + 6; ++x) {
      const QColor pixel = grab.pixelColor(x, y);
      if (inside.contains(x, y) && pixel.red() >= 205 && pixel.green() >= 205 &&
          pixel.blue() >= 205)
        ++count;
    }
  }
  return count;
}

bool outlineNear(const QImage& grab, const QPoint& at) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor pixel = grab.pixelColor(at + QPoint(dx, dy));
      if (pixel.blue() > pixel.red() + 60) return true;
    }
  }
  return false;
}

const QRect kStreamRect(240, 180, 160, 120);

TEST_F(StreamShapes, AControlFramesRectangleIsShadedOutlinedAndHandledOnlyThere) {
  EXPECT_EQ(core::geometry::Rectangle<int>(80, 60, 160, 120), rectangleAt(0));
  const QImage shaded = drawAndGrab("stream at frame 0");
  ASSERT_EQ(1u, streams->getEditors().size());
  EXPECT_TRUE(streams->isEditable());
  // The same frame without shapes, from the clip's node.
  viewer->newSelection(project.mAnalysable.get(), project.mStream.get());
  const QImage plain = drawAndGrab("clip at frame 0");
  EXPECT_TRUE(streams->getEditors().empty());
  EXPECT_LT(0.99, blendedFraction(shaded, plain, kStreamRect.adjusted(8, 8, -8, -8)));
  // Outside the rectangle the picture is untouched.
  EXPECT_TRUE(marquelle::testing::regionHasColour(shaded, QRect(0, 0, 150, 100), kRed,
                                                  marquelle::testing::kRenderedColour));
  EXPECT_LT(0.99, unchangedFraction(shaded, plain, QRect(170, 130, 60, 40)));
  for (const QPoint& edge : {QPoint(320, 180), QPoint(320, 299), QPoint(240, 240), QPoint(399, 240)})
    EXPECT_TRUE(outlineNear(shaded, edge)) << edge.x() << ", " << edge.y();
  for (const QPoint& corner :
       {QPoint(240, 180), QPoint(400, 180), QPoint(240, 300), QPoint(400, 300)})
    EXPECT_LE(8, handlePixels(shaded, corner, kStreamRect)) << corner.x() << ", " << corner.y();

  // Frame 5 lies between the control frames: the shape is shown, not editable.
  viewer->newSelection(project.mStream.get(), project.mAnalysable.get());
  player->seek(5, true, false);
  ASSERT_TRUE(standsAt(player, 5));
  const QImage between = drawAndGrab("stream at frame 5");
  EXPECT_FALSE(streams->isEditable());
  ASSERT_EQ(1u, streams->getEditors().size());
  EXPECT_FALSE(streams->getEditors()[0]->getShapeNode()->isAnyHandleShown());
  viewer->newSelection(project.mAnalysable.get(), project.mStream.get());
  const QImage plainBetween = drawAndGrab("clip at frame 5");
  EXPECT_GT(0.05, blendedFraction(between, plainBetween, kStreamRect.adjusted(8, 8, -8, -8)));
  EXPECT_TRUE(outlineNear(between, QPoint(320, 180)));
  // And drags there do nothing.
  viewer->newSelection(project.mStream.get(), project.mAnalysable.get());
  ASSERT_TRUE(draw());
  const int before = undoable();
  drag(QPoint(400, 300), QPoint(420, 310));
  EXPECT_EQ(before, undoable());
  EXPECT_EQ(core::geometry::Rectangle<int>(80, 60, 160, 120), rectangleAt(0));
}

TEST_F(StreamShapes, AHandleDragIsOneUndoableEditShapeClampedToTheFrame) {
  ASSERT_TRUE(draw());
  const int before = undoable();
  drag(QPoint(400, 300), QPoint(420, 310));
  EXPECT_EQ(before + 1, undoable());
  EXPECT_EQ("Edit Shape", lastCommand());
  EXPECT_EQ(core::geometry::Rectangle<int>(80, 60, 180, 130), rectangleAt(0));
  const QImage moved = drawAndGrab("dragged corner");
  EXPECT_TRUE(outlineNear(moved, QPoint(419, 240)));
  // Undone, the outline goes back.
  project.mController.undo();
  EXPECT_EQ(core::geometry::Rectangle<int>(80, 60, 160, 120), rectangleAt(0));
  const QImage undone = drawAndGrab("undone");
  EXPECT_TRUE(outlineNear(undone, QPoint(399, 240)));
  EXPECT_FALSE(outlineNear(undone, QPoint(419, 240)));
  // A drag past the frame's right edge stops at its last column's end.
  drag(QPoint(400, 300), QPoint(540, 300));
  const core::geometry::Rectangle<int> clamped = rectangleAt(0);
  EXPECT_EQ(320, clamped.mX + clamped.mWidth);
  EXPECT_EQ(180, clamped.mY + clamped.mHeight);
  drawAndGrab("clamped");
}

TEST_F(StreamShapes, APolygonsCommitMapsEveryVertexAndAnInsertedVertexGetsAHandle) {
  auto convert = marquelle::testing::clonePrototype<models::commands::ConvertRectangleToQuad>(
      *project.mStream);
  ASSERT_TRUE(convert);
  convert->setShapeIndex(0);
  ASSERT_TRUE(project.mController.checkCanExecute(convert));
  project.mController.execute(convert);
  ASSERT_TRUE(draw());
  ASSERT_TRUE(draw());
  ASSERT_EQ(1u, streams->getEditors().size());
  osggui::EditPolygon* shape = streams->getEditors()[0]->getShapeNode();
  ASSERT_EQ(4, shape->getNumVertices());
  auto* polygon = dynamic_cast<models::PolygonSubject*>(
      project.mStream->getControlFrame(0).getShape(0).get());
  ASSERT_NE(nullptr, polygon);
  const std::vector<core::geometry::Point2<int>> corners = polygon->getPolygon();
  // The corner at (240, 180) of the frame, view (400, 300), dragged by (20, 10).
  int dragged = -1;
  for (int i = 0; i < 4; ++i) {
    if (corners[i] == core::geometry::Point2<int>(240, 180)) dragged = i;
  }
  ASSERT_LE(0, dragged);
  drag(QPoint(400, 300), QPoint(420, 310));
  EXPECT_EQ("Edit Shape", lastCommand());
  std::vector<core::geometry::Point2<int>> expected = corners;
  expected[dragged] = core::geometry::Point2<int>(260, 190);
  EXPECT_EQ(expected, polygon->getPolygon());
  // Two neighbouring handles selected, Insert Vertex adds one between them and clears the
  // selection.
  osggui::SelectionController* selection = streams->getSelectionController();
  selection->select(shape->getVertexHandle(0));
  selection->toggle(shape->getVertexHandle(1));
  std::vector<int> selected;
  streams->getSelectedVertices(0, selected);
  EXPECT_EQ((std::vector<int>{0, 1}), selected);
  auto insert = marquelle::testing::clonePrototype<models::commands::AddVertexCmd>(*project.mStream);
  ASSERT_TRUE(insert);
  ASSERT_TRUE(project.mController.checkCanExecute(insert));
  project.mController.execute(insert);
  ASSERT_TRUE(draw());
  EXPECT_EQ(5, polygon->getVertexCount());
  EXPECT_EQ(5, streams->getEditors()[0]->getShapeNode()->getNumVertices());
  EXPECT_EQ(5, streams->getEditors()[0]->getShapeNode()->getNumHandles());
  selected.clear();
  streams->getSelectedVertices(0, selected);
  EXPECT_TRUE(selected.empty());
  drawAndGrab("inserted vertex");
  // A shape index outside the editors selects nothing.
  streams->getSelectedVertices(3, selected);
  EXPECT_TRUE(selected.empty());

  // A vertex the model loses during a drag makes the edit refused at the release: no command, no
  // error for the user, the drag ended, and the shape follows the model again.
  int errors = 0;
  QObject::connect(&project.mController, &framework::Controller::errorOccured,
                   [&](const framework::CommandPtr&, const QString&) { ++errors; });
  const framework::CommandPtr before = project.mController.getUndoCommand();
  const QPoint corner(420, 310);
  marquelle::testing::movePointerTo(viewport(), corner);
  ASSERT_TRUE(draw());
  QTest::mousePress(&viewport(), Qt::LeftButton, Qt::NoModifier, corner);
  ASSERT_TRUE(draw());
  QTest::mouseMove(&viewport(), corner + QPoint(10, 0));
  ASSERT_TRUE(draw());
  ASSERT_TRUE(streams->getEditors()[0]->isDragging());
  polygon->removeVertex(4);
  QTest::mouseRelease(&viewport(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(10, 0));
  ASSERT_TRUE(draw());
  EXPECT_EQ(0, errors);
  EXPECT_EQ(before, project.mController.getUndoCommand());
  EXPECT_FALSE(streams->getEditors()[0]->isDragging());
  EXPECT_EQ(4, streams->getEditors()[0]->getShapeNode()->getNumVertices());
}

TEST_F(StreamShapes, BetweenControlFramesOfTwoLayoutsNoShapesShowAndTheFrameIsStillDrawn) {
  // The last control frame holds a polygon, the first a rectangle.
  project.mStream->getControlFrame(1).replaceShapes({std::make_shared<models::PolygonSubject>(
      std::vector<core::geometry::Point2<int>>{{10, 10}, {100, 10}, {50, 90}})});
  player->seek(5, true, false);
  ASSERT_TRUE(standsAt(player, 5));
  const QImage between = drawAndGrab("two layouts, frame 5");
  EXPECT_TRUE(streams->getEditors().empty());
  EXPECT_EQ(6, indexIn(between, QRect(160, 120, kFrameWidth, kFrameHeight)));
  player->seek(0, true, false);
  ASSERT_TRUE(standsAt(player, 0));
  ASSERT_TRUE(draw());
  EXPECT_EQ(1u, streams->getEditors().size());
}

TEST_F(StreamShapes, TheMarginsAreAdjustedOnlyForAMovieNodeAndKeepTheirFarEdges) {
  QAction* adjust = streams->getAdjustMarginsAction();
  EXPECT_FALSE(adjust->isVisible());
  viewer->newSelection(project.mImported.get(), project.mStream.get());
  EXPECT_TRUE(adjust->isVisible());
  EXPECT_FALSE(adjust->isChecked());
  ASSERT_TRUE(draw());
  EXPECT_TRUE(streams->getEditors().empty());
  adjust->trigger();
  ASSERT_TRUE(adjust->isChecked());
  ASSERT_TRUE(draw());
  ASSERT_EQ(1u, streams->getEditors().size());
  EXPECT_TRUE(streams->isEditable());
  drawAndGrab("margins");
  // The top left corner dragged in by (20, 10): the right and bottom edges stay the frame's.
  drag(QPoint(160, 120), QPoint(180, 130));
  EXPECT_EQ("Edit Shape", lastCommand());
  const core::geometry::Rectangle<int> margins =
      project.mImported->getVideoClipModel()->getMargins();
  EXPECT_EQ(20, margins.mX);
  EXPECT_EQ(10, margins.mY);
  EXPECT_EQ(kFrameWidth, margins.mX + margins.mWidth);
  EXPECT_EQ(kFrameHeight, margins.mY + margins.mHeight);
  drawAndGrab("margins adjusted");
  // A stream hides and unchecks it; a clip without margins, as a virtual clip, never shows it.
  viewer->newSelection(project.mStream.get(), project.mImported.get());
  EXPECT_FALSE(adjust->isVisible());
  EXPECT_FALSE(adjust->isChecked());
  marquelle::testing::ScriptedClip noMargins(5, 64, 64);
  noMargins.setHasMargins(false);
  marquelle::testing::ClipNode node(&noMargins, "virtual");
  viewer->newSelection(&node, project.mStream.get());
  EXPECT_FALSE(adjust->isVisible());
}

TEST_F(StreamShapes, AStreamWithoutControlFramesShowsNothingAndTheViewOutlivesTheController) {
  auto bare = std::make_shared<models::StreamNode>();
  project.mInclusion->addChild(bare);
  viewer->newSelection(bare.get(), project.mStream.get());
  const QImage grab = drawAndGrab("stream without control frames");
  EXPECT_TRUE(streams->getEditors().empty());
  EXPECT_FALSE(streams->isEditable());
  EXPECT_EQ(1, indexIn(grab, QRect(160, 120, kFrameWidth, kFrameHeight)));
  // The main window clears the controller before its views go.
  framework::Controller::setInstance(nullptr);
  EXPECT_NO_THROW(viewer.reset());
  framework::Controller::setInstance(&project.mController);
}

TEST_F(FrameView, FramesOfRandomBytesShowNoPicture) {
  ASSERT_TRUE(show());
  viewer->setBackgroundColour(kRed);
  const std::filesystem::path damaged = dir.path() / "damaged";
  std::filesystem::create_directories(damaged);
  std::mt19937 random(7);
  for (int i = 1; i <= 3; ++i) {
    std::ofstream file(damaged / ("frame-000" + std::to_string(i) + ".png"), std::ios::binary);
    for (int b = 0; b < 5000; ++b) file.put(static_cast<char>(random() & 0xff));
  }
  std::shared_ptr<models::ImportedMovieNode> node;
  try {
    node = std::make_shared<models::ImportedMovieNode>(damaged.string());
  } catch (const std::exception&) {
    // Refused on opening: nothing to select.
    return;
  }
  viewer->newSelection(node.get(), nullptr);
  QTest::qWait(200);
  const QImage grab = drawAndGrab("random bytes");
  EXPECT_FALSE(viewer->hasImage());
  EXPECT_TRUE(marquelle::testing::regionHasColour(grab, QRect(0, 0, kViewWidth, kViewHeight), kRed,
                                                  marquelle::testing::kRenderedColour));
}

TEST_F(StreamShapes, TheContextMenuAddsTheStreamsActionsAfterPlay) {
  NamedActions actions;
  viewer->setActionLookup(actions.lookup());
  const QStringList atControlFrame = contextMenuOf(*viewer);
  ASSERT_LE(5, atControlFrame.size()) << atControlFrame.join(", ").toStdString();
  EXPECT_EQ((QStringList{"Set &Background Colour", "-", "Play", "-", "Convert Rectangle to Polygon"}),
            atControlFrame.mid(0, 5));
  EXPECT_TRUE(atControlFrame.contains("Insert Vertex"));
  EXPECT_TRUE(atControlFrame.contains("Remove Vertex"));
  EXPECT_FALSE(atControlFrame.contains("Create Control Frame"));
  player->seek(5, true, false);
  ASSERT_TRUE(standsAt(player, 5));
  EXPECT_TRUE(contextMenuOf(*viewer).contains("Create Control Frame"));
}

}  // namespace
}  // namespace marquelle::app::views
