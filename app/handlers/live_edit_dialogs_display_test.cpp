// The live-edit and camera-move dialogs as the screen shows them on Xvfb (no window manager: the
// test activates the modeless ones itself), each grabbed and saved: the action timing dialog
// before and after a timing change, the rolling-shutter dialog during a preview, and the three
// modal dialogs while they run.

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/handlers/clip_dimensions_config_dialog.h"
#include "app/handlers/cue_action_dialog.h"
#include "app/handlers/extend_clip_dialog.h"
#include "app/handlers/rolling_shutter_properties_dialog.h"
#include "app/handlers/stream_config_dialog.h"
#include "app/models/clips/playable.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/views/find_prototype.h"
#include "testing/display.h"
#include "testing/live_edit_nodes.h"
#include "testing/while_modal.h"

namespace marquelle::app::handlers {
namespace {

// Shows the window, makes it the active one and waits until it is exposed.
void showActive(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::setActiveWindow(&window);
  QTest::qWait(50);
}

// The colours of the grab, enough of them to tell drawn widgets from a blank window.
int colourCount(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

QImage grabAndSave(QWidget& window, const std::string& label) {
  QApplication::processEvents();
  const QImage picture = testing::grabFromScreen(window);
  EXPECT_FALSE(testing::saveScreenshot(picture, label).empty()) << label;
  EXPECT_EQ(window.size(), picture.size()) << label;
  EXPECT_GT(colourCount(picture), 8) << label << ": nothing drawn";
  return picture;
}

// Grabs the modal dialog that the call opens, then presses its Cancel.
template <class Call>
void grabModal(const std::string& label, Call&& call) {
  const bool accepted = testing::whileModal(
      [&](QWidget& modal) {
        showActive(modal);
        grabAndSave(modal, label);
        QTest::mouseClick(
            modal.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
      },
      call);
  EXPECT_FALSE(accepted) << label;
}

class LiveEditDialogsOnScreen : public ::testing::Test {
 protected:
  LiveEditDialogsOnScreen() { framework::Controller::setInstance(&mController); }
  ~LiveEditDialogsOnScreen() override { framework::Controller::setInstance(nullptr); }

  framework::Controller mController{20};
};

TEST_F(LiveEditDialogsOnScreen, ActionTimingShowsTheStreamsAndFollowsATimingChange) {
  testing::TimedActionScene nodes(mController);
  models::findPlayable(nodes.mMove->getVideoClipModel())->seek(5, true, false);
  CueActionDialog dialog(*nodes.mMove, nullptr);
  showActive(dialog);
  const QImage before = grabAndSave(dialog, "action_timing");
  dialog.findChild<QSlider*>("actionSlider")->setValue(20);
  EXPECT_EQ(15, nodes.mMove->getCueCard(*nodes.mFar).mTiming);
  const QImage after = grabAndSave(dialog, "action_timing_changed");
  EXPECT_NE(before, after);
  dialog.reject();
  EXPECT_EQ(0, nodes.mMove->getCueCard(*nodes.mFar).mTiming);
}

TEST_F(LiveEditDialogsOnScreen, RollingShutterShowsThePreviewedValues) {
  testing::RollingShutterAnalysis nodes(mController);
  RollingShutterPropertiesDialog dialog(*nodes.mNode, nullptr);
  showActive(dialog);
  grabAndSave(dialog, "rolling_shutter");
  dialog.findChild<QSlider*>("rateSlider")->setValue(37);
  dialog.findChild<QSpinBox*>("sliceCountSpinner")->setValue(12);
  EXPECT_TRUE(nodes.mNode->isBusy());
  grabAndSave(dialog, "rolling_shutter_preview");
  dialog.reject();
  EXPECT_FALSE(nodes.mNode->isBusy());
}

TEST_F(LiveEditDialogsOnScreen, TheModalDialogsWhileTheyRun) {
  testing::TimedActionScene nodes(mController);
  models::commands::ConfigureStreamCmd configure(*nodes.mNear);
  grabModal("stream_properties", [&] { return configureStream(configure, nullptr); });
  auto extend = std::dynamic_pointer_cast<models::commands::ExtendCameraMove>(
      views::findPrototype<models::commands::ExtendCameraMove>(nodes.mMove.get())->clone());
  grabModal("extend_clip", [&] { return extendClipLength(*extend, nullptr); });
  int width = 1280;
  int height = 720;
  grabModal("clip_dimensions", [&] { return setCameraMoveProperties(width, height, nullptr); });
}

}  // namespace
}  // namespace marquelle::app::handlers
