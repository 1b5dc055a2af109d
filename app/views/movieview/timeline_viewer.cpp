/*
 * Couples a slider and a time edit to the selected clip's player in both directions. From the
 * player, updateView() and handleFrameChange() write the current frame into the widgets; from the
 * user, the widgets' signals reach slots that seek the player. Setting a widget from code emits
 * the same signals as a user's change, so mUpdating is raised around those writes and the seeking
 * slots return while it is set. The children must exist before the first setVisible(), which
 * connects them.
 */
#include "app/views/movieview/timeline_viewer.h"

#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include <QCoreApplication>
#include <QSlider>
#include <QTimeEdit>

#include "app/framework/command.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/playable.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"

namespace marquelle::app::views {
namespace {

// Sets the flag for the lifetime of the scope.
class Updating {
 public:
  // Restores the earlier value at the end instead of clearing the flag, so an inner scope does not
  // end an outer one.
  explicit Updating(bool& flag) : mFlag(flag), mWas(flag) { mFlag = true; }
  ~Updating() { mFlag = mWas; }
  Updating(const Updating&) = delete;
  Updating& operator=(const Updating&) = delete;

 private:
  bool& mFlag;
  bool mWas;
};

}  // namespace

// The negated comparison also sends NaN to midnight, and a full day or more goes there too because
// QTime has no hour 24. 7384.25 gives 2 hours, a rest of 184 seconds, so 3 minutes and 4 seconds,
// and 250 milliseconds.
QTime toTime(double seconds) {
  if (!(seconds >= 0.0) || seconds >= 86400.0) return QTime(0, 0);
  const int whole = static_cast<int>(seconds);
  const int milliseconds = static_cast<int>((seconds - whole) * 1000.0);
  return QTime(whole / 3600, (whole % 3600) / 60, (whole % 3600) % 60, milliseconds);
}

// Dividing by 1000.0 keeps the fraction: 2:03:04.250 gives 7384.25. What toTime() cut off below a
// millisecond is not recovered.
double toSeconds(const QTime& time) {
  return time.hour() * 3600 + time.minute() * 60 + time.second() + time.msec() / 1000.0;
}

TimelineViewer::TimelineViewer(QWidget* parent) : MovieSelectionHandler(parent) {
  if (QCoreApplication* application = QCoreApplication::instance())
    connect(application, &QCoreApplication::aboutToQuit, this,
            &TimelineViewer::handleAboutToQuit);
}

TimelineViewer::~TimelineViewer() = default;

QSlider* TimelineViewer::getSlider() const {
  auto* slider = findChild<QSlider*>();
  if (slider == nullptr) throw std::domain_error("TimelineViewer must have a slider as child");
  return slider;
}

QTimeEdit* TimelineViewer::getTimeEdit() const {
  auto* edit = findChild<QTimeEdit*>();
  if (edit == nullptr) throw std::domain_error("TimelineViewer must have a time edit as child");
  return edit;
}

// Connecting waits until here because the form adds its children after the constructor has run.
// show() arrives here as well, and a missing child throws from connectChildren(), outside the
// guard in updateView().
void TimelineViewer::setVisible(bool visible) {
  connectChildren();
  updateView();
  QWidget::setVisible(visible);
}

// Both children are looked up before the first connection and the flag is set last, so a form that
// throws is left unconnected and a later call tries again.
void TimelineViewer::connectChildren() {
  if (mConnected) return;
  QSlider* slider = getSlider();
  QTimeEdit* edit = getTimeEdit();
  // Without tracking a drag reports its value once, at the release.
  slider->setTracking(false);
  connect(slider, &QSlider::sliderPressed, this, &TimelineViewer::sliderPressed);
  // sliderMoved still reports each step of a drag while tracking is off; valueChanged waits for
  // the release.
  connect(slider, &QSlider::sliderMoved, this, &TimelineViewer::sliderChanged);
  connect(slider, &QSlider::sliderReleased, this, &TimelineViewer::sliderReleased);
  connect(edit, &QTimeEdit::timeChanged, this, &TimelineViewer::timeChanged);
  connect(slider, &QSlider::actionTriggered, this, &TimelineViewer::actionOccured);
  connect(slider, &QSlider::valueChanged, this, &TimelineViewer::valueChanged);
  slider->installEventFilter(this);
  mConnected = true;
}

// setValue() emits valueChanged before it returns, so the flag has to cover just this call.
void TimelineViewer::showIndex(QSlider& slider, int index) {
  Updating updating(mUpdating);
  slider.setValue(index);
}

void TimelineViewer::showTime(QTimeEdit& edit, double seconds) {
  Updating updating(mUpdating);
  edit.setTime(toTime(seconds));
}

void TimelineViewer::updateView() {
  // Reached from the selection's slots: a form without its children is reported, not thrown.
  guarded("updating the timeline", [&] {
    QSlider* slider = getSlider();
    QTimeEdit* edit = getTimeEdit();
    int frameCount = 0;
    if (mPlayable != nullptr) frameCount = mPlayable->getFrameCount();
    if (frameCount > 0) {
      setEnabled(true);
      {
        // The range first: a value beyond the old maximum would be clamped to it.
        Updating updating(mUpdating);
        slider->setRange(0, frameCount - 1);
        slider->setValue(mPlayable->getCurrentIndex());
        // Narrowing the range can change the shown time and emit timeChanged, so this stays inside
        // the scope. The frame's time is set afterwards, when the new limits apply.
        edit->setTimeRange(toTime(mPlayable->getFrameTime(0)),
                           toTime(mPlayable->getFrameTime(frameCount - 1)));
      }
      if (models::Frame* frame = mPlayable->getFrame()) showTime(*edit, frame->getTime());
    } else {
      setEnabled(false);
    }
  });
  updateButtons();
}

// Once the application is quitting the buttons keep their last state and no command is asked.
void TimelineViewer::updateButtons() {
  if (QCoreApplication::closingDown() || mQuitting) return;
  const struct {
    framework::Command* command;
    const char* button;
  } pairs[] = {
      {findPrototype<models::commands::PlayCmd>(mNode), "playpauseButton"},
      {findPrototype<models::commands::RewindCmd>(mNode), "rewindButton"},
      {findPrototype<models::commands::FastFwdCmd>(mNode), "fastForwardButton"},
      {findPrototype<models::commands::GoLastFrameCmd>(mNode), "lastFrameButton"},
  };
  for (const auto& pair : pairs) {
    auto* button = findChild<QWidget*>(tr(pair.button));
    if (button == nullptr) continue;
    bool enabled = false;
    // Guarded per button: a command that throws leaves its own button disabled and the rest are
    // still asked.
    guarded("asking a player command", [&] {
      enabled = pair.command != nullptr && pair.command->canExecute();
    });
    button->setEnabled(enabled);
  }
}

void TimelineViewer::handleFrameChange() {
  if (mPlayable == nullptr) return;
  guarded("showing the frame on the timeline", [&] {
    QSlider* slider = getSlider();
    QTimeEdit* edit = getTimeEdit();
    // While the user holds the slider its position is theirs; the time edit still follows the
    // player.
    if (!slider->isSliderDown()) showIndex(*slider, mPlayable->getCurrentIndex());
    if (models::Frame* frame = mPlayable->getFrame()) showTime(*edit, frame->getTime());
  });
}

// Playback is stopped before scrubbing begins, and the release does not start it again.
void TimelineViewer::sliderPressed() {
  if (mPlayable == nullptr) return;
  guarded("holding the player", [&] {
    if (mPlayable->isPlaying()) mPlayable->stop();
    mPlayable->beginScrub();
  });
}

void TimelineViewer::sliderChanged(int value) {
  if (mPlayable == nullptr) return;
  guarded("scrubbing", [&] {
    if (getSlider()->isSliderDown()) mPlayable->seek(value, false, false);
  });
}

// Qt emits sliderReleased before the final valueChanged, so scrubbing has ended by then and that
// seek is exact. A drag over 4 to 7 seeks both inexactly, then 7 exactly.
void TimelineViewer::sliderReleased() {
  if (mPlayable == nullptr) return;
  guarded("releasing the player", [&] { mPlayable->endScrub(); });
}

void TimelineViewer::actionOccured(int) {}

// Reached by keys and clicks on the groove as well as by a release. The count is checked because
// the clip may have shrunk since the range was set.
void TimelineViewer::valueChanged(int value) {
  if (mPlayable == nullptr || mUpdating) return;
  guarded("seeking", [&] {
    if (value < mPlayable->getFrameCount())
      mPlayable->seek(value, !mPlayable->isScrubbing(), false);
  });
}

void TimelineViewer::handleAboutToQuit() { mQuitting = true; }

// A time within the current frame does not seek: at 0.04 seconds a frame, 0.21 still belongs to
// frame 5.
void TimelineViewer::timeChanged(QTime time) {
  if (mUpdating || mPlayable == nullptr) return;
  guarded("seeking the typed time", [&] {
    const int frame = mPlayable->getFrameIndexAt(toSeconds(time));
    if (frame != mPlayable->getCurrentIndex()) mPlayable->seek(frame, true, false);
  });
}

}  // namespace marquelle::app::views
