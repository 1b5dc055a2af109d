// Display test: the image widget on Xvfb: a frame of the moving-disc clip centred, dragged and
// zoomed about the pointer, an image centred on one of its pixels, its alpha channel switched,
// and a new picture every frame keeping the resident set flat.

#include "app/common/imagewidget/image_widget.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLWidget>
#include <QTest>
#include <QWheelEvent>
#include <osg/Image>

#include "app/qosgutil/qimage_conversion.h"
#include "app/qosgutil/qosg_scene.h"
#include "testing/display.h"
#include "testing/moving_disc.h"
#include "testing/signal_log.h"

namespace marquelle::app::common {
namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
const QColor kMagenta(255, 0, 255);
// A pixel counts as the disc's when each channel is nearer magenta than the background's: at its
// edge, where the filter blends the two, that is the pixels more than half covered.
constexpr int kDiscTolerance = 110;

osg::ref_ptr<osg::Image> toImage(const QImage& picture) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  qosgutil::setImageFromQImage(picture, image.get());
  return image;
}

// Frame k of 5 of the moving-disc clip, 320 x 240, and where its disc's centre lies (pixels from
// the top left).
QImage discFrame(int k, QPointF& centre) {
  const core::geometry::Point2<double> at = testing::discCentre(k, 5, kFrameWidth, kFrameHeight);
  centre = QPointF(at.mX, at.mY);
  QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
  frame.fill(QColor(30, 60, 90));
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      if (testing::inDisc(at, x, y)) frame.setPixelColor(x, y, kMagenta);
    }
  }
  return frame;
}

// The mean position of the pixels near the colour, and how many there are.
QPointF centroidOf(const QImage& image, const QColor& colour, int tolerance, int& count) {
  double sx = 0, sy = 0;
  count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!testing::isNearColour(image.pixel(x, y), colour, tolerance)) continue;
      sx += x;
      sy += y;
      ++count;
    }
  }
  return count ? QPointF(sx / count, sy / count) : QPointF(-1, -1);
}

::testing::AssertionResult discAt(const QImage& grab, QPointF expected) {
  int count = 0;
  const QPointF found = centroidOf(grab, kMagenta, kDiscTolerance, count);
  if (count == 0) return ::testing::AssertionFailure() << "no disc on the screen";
  if (std::abs(found.x() - expected.x()) > 1 || std::abs(found.y() - expected.y()) > 1) {
    return ::testing::AssertionFailure() << "the disc's centre is at (" << found.x() << ", "
                                         << found.y() << "), not (" << expected.x() << ", "
                                         << expected.y() << ")";
  }
  return ::testing::AssertionSuccess();
}

// A shown 640 x 480 widget without a frame, so that its viewport is the whole widget.
class ShownWidget : public ::testing::Test {
 protected:
  ShownWidget() : widget(std::make_unique<ImageWidget>()) {
    widget->setFrameShape(QFrame::NoFrame);
    widget->resize(kViewWidth, kViewHeight);
    widget->show();
    widget->activateWindow();
    scene = dynamic_cast<qosgutil::QOSGScene*>(widget->scene());
    shown = scene && QTest::qWaitForWindowExposed(widget.get()) &&
            testing::waitForFrameAfter(*scene, 0);
  }

  QWidget& viewport() { return *widget->viewport(); }
  QImage drawAndGrab() {
    if (!testing::drawFrame(viewport(), *scene)) return {};
    return testing::grabFromScreen(viewport());
  }

  std::unique_ptr<ImageWidget> widget;
  qosgutil::QOSGScene* scene = nullptr;
  bool shown = false;
};

TEST_F(ShownWidget, CentresTheFirstPictureAndPansItUnderADrag) {
  ASSERT_TRUE(shown);
  // Neither null nor an empty image is a picture: nothing shows, and the view waits to centre.
  widget->setImage(nullptr);
  osg::ref_ptr<osg::Image> empty = new osg::Image;
  widget->setImage(empty.get());
  const QImage nothing = drawAndGrab();
  testing::saveScreenshot(nothing, "no picture");
  EXPECT_TRUE(testing::regionHasColour(nothing, QRect(0, 0, kViewWidth, kViewHeight), Qt::black,
                                       testing::kRenderedColour));

  QPointF centre;
  osg::ref_ptr<osg::Image> frame = toImage(discFrame(1, centre));
  widget->setImage(frame.get());
  const QImage centred = drawAndGrab();
  testing::saveScreenshot(centred, "centred");
  const QPointF onScreen(160 + centre.x(), 120 + centre.y());
  EXPECT_TRUE(discAt(centred, onScreen));
  // The frame's corner pixels lie at the quarter points of the view.
  EXPECT_TRUE(testing::regionHasColour(centred, QRect(161, 121, 20, 20), QColor(30, 60, 90),
                                       testing::kRenderedColour));
  EXPECT_TRUE(testing::regionHasColour(centred, QRect(0, 0, 150, 110), Qt::black,
                                       testing::kRenderedColour));

  // Dragged 40 pixels to the right, the picture follows the pointer.
  const QPoint from = onScreen.toPoint();
  QTest::mousePress(&viewport(), Qt::LeftButton, Qt::NoModifier, from);
  ASSERT_TRUE(testing::drawFrame(viewport(), *scene));
  QTest::mouseMove(&viewport(), from + QPoint(20, 0));
  ASSERT_TRUE(testing::drawFrame(viewport(), *scene));
  QTest::mouseMove(&viewport(), from + QPoint(40, 0));
  ASSERT_TRUE(testing::drawFrame(viewport(), *scene));
  QTest::mouseRelease(&viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
  const QImage dragged = drawAndGrab();
  testing::saveScreenshot(dragged, "dragged");
  EXPECT_TRUE(discAt(dragged, onScreen + QPointF(40, 0)));

  // A second picture keeps the pan.
  QPointF next;
  osg::ref_ptr<osg::Image> later = toImage(discFrame(3, next));
  widget->setImage(later.get());
  EXPECT_TRUE(discAt(drawAndGrab(), QPointF(200 + next.x(), 120 + next.y())));
}

TEST_F(ShownWidget, AWheelStepZoomsAboutThePointerOnTheDisc) {
  ASSERT_TRUE(shown);
  QPointF centre;
  osg::ref_ptr<osg::Image> frame = toImage(discFrame(4, centre));
  widget->setImage(frame.get());
  const QImage before = drawAndGrab();
  int discBefore = 0;
  centroidOf(before, kMagenta, kDiscTolerance, discBefore);
  // The pointer on the disc, off its centre.
  const QPoint pointer = QPointF(160 + centre.x() + 8, 120 + centre.y() - 5).toPoint();
  testing::movePointerTo(viewport(), pointer);
  ASSERT_TRUE(testing::drawFrame(viewport(), *scene));
  QWheelEvent wheel(pointer, viewport().mapToGlobal(pointer), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&viewport(), &wheel);
  const QImage zoomed = drawAndGrab();
  testing::saveScreenshot(zoomed, "zoomed");
  // The disc grew by 1.05 about the pointer: its centre moved away from the pointer by 5 %.
  int discAfter = 0;
  centroidOf(zoomed, kMagenta, kDiscTolerance, discAfter);
  EXPECT_NEAR(1.05 * 1.05, static_cast<double>(discAfter) / discBefore, 0.03);
  const QPointF discCentre(160 + centre.x(), 120 + centre.y());
  EXPECT_TRUE(discAt(zoomed, pointer + 1.05 * (discCentre - pointer)));
  EXPECT_TRUE(testing::isNearColour(zoomed.pixel(pointer), kMagenta, kDiscTolerance));
}

TEST_F(ShownWidget, CentresOnAPixelCountedFromTheTopOnlyOnceThereIsAnImage) {
  ASSERT_TRUE(shown);
  // Before any image, nothing to centre on: the first image is still centred as usual.
  widget->centerOn(10, 30);
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 120));
  for (int y = 29; y <= 31; ++y) {
    for (int x = 9; x <= 11; ++x) picture.setPixelColor(x, y, Qt::red);
  }
  osg::ref_ptr<osg::Image> image = toImage(picture);
  widget->setImage(image.get());
  const QImage home = drawAndGrab();
  int count = 0;
  // Pixel (10, 30) of a 200 x 100 image centred in the view: (320 - 100 + 10, 240 - 50 + 30).
  QPointF marker = centroidOf(home, Qt::red, 40, count);
  EXPECT_EQ(9, count);
  EXPECT_NEAR(230, marker.x(), 1);
  EXPECT_NEAR(220, marker.y(), 1);

  // Centred on (10, 30): scene point (10, 70) in the middle of the view.
  widget->centerOn(10, 30);
  const QImage centred = drawAndGrab();
  testing::saveScreenshot(centred, "centred on (10, 30)");
  marker = centroidOf(centred, Qt::red, 40, count);
  EXPECT_EQ(9, count);
  EXPECT_NEAR(320, marker.x(), 1);
  EXPECT_NEAR(240, marker.y(), 1);
}

TEST_F(ShownWidget, TheAlphaSwitchShowsTransparencyOrTheColoursBehindIt) {
  ASSERT_TRUE(shown);
  // A 200 x 200 image whose top left quarter is green of alpha 0, the rest opaque blue.
  QImage picture(200, 200, QImage::Format_ARGB32);
  picture.fill(QColor(0, 0, 255, 255));
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) picture.setPixelColor(x, y, QColor(0, 255, 0, 0));
  }
  osg::ref_ptr<osg::Image> image = toImage(picture);
  widget->setImage(image.get());
  EXPECT_TRUE(widget->isShowingAlpha());
  // On the screen the image spans 220-420 x 140-340; quarters less a margin for the filter.
  const QRect transparent(230, 150, 80, 80);
  const QRect opaque(330, 250, 80, 80);
  const struct {
    bool alpha;
    QColor expected;
  } steps[] = {{true, Qt::black}, {false, QColor(0, 255, 0)}, {true, Qt::black}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.alpha ? "alpha shown" : "alpha ignored");
    widget->showAlpha(step.alpha);
    EXPECT_EQ(step.alpha, widget->isShowingAlpha());
    const QImage grab = drawAndGrab();
    testing::saveScreenshot(grab, step.alpha ? "alpha shown" : "alpha ignored");
    EXPECT_TRUE(testing::regionHasColour(grab, transparent, step.expected, testing::kRenderedColour));
    EXPECT_TRUE(testing::regionHasColour(grab, opaque, Qt::blue, testing::kRenderedColour));
  }
}

TEST_F(ShownWidget, EachPictureIsDrawnOnceAtTheNextPassOfTheEventLoopWithoutMultisampling) {
  ASSERT_TRUE(shown);
  // Only a picture to show: no samples, where views that draw lines and outlines have four.
  EXPECT_LE(static_cast<QOpenGLWidget&>(viewport()).format().samples(), 0);
  qosgutil::QGLGraphicsView lines;
  EXPECT_EQ(4, static_cast<QOpenGLWidget*>(lines.viewport())->format().samples());

  std::vector<osg::ref_ptr<osg::Image>> pictures;
  for (int k = 0; k < 4; ++k) {
    QPointF centre;
    pictures.push_back(toImage(discFrame(k, centre)));
  }
  ASSERT_TRUE(testing::processEventsUntil([&] { return !scene->isRedrawTimerActive(); }));
  // A player's frames, one at a time: each is drawn once, without the delay of the redraw
  // timer that gathers bursts of requests.
  for (const osg::ref_ptr<osg::Image>& picture : pictures) {
    const unsigned int before = testing::frameNumberOf(*scene);
    widget->setImage(picture.get());
    EXPECT_FALSE(scene->isRedrawTimerActive());
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return testing::frameNumberOf(*scene) != before; }));
    QTest::qWait(50);
    EXPECT_EQ(before + 1, testing::frameNumberOf(*scene));
  }
  // Pictures set faster than the event loop passes: one frame, of the last.
  const unsigned int before = testing::frameNumberOf(*scene);
  for (int i = 0; i < 10; ++i) widget->setImage(pictures[i % 4].get());
  ASSERT_TRUE(
      testing::processEventsUntil([&] { return testing::frameNumberOf(*scene) != before; }));
  QTest::qWait(50);
  EXPECT_EQ(before + 1, testing::frameNumberOf(*scene));
  QPointF centre;
  discFrame(1, centre);
  const QImage grab = testing::grabFromScreen(viewport());
  testing::saveScreenshot(grab, "last of a burst");
  EXPECT_TRUE(discAt(grab, QPointF(160 + centre.x(), 120 + centre.y())));
}

TEST_F(ShownWidget, ANewPictureEveryFrameKeepsTheResidentSetFlat) {
  ASSERT_TRUE(shown);
  // Keeping each picture would grow the resident set by 300 x 230 kB = 69 MB.
  EXPECT_TRUE(testing::residentSetStaysFlat([&](int i) {
    osg::ref_ptr<osg::Image> frame = new osg::Image;
    frame->allocateImage(kFrameWidth, kFrameHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
    std::fill(frame->data(), frame->data() + frame->getTotalSizeInBytes(),
              static_cast<unsigned char>(i % 200));
    widget->setImage(frame.get());
    return testing::drawFrame(viewport(), *scene);
  }));
  // The last picture is the one shown (grey 149 of frame 349).
  const QImage grab = testing::grabFromScreen(viewport());
  EXPECT_TRUE(testing::regionHasColour(grab, QRect(170, 130, 300, 220), QColor(149, 149, 149),
                                       testing::kRenderedColour));
}

TEST(ImageWidgetAtZoomOne, AOnePixelCheckerboardKeepsFullContrastForEveryParityOfImageAndView) {
  const struct {
    QSize image;
    QSize view;
  } cases[] = {{QSize(64, 48), QSize(640, 480)},
               {QSize(65, 49), QSize(640, 480)},
               {QSize(64, 48), QSize(641, 481)},
               {QSize(65, 49), QSize(641, 481)}};
  for (const auto& sizes : cases) {
    const std::string label = "image " + std::to_string(sizes.image.width()) + " x " +
                              std::to_string(sizes.image.height()) + " in view " +
                              std::to_string(sizes.view.width()) + " x " +
                              std::to_string(sizes.view.height());
    SCOPED_TRACE(label);
    ImageWidget widget;
    widget.setFrameShape(QFrame::NoFrame);
    widget.resize(sizes.view);
    widget.show();
    auto* scene = dynamic_cast<qosgutil::QOSGScene*>(widget.scene());
    ASSERT_TRUE(scene && QTest::qWaitForWindowExposed(&widget) &&
                testing::waitForFrameAfter(*scene, 0));
    QImage board(sizes.image, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
      for (int x = 0; x < board.width(); ++x) {
        board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      }
    }
    osg::ref_ptr<osg::Image> image = toImage(board);
    widget.setImage(image.get());
    ASSERT_TRUE(testing::drawFrame(*widget.viewport(), *scene));
    const QImage grab = testing::grabFromScreen(*widget.viewport());
    testing::saveScreenshot(grab, label);
    // The middle of the picture, clear of its edges: every pixel black or white, and each unlike
    // its right and lower neighbours.
    const QRect middle(sizes.view.width() / 2 - 20, sizes.view.height() / 2 - 15, 40, 30);
    int flat = 0;
    int alike = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
      for (int x = middle.left(); x <= middle.right(); ++x) {
        const QRgb pixel = grab.pixel(x, y);
        if (!testing::isNearColour(pixel, Qt::black, 2) &&
            !testing::isNearColour(pixel, Qt::white, 2)) {
          ++flat;
        }
        if (qGreen(pixel) / 128 == qGreen(grab.pixel(x + 1, y)) / 128 ||
            qGreen(pixel) / 128 == qGreen(grab.pixel(x, y + 1)) / 128) {
          ++alike;
        }
      }
    }
    EXPECT_EQ(0, flat) << "pixels between black and white";
    EXPECT_EQ(0, alike) << "pixels like a neighbour";
  }
}

}  // namespace
}  // namespace marquelle::app::common
