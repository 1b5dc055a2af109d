// The timeline offscreen, in a form like the main window's (slider, time edit and the four
// buttons): the time shown for a frame, the slider's range and value for clips of several lengths,
// scrubbing while the clip plays, a typed time, the buttons by the node's player commands, and a
// form without its children.

#include "app/views/movieview/timeline_viewer.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>

#include "app/models/clips/frame.h"
#include "testing/scripted_clip.h"

namespace marquelle::app::views {
namespace {

using Seek = marquelle::testing::ScriptedPlayer::Seek;
constexpr double kFrameSeconds = 0.04;

TEST(TimelineTime, SecondsBecomeATimeWithTheFractionCutOff) {
  const struct {
    double seconds;
    QTime time;
  } cases[] = {
      {3725.5, QTime(1, 2, 5, 500)},
      {3725.9996, QTime(1, 2, 5, 999)},
      {0.0, QTime(0, 0, 0, 0)},
      {0.04, QTime(0, 0, 0, 40)},
      {59.999, QTime(0, 0, 59, 999)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.time, toTime(c.seconds)) << c.seconds;
    EXPECT_NEAR(std::floor(c.seconds * 1000) / 1000, toSeconds(c.time), 1e-9) << c.seconds;
  }
}

// The current frame of a timed player: its time only.
class TimedFrame : public models::Frame {
 public:
  void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio, int& frameNumber,
                    double& time, bool& keyFrame) override {
    image = nullptr;
    pixelAspectRatio = 1.0;
    frameNumber = index + 1;
    time = getTime();
    keyFrame = true;
  }
  osg::ref_ptr<osg::Image> getImage() override { return nullptr; }
  double getPixelAspectRatio() override { return 1.0; }
  int getFrameNumber() override { return index + 1; }
  double getTime() override { return index * kFrameSeconds; }
  bool isKeyFrame() override { return true; }
  int index = 0;
};

// A player of a scripted clip at 25 frames a second, standing at a frame, that records its seeks
// and scrubbing.
class TimedPlayer : public marquelle::testing::ScriptedPlayer {
 public:
  models::Frame* getFrame() override {
    frame.index = getCurrentIndex();
    return &frame;
  }
  int getFrameCount() override { return clip->getFrameCount(); }
  double getFrameTime(int index) override { return index * kFrameSeconds; }
  int getFrameIndexAt(double seconds) override {
    return static_cast<int>(std::floor(seconds / kFrameSeconds + 1e-6));
  }
  void beginScrub() override { scrubbing = true; }
  void endScrub() override { scrubbing = false; }
  bool isScrubbing() override { return scrubbing; }
  models::VideoClipModel* getClip() override { return clip; }
  models::VideoClipModel* clip = nullptr;
  bool scrubbing = false;
  TimedFrame frame;
};

class TimedClip : public marquelle::testing::ScriptedClip {
 public:
  explicit TimedClip(int frames) : ScriptedClip(frames, 320, 240) { timed.clip = this; }
  models::Playable* getPlayable() override { return hasPlayer ? &timed : nullptr; }
  TimedPlayer timed;
  bool hasPlayer = true;
};

// The timeline in a form with its children, shown.
class Timeline : public ::testing::Test {
 protected:
  Timeline() {
    auto* layout = new QHBoxLayout(&viewer);
    for (const char* name :
         {"playpauseButton", "rewindButton", "fastForwardButton", "lastFrameButton"}) {
      auto* button = new QPushButton(name, &viewer);
      button->setObjectName(name);
      layout->addWidget(button);
      buttons.push_back(button);
    }
    slider = new QSlider(Qt::Horizontal, &viewer);
    layout->addWidget(slider);
    edit = new QTimeEdit(&viewer);
    edit->setDisplayFormat("HH:mm:ss.zzz");
    layout->addWidget(edit);
    viewer.resize(600, 40);
    viewer.show();
  }

  int enabledButtons() const {
    int count = 0;
    for (const QPushButton* button : buttons) count += button->isEnabled() ? 1 : 0;
    return count;
  }

  TimelineViewer viewer;
  std::vector<QPushButton*> buttons;
  QSlider* slider = nullptr;
  QTimeEdit* edit = nullptr;
};

TEST_F(Timeline, TheSliderTakesTheClipsRangeBeforeItsValue) {
  TimedClip shorter(10);
  TimedClip longer(20);
  marquelle::testing::ClipNode first(&shorter, "short");
  marquelle::testing::ClipNode second(&longer, "long");
  shorter.timed.standAt(3);
  viewer.newSelection(&first, nullptr);
  EXPECT_TRUE(viewer.isEnabled());
  EXPECT_EQ(0, slider->minimum());
  EXPECT_EQ(9, slider->maximum());
  EXPECT_EQ(3, slider->value());
  EXPECT_EQ(QTime(0, 0, 0, 0), edit->minimumTime());
  EXPECT_EQ(toTime(9 * kFrameSeconds), edit->maximumTime());
  EXPECT_EQ(toTime(3 * kFrameSeconds), edit->time());
  // Row 15 lies beyond the short clip's maximum: set first, it would be clamped to 9.
  longer.timed.standAt(15);
  viewer.newSelection(&second, &first);
  EXPECT_EQ(19, slider->maximum());
  EXPECT_EQ(15, slider->value());
  // Showing the values seeks nothing.
  EXPECT_TRUE(longer.timed.seeks().empty());
  // A clip that grows while its player has gone past the old end: the count's change alone
  // refreshes the view.
  shorter.setSource(20, 0);
  shorter.timed.standAt(15);
  viewer.newSelection(&first, &second);
  shorter.setSource(10, 0);
  emit shorter.frameDeleted(10, 10);
  EXPECT_EQ(9, slider->maximum());
  shorter.setSource(20, 0);
  shorter.timed.standAt(15);
  emit shorter.frameAdded(10, 10);
  EXPECT_EQ(19, slider->maximum());
  EXPECT_EQ(15, slider->value());
  viewer.newSelection(&second, &first);
  // A new frame of the player moves the slider.
  longer.timed.seek(17, true, false);
  EXPECT_EQ(17, slider->value());
  EXPECT_EQ(toTime(17 * kFrameSeconds), edit->time());
}

TEST_F(Timeline, AOneFrameClipHasOnePositionAndTheViewStaysEnabled) {
  TimedClip single(1);
  marquelle::testing::ClipNode node(&single, "single");
  viewer.newSelection(&node, nullptr);
  EXPECT_TRUE(viewer.isEnabled());
  EXPECT_EQ(0, slider->minimum());
  EXPECT_EQ(0, slider->maximum());
  EXPECT_EQ(edit->minimumTime(), edit->maximumTime());
}

TEST_F(Timeline, ADragWhilePlayingStopsAtThePressAndSeeksExactlyAtTheRelease) {
  TimedClip clip(20);
  marquelle::testing::ClipNode node(&clip, "clip");
  viewer.newSelection(&node, nullptr);
  TimedPlayer& player = clip.timed;
  player.play();
  player.clearSeeks();
  slider->setSliderDown(true);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_TRUE(player.scrubbing);
  slider->setSliderPosition(4);
  slider->setSliderPosition(7);
  // Without tracking the value follows only at the release.
  EXPECT_EQ((std::vector<Seek>{{4, false, false}, {7, false, false}}), player.seeks());
  slider->setSliderDown(false);
  EXPECT_FALSE(player.scrubbing);
  EXPECT_EQ((std::vector<Seek>{{4, false, false}, {7, false, false}, {7, true, false}}),
            player.seeks());
  // A key on the slider seeks the exact frame too.
  player.clearSeeks();
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ((std::vector<Seek>{{8, true, false}}), player.seeks());
}

TEST_F(Timeline, ATypedTimeSeeksItsFrameUnlessItIsTheCurrentOne) {
  TimedClip clip(20);
  marquelle::testing::ClipNode node(&clip, "clip");
  clip.timed.standAt(5);
  viewer.newSelection(&node, nullptr);
  clip.timed.clearSeeks();
  edit->setTime(toTime(5 * kFrameSeconds + 0.01));
  EXPECT_TRUE(clip.timed.seeks().empty());
  edit->setTime(toTime(12 * kFrameSeconds));
  EXPECT_EQ((std::vector<Seek>{{12, true, false}}), clip.timed.seeks());
}

TEST_F(Timeline, TheButtonsFollowThePlayerCommandsAndWithoutAPlayerAllIsDisabled) {
  TimedClip clip(20);
  marquelle::testing::ClipNode node(&clip, "clip");
  viewer.newSelection(&node, nullptr);
  EXPECT_EQ(4, enabledButtons());
  clip.hasPlayer = false;
  marquelle::testing::ClipNode without(&clip, "without");
  viewer.newSelection(&without, &node);
  EXPECT_FALSE(viewer.isEnabled());
  EXPECT_EQ(0, enabledButtons());
  // No node at all.
  clip.hasPlayer = true;
  viewer.newSelection(&node, &without);
  EXPECT_EQ(4, enabledButtons());
  viewer.newSelection(nullptr, &node);
  EXPECT_FALSE(viewer.isEnabled());
  EXPECT_EQ(0, enabledButtons());
  // After the application's quit notice the buttons keep their state.
  viewer.handleAboutToQuit();
  viewer.newSelection(&node, nullptr);
  EXPECT_EQ(0, enabledButtons());
}

TEST(TimelineForm, AFormWithoutSliderOrTimeEditIsRefusedWithItsReason) {
  TimelineViewer bare;
  try {
    bare.setVisible(true);
    ADD_FAILURE() << "no refusal";
  } catch (const std::domain_error& error) {
    EXPECT_STREQ("TimelineViewer must have a slider as child", error.what());
  }
  TimelineViewer sliderOnly;
  new QSlider(&sliderOnly);
  try {
    sliderOnly.setVisible(true);
    ADD_FAILURE() << "no refusal";
  } catch (const std::domain_error& error) {
    EXPECT_STREQ("TimelineViewer must have a time edit as child", error.what());
  }
  // Reached from a selection's slot, the same fault is logged, never thrown into Qt.
  marquelle::testing::ScriptedClip clip(5, 64, 64);
  marquelle::testing::ClipNode node(&clip, "clip");
  EXPECT_NO_THROW(bare.newSelection(&node, nullptr));
}

}  // namespace
}  // namespace marquelle::app::views
