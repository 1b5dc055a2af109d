// Display test: the frame view on Xvfb in a form like the main window's (a 640 x 480 graphics
// view), over an imported clip of 20 indexed frames of 320 x 240: the background colour kept in
// the settings, the picture centred the right way up and stepped, the user's pan kept while
// stepping, the animated zoom and its interruption, a clip of another frame size re-centring the
// view, the context menu, and the resident set while frames are sought round the clip.

#include "app/views/movieview/movie_viewer.h"

#include <cmath>
#include <cstdint>
#include <memory>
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

#include "app/models/commands/playback_commands.h"
#include "app/models/imported_movie_node.h"
#include "app/models/playable.h"
#include "app/models/video_clip_model.h"
#include "app/osggui/viewfinder_controller.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "testing/clip_project.h"
#include "testing/display.h"
#include "testing/indexed_clip_directory.h"
#include "testing/indexed_movies.h"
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
  bool standsAt(models::Playable* player, int row) {
    return marquelle::testing::waitUntil([&] {
      QApplication::processEvents();
      return player->getFrame() != nullptr && player->getCurrentIndex() == row;
    });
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

// The texts of the context menu the event opens (read from a zero-time timer, which closes it),
// separators as "-".
QStringList contextMenuOf(QWidget& widget) {
  QStringList seen{"no menu"};
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    seen.clear();
    for (QAction* action : menu->actions()) seen << (action->isSeparator() ? "-" : action->text());
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&widget, &event);
  QApplication::processEvents();
  return seen;
}

TEST_F(FrameView, TheContextMenuOffersTheBackgroundColourAndTheNodesPlayAction) {
  ASSERT_TRUE(show());
  EXPECT_EQ(QStringList{"Set &Background Colour"}, contextMenuOf(*viewer));
  select(project.mImported.get(), nullptr);
  // Without a lookup that knows Play only the separator follows.
  EXPECT_EQ((QStringList{"Set &Background Colour", "-"}), contextMenuOf(*viewer));
  QAction play("Play");
  viewer->setActionLookup([&](const framework::Command& command) -> QAction* {
    return dynamic_cast<const models::commands::PlayCmd*>(&command) ? &play : nullptr;
  });
  EXPECT_EQ((QStringList{"Set &Background Colour", "-", "Play"}).mid(0, 3),
            contextMenuOf(*viewer).mid(0, 3));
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

}  // namespace
}  // namespace marquelle::app::views
