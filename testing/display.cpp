/*
 * Lets a test draw frames, act on widgets, answer dialogs and judge pixels on the one thread that
 * also processes the events. Waits go through processEventsUntil with a limit, so paints and timer
 * ticks happen while the test waits. An answer to a modal widget is a closure queued in sPending;
 * a polling timer offers it the active modal widget, even while the code under test sits in exec,
 * and the closure fills a record shared with the caller. Queue and flags are file-wide, so they
 * outlast a test unless allAnswered resets them. The pixel checks rest on isNearColour.
 */
#include "testing/display.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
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

// The comparison is strict: given 7, the wait ends at frame 8 or later, never at 7 itself.
bool waitForFrameAfter(osgViewer::ViewerBase& viewer, unsigned int frameNumber,
                       double limitSeconds) {
  // A viewer starts at frame 0 and advances before it draws, its first frame included.
  return processEventsUntil([&] { return frameNumberOf(viewer) > frameNumber; }, limitSeconds);
}

bool drawFrame(QWidget& widget, osgViewer::ViewerBase& viewer, double limitSeconds) {
  // Read before the repaint is asked for, so that the frame it brings has a higher number.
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

// The limit holds for each of the two waits, so 10 seconds may become about 20 in all. Activation
// takes effect through later events, hence the second wait.
bool activate(QWidget& window, double limitSeconds) {
  window.show();
  if (!processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                          limitSeconds))
    return false;
  window.raise();
  window.activateWindow();
  return processEventsUntil([&] { return QApplication::activeWindow() == &window; },
                            limitSeconds);
}

namespace {

// The queued answers to modal widgets and the one timer that polls for them.
struct PendingAnswer {
  // True when the widget is of the answer's kind; then answers it.
  std::function<bool(QWidget&)> answer;
  std::shared_ptr<ModalAnswer> record;
  // Counted from the request, so time spent behind other answers uses up the limit too.
  std::chrono::steady_clock::time_point deadline;
};

std::deque<PendingAnswer> sPending;
// Set when an answer expires unused; stays set until allAnswered reads it.
bool sLapsed = false;
// A QPointer turns null when its widget is destroyed, so a later dialog at the same address is not
// taken for this one.
QPointer<QWidget> sLastAnswered;
// A modal widget that no answer takes is closed after a while, so that a test whose code opens
// one it did not expect fails instead of waiting for ever.
QPointer<QWidget> sUnanswered;
std::chrono::steady_clock::time_point sUnansweredSince;
constexpr std::chrono::seconds kUnansweredLimit{30};

void pollModalWidgets() {
  const auto now = std::chrono::steady_clock::now();
  // Expiry comes before the look at the active widget, so answers lapse even when no dialog opens.
  for (auto pending = sPending.begin(); pending != sPending.end();) {
    if (now > pending->deadline) {
      pending = sPending.erase(pending);
      sLapsed = true;
    } else {
      ++pending;
    }
  }
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  // A widget answered a moment ago may still be the modal widget while it closes.
  if (modal == sLastAnswered) return;
  // Later ticks that find the same widget keep its start time; a different one starts the 30
  // seconds anew.
  if (modal != sUnanswered) {
    sUnanswered = modal;
    sUnansweredSince = now;
  }
  for (std::size_t i = 0; i < sPending.size(); ++i) {
    // The answer leaves the queue before it runs: a click may open the next widget at once.
    const PendingAnswer taken = sPending[i];
    sPending.erase(sPending.begin() + static_cast<std::ptrdiff_t>(i));
    if (taken.answer(*modal)) {
      sLastAnswered = modal;
      return;
    }
    // Not its kind, so it returns to its old place. With a file answer queued before a box answer
    // and a message box open, index 0 declines and is put back, then index 1 takes the box.
    sPending.insert(sPending.begin() + static_cast<std::ptrdiff_t>(i), taken);
  }
  if (now - sUnansweredSince > kUnansweredLimit) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ADD_FAILURE() << "a modal " << modal->metaObject()->className() << " titled \""
                    << modal->windowTitle().toStdString() << "\" had no answer: closed"
                    << (box ? " (" + (box->text() + " " + box->informativeText() + " " +
                                      box->detailedText()).toStdString() + ")"
                            : std::string());
      dialog->reject();
      // Keeps the next ticks from reporting the same dialog again while it closes.
      sLastAnswered = modal;
    }
  }
}

// The timer is made on the first call, so unanswered dialogs are closed only once an answer was
// queued. It needs the QApplication, which becomes its parent.
void enqueue(const PendingAnswer& pending) {
  // The timer keeps polling once started, for the widgets that no answer takes.
  static QTimer* timer = [] {
    auto* poller = new QTimer(qApp);
    poller->setInterval(20);
    QObject::connect(poller, &QTimer::timeout, &pollModalWidgets);
    poller->start();
    return poller;
  }();
  (void)timer;
  sPending.push_back(pending);
}

PendingAnswer makePending(double limitSeconds, std::function<bool(QWidget&, ModalAnswer&)> answer) {
  auto record = std::make_shared<ModalAnswer>();
  PendingAnswer pending;
  pending.record = record;
  pending.deadline = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(limitSeconds));
  // Capturing the shared pointer by value keeps the record alive for as long as the answer is
  // queued.
  pending.answer = [record, answer](QWidget& widget) { return answer(widget, *record); };
  return pending;
}

}  // namespace

std::shared_ptr<ModalAnswer> answerNextBox(QMessageBox::StandardButton button,
                                           double limitSeconds) {
  PendingAnswer pending = makePending(limitSeconds, [button](QWidget& widget, ModalAnswer& record) {
    auto* box = qobject_cast<QMessageBox*>(&widget);
    if (!box) return false;
    // Everything is read before the click, which may close the box and let its owner destroy it.
    record.seen = true;
    record.title = box->windowTitle();
    record.text = box->text();
    record.informativeText = box->informativeText();
    record.detailedText = box->detailedText();
    // button() gives null when the box lacks that button; rejecting the box lets a waiting exec
    // return, and seen is true either way.
    if (QAbstractButton* chosen = box->button(button)) {
      chosen->click();
    } else {
      box->reject();
    }
    return true;
  });
  enqueue(pending);
  return pending.record;
}

std::shared_ptr<ModalAnswer> fillNextFileDialog(const QString& text, double limitSeconds) {
  PendingAnswer pending = makePending(limitSeconds, [text](QWidget& widget, ModalAnswer& record) {
    auto* dialog = qobject_cast<QFileDialog*>(&widget);
    if (!dialog) return false;
    record.seen = true;
    record.title = dialog->windowTitle();
    // Null and empty differ: QString() cancels, while QString("") is written into the edit as an
    // empty name.
    if (text.isNull()) {
      dialog->reject();
      return true;
    }
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(text);
    QAbstractButton* accept = nullptr;
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
      for (QAbstractButton* candidate : buttons->buttons())
        if (buttons->buttonRole(candidate) == QDialogButtonBox::AcceptRole) accept = candidate;
    if (accept && accept->isEnabled()) {
      accept->click();
    } else {
      // QFileDialog declares accept() protected; through the base class it is public, and the
      // virtual call still runs the file dialog's own.
      static_cast<QDialog*>(dialog)->accept();
    }
    return true;
  });
  enqueue(pending);
  return pending.record;
}

std::shared_ptr<ModalAnswer> fillNextInputDialog(const QString& text, double limitSeconds) {
  PendingAnswer pending = makePending(limitSeconds, [text](QWidget& widget, ModalAnswer& record) {
    auto* dialog = qobject_cast<QInputDialog*>(&widget);
    if (!dialog) return false;
    record.seen = true;
    record.title = dialog->windowTitle();
    // Taken before setTextValue, so the record holds the text the dialog proposed.
    record.text = dialog->textValue();
    if (text.isNull()) {
      dialog->reject();
    } else {
      dialog->setTextValue(text);
      dialog->accept();
    }
    return true;
  });
  enqueue(pending);
  return pending.record;
}

// An expired answer also leaves the queue, so an empty queue is not enough: with one answer given
// and one lapsed, done and lapsed are both true and the result is false. Queue and flag are reset
// for the next test.
bool allAnswered(double limitSeconds) {
  const bool done = processEventsUntil([] { return sPending.empty(); }, limitSeconds);
  const bool lapsed = sLapsed;
  sLapsed = false;
  sPending.clear();
  return done && !lapsed;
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
  // The name of a parameterised test holds slashes, which make nested folders here.
  if (test) folder /= std::string(test->test_suite_name()) + "." + test->name();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / (label + ".png");
  if (error || !image.save(QString::fromStdString(file.string()), "PNG")) return {};
  return file.string();
}

// Each channel must pass by itself: with perChannel 2 and a red of 255, 253 is near and 252 is
// not, however well green and blue agree. Alpha is ignored.
bool isNearColour(QRgb pixel, const QColor& colour, int perChannel) {
  return std::abs(qRed(pixel) - colour.red()) <= perChannel &&
         std::abs(qGreen(pixel) - colour.green()) <= perChannel &&
         std::abs(qBlue(pixel) - colour.blue()) <= perChannel;
}

int countPixelsNear(const QImage& image, const QRect& region, const QColor& colour,
                    int perChannel) {
  // Clipping keeps pixel() within the image; a region wholly outside counts 0. right() and
  // bottom() are the last column and row, hence the <= in the loops.
  const QRect inside = region.intersected(image.rect());
  int count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (isNearColour(image.pixel(x, y), colour, perChannel)) ++count;
    }
  }
  return count;
}

// Gaps are not reported: with columns 20-25 and 40-45 drawn, the result is {20, 45}. The row must
// lie in the image.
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
  // countPixelsNear clips silently, so a region past the edge would have its missing pixels
  // counted as failing; this names the real cause.
  if (!image.rect().contains(region)) {
    return ::testing::AssertionFailure() << describe(region) << " is not inside the "
                                         << image.width() << " x " << image.height() << " image";
  }
  const long total = static_cast<long>(region.width()) * region.height();
  const long matching = countPixelsNear(image, region, colour, tolerance.perChannel);
  const long failing = total - matching;
  // The allowance is a fraction of the region: 0.01 of 300 x 200 pixels lets 600 stray, and 0.0
  // lets none.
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
  // A fraction of the whole image, not of the part outside, rounded down: 0.01 of 30 x 25 pixels
  // allows 7.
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
  // The baseline is taken here, after the warm-up, so that memory claimed by the first 50 frames
  // is left out.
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
  // The cast makes the subtraction signed, so a resident set that shrank gives a negative growth.
  return static_cast<long>(core::memory::getProcessMemoryUsage()) - mStart;
}

}  // namespace marquelle::testing
