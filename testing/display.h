#pragma once

// Helpers of the display tests (marquelle_add_test ... XVFB), which draw real frames on Xvfb with
// Mesa's software renderer: a bounded wait for a drawn frame, a grab of what the screen shows, a
// screenshot kept for the reader of a failure, pixel checks with named tolerances, and the growth
// of the resident set. GUI thread only.
//
//   ResidentGrowth growth;
//   ... draw ...
//   const QImage picture = grabFromScreen(*view->viewport());
//   saveScreenshot(picture, "element");
//   EXPECT_TRUE(regionHasColour(picture, QRect(100, 230, 300, 200), Qt::red, kRenderedColour));

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QPoint;
class QWidget;

namespace osgViewer {
class ViewerBase;
}

namespace marquelle::testing {

// The viewer's frame number, which every drawn frame advances.
unsigned int frameNumberOf(osgViewer::ViewerBase& viewer);

// Processes events until the viewer has drawn a frame after the given frame number; false when
// none came within the limit.
bool waitForFrameAfter(osgViewer::ViewerBase& viewer, unsigned int frameNumber,
                       double limitSeconds = 10.0);

// Asks the widget to repaint and waits for the viewer to draw the frame it paints, then for the
// window system to have shown it.
bool drawFrame(QWidget& widget, osgViewer::ViewerBase& viewer, double limitSeconds = 10.0);

// Moves the pointer over the widget to the point with no button held: the window system's pointer
// is put there, so that what the server later reports agrees, and the widget is sent the move at
// once. (QTest::mouseMove without a button only moves the window system's pointer, and the move
// that causes comes whenever the server sends it.) Qt drops the move unless the widget tracks the
// mouse, as the viewport of a QGLGraphicsView always does.
void movePointerTo(QWidget& widget, const QPoint& at);

// The widget's pixels as the screen shows them: a grab of its top-level window cropped to the
// widget (QWidget::grab of an OpenGL view gives the clear colour without the scene).
QImage grabFromScreen(const QWidget& widget);

// Saves the image as <build>/screenshots/<suite>.<test>/<label>.png for the running test and
// returns the path; an empty path when it could not be written.
std::string saveScreenshot(const QImage& image, const std::string& label);

// How far a rendered pixel may stray from the colour asked for, per channel (0 to 255), and the
// fraction of the pixels of a region that may stray further.
struct PixelTolerance {
  int perChannel;
  double failingFraction;
};

// A flat colour drawn by the scene graph or by Qt: exact up to rounding.
constexpr PixelTolerance kRenderedColour{2, 0.0};
// A flat colour whose edges may be smoothed: a few pixels of the region may differ.
constexpr PixelTolerance kSmoothedEdges{2, 0.01};

bool isNearColour(QRgb pixel, const QColor& colour, int perChannel);
// The number of pixels of the region within perChannel of the colour.
int countPixelsNear(const QImage& image, const QRect& region, const QColor& colour,
                    int perChannel);
// The first and last columns of the row whose pixels are not within perChannel of the
// background; (-1, -1) when every pixel is.
std::pair<int, int> columnsUnlike(const QImage& image, int row, const QColor& background,
                                  int perChannel);
// Every pixel of the region (up to the tolerance's fraction) has the colour.
::testing::AssertionResult regionHasColour(const QImage& image, const QRect& region,
                                           const QColor& colour, PixelTolerance tolerance);
// No pixel of the image outside the region has the colour (within the per-channel tolerance).
::testing::AssertionResult colourOnlyInside(const QImage& image, const QRect& region,
                                            const QColor& colour, PixelTolerance tolerance);

// Shows the window and makes it the active window, as a window manager would (Xvfb has none):
// waits for it to be exposed, then activates it; false when it is not active within the limit.
bool activate(QWidget& window, double limitSeconds = 10.0);

// What a modal box or dialog showed when a helper below answered it; seen stays false when none
// opened within the helper's limit.
struct ModalAnswer {
  bool seen = false;
  QString title;
  QString text;
  QString informativeText;
  QString detailedText;
};

// The helpers below queue their answers: the first one asked of a widget's kind takes the next
// modal widget of that kind that becomes the active modal widget (a timer polls for it, so that the code
// under test may run the dialog with exec). A helper whose widget does not come within its limit
// lapses, and the next one waits in its place. Call them before the code that opens the widgets.
// Once one was asked, a modal dialog that none takes within 30 seconds fails the test and is
// rejected, so that no test waits for ever.
//
// Clicks the standard button of the next QMessageBox (a details box included).
std::shared_ptr<ModalAnswer> answerNextBox(QMessageBox::StandardButton button,
                                           double limitSeconds = 60.0);
// Writes the text into the next QFileDialog's file name edit ("fileNameEdit") and clicks its accept
// button; a null text cancels the dialog instead. The answer's text is the dialog's caption.
std::shared_ptr<ModalAnswer> fillNextFileDialog(const QString& text, double limitSeconds = 60.0);
// Writes the text into the next QInputDialog and accepts it; a null text cancels it.
std::shared_ptr<ModalAnswer> fillNextInputDialog(const QString& text, double limitSeconds = 60.0);
// Waits until every queued answer was given or lapsed; false when one lapsed or the limit passed.
bool allAnswered(double limitSeconds = 60.0);

// Shows frames 0 to 49, the warm-up (the driver's pools, the scene graph's texture objects and
// the sanitizer's quarantine of freed blocks reach their sizes), then frames 50 to 349, and
// succeeds when every frame was drawn and the resident set grew by less than 8 MB over the 300;
// the growth is recorded as the test's "resident_growth_mb". showFrame(i) shows frame i and tells
// whether it was drawn.
::testing::AssertionResult residentSetStaysFlat(const std::function<bool(int)>& showFrame);

// The growth of the process's resident set since construction (or restart), in megabytes.
class ResidentGrowth {
 public:
  ResidentGrowth() { restart(); }
  void restart();
  long megabytes() const;

 private:
  long mStart = 0;
};

}  // namespace marquelle::testing
