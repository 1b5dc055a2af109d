#include "testing/display.h"

#include <cstdlib>
#include <filesystem>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <osg/FrameStamp>
#include <osgViewer/ViewerBase>

#include "core/memory/memory_status.h"
#include "testing/signal_log.h"

namespace marquelle::testing {

unsigned int frameNumberOf(osgViewer::ViewerBase& viewer) {
  const osg::FrameStamp* stamp = viewer.getViewerFrameStamp();
  return stamp ? stamp->getFrameNumber() : 0;
}

bool waitForFrameAfter(osgViewer::ViewerBase& viewer, unsigned int frameNumber,
                       double limitSeconds) {
  // A viewer starts at frame 0 and advances before it draws, its first frame included.
  return processEventsUntil([&] { return frameNumberOf(viewer) > frameNumber; }, limitSeconds);
}

bool drawFrame(QWidget& widget, osgViewer::ViewerBase& viewer, double limitSeconds) {
  const unsigned int before = frameNumberOf(viewer);
  widget.update();
  const bool drawn = waitForFrameAfter(viewer, before, limitSeconds);
  // The frame is drawn into the widget's framebuffer; composing and showing it follow in the
  // same paint, and the window system receives them before the next request on the connection.
  QCoreApplication::processEvents();
  return drawn;
}

void movePointerTo(QWidget& widget, const QPoint& at) {
  QCursor::setPos(widget.mapToGlobal(at));
  QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
}

QImage grabFromScreen(const QWidget& widget) {
  const QWidget* window = widget.window();
  QScreen* screen = window->screen();
  if (!screen) return {};
  // Only the top-level window is native: winId() of the widget itself would make it native too.
  const QPoint at = widget.mapTo(window, QPoint(0, 0));
  const QPixmap pixmap =
      screen->grabWindow(window->winId(), at.x(), at.y(), widget.width(), widget.height());
  return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

std::string saveScreenshot(const QImage& image, const std::string& label) {
  const char* root = std::getenv("MARQUELLE_SCREENSHOT_DIR");
  std::filesystem::path folder = root && *root ? root : "screenshots";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test) folder /= std::string(test->test_suite_name()) + "." + test->name();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / (label + ".png");
  if (error || !image.save(QString::fromStdString(file.string()), "PNG")) return {};
  return file.string();
}

bool isNearColour(QRgb pixel, const QColor& colour, int perChannel) {
  return std::abs(qRed(pixel) - colour.red()) <= perChannel &&
         std::abs(qGreen(pixel) - colour.green()) <= perChannel &&
         std::abs(qBlue(pixel) - colour.blue()) <= perChannel;
}

int countPixelsNear(const QImage& image, const QRect& region, const QColor& colour,
                    int perChannel) {
  const QRect inside = region.intersected(image.rect());
  int count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (isNearColour(image.pixel(x, y), colour, perChannel)) ++count;
    }
  }
  return count;
}

std::pair<int, int> columnsUnlike(const QImage& image, int row, const QColor& background,
                                  int perChannel) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    if (isNearColour(image.pixel(x, row), background, perChannel)) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

namespace {

std::string describe(const QColor& colour) {
  return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
         std::to_string(colour.blue()) + ")";
}

std::string describe(const QRect& r) {
  return "columns " + std::to_string(r.left()) + "-" + std::to_string(r.right()) + ", rows " +
         std::to_string(r.top()) + "-" + std::to_string(r.bottom());
}

}  // namespace

::testing::AssertionResult regionHasColour(const QImage& image, const QRect& region,
                                           const QColor& colour, PixelTolerance tolerance) {
  if (!image.rect().contains(region)) {
    return ::testing::AssertionFailure() << describe(region) << " is not inside the "
                                         << image.width() << " x " << image.height() << " image";
  }
  const long total = static_cast<long>(region.width()) * region.height();
  const long matching = countPixelsNear(image, region, colour, tolerance.perChannel);
  const long failing = total - matching;
  if (failing <= tolerance.failingFraction * total) return ::testing::AssertionSuccess();
  // Name the first stray pixel, so that the failure shows what was drawn instead.
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (isNearColour(pixel, colour, tolerance.perChannel)) continue;
      return ::testing::AssertionFailure()
             << failing << " of " << total << " pixels in " << describe(region) << " are not "
             << describe(colour) << "; the first, at (" << x << ", " << y << "), is "
             << describe(QColor(pixel));
    }
  }
  return ::testing::AssertionFailure();
}

::testing::AssertionResult colourOnlyInside(const QImage& image, const QRect& region,
                                            const QColor& colour, PixelTolerance tolerance) {
  const long total = static_cast<long>(image.width()) * image.height();
  const long outside = countPixelsNear(image, image.rect(), colour, tolerance.perChannel) -
                       countPixelsNear(image, region, colour, tolerance.perChannel);
  const long allowed = static_cast<long>(tolerance.failingFraction * total);
  if (outside <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << outside << " pixels of " << describe(colour)
                                       << " lie outside " << describe(region);
}

::testing::AssertionResult residentSetStaysFlat(const std::function<bool(int)>& showFrame) {
  constexpr int kWarmUpFrames = 50;
  constexpr int kMeasuredFrames = 300;
  constexpr long kLimitMegabytes = 8;
  for (int i = 0; i < kWarmUpFrames; ++i) {
    if (!showFrame(i)) return ::testing::AssertionFailure() << "frame " << i << " was not drawn";
  }
  ResidentGrowth growth;
  for (int i = kWarmUpFrames; i < kWarmUpFrames + kMeasuredFrames; ++i) {
    if (!showFrame(i)) return ::testing::AssertionFailure() << "frame " << i << " was not drawn";
  }
  const long grown = growth.megabytes();
  ::testing::Test::RecordProperty("resident_growth_mb", static_cast<int>(grown));
  if (grown >= kLimitMegabytes) {
    return ::testing::AssertionFailure() << "the resident set grew by " << grown << " MB over "
                                         << kMeasuredFrames << " frames";
  }
  return ::testing::AssertionSuccess();
}

void ResidentGrowth::restart() { mStart = core::memory::getProcessMemoryUsage(); }

long ResidentGrowth::megabytes() const {
  return static_cast<long>(core::memory::getProcessMemoryUsage()) - mStart;
}

}  // namespace marquelle::testing
