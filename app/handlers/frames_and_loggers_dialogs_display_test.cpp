// The select frames and diagnostics loggers dialogs as the screen shows them on Xvfb, run by their
// run functions, driven with keys and clicks, grabbed and saved.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "app/handlers/loggers_config_dialog.h"
#include "app/handlers/select_frames_dialog.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "core/diagnostics/logger.h"
#include "testing/display.h"
#include "testing/scripted_clip.h"
#include "testing/temporary_directory.h"
#include "testing/while_modal.h"

namespace marquelle::app::handlers {
namespace {

// The 50 ms wait runs the event loop, so painting still queued by the last key or click reaches
// the screen before the grab. A failed save is an EXPECT, so the caller goes on and still closes
// its dialog.
void grab(QWidget& dialog, const std::string& label) {
  QTest::qWait(50);
  EXPECT_FALSE(testing::saveScreenshot(testing::grabFromScreen(dialog), label).empty());
}

TEST(FramesAndLoggersDialogsOnScreen, SelectFramesTakesTheTypedInterval) {
  marquelle::testing::ScriptedClip clip(10, 64, 48);
  marquelle::testing::ClipNode node(&clip, "clip");
  // The exact typeid is compared, so a command derived from SelectSubsetCmd would not match. The
  // pointer found is not owned here; the dialog is run on a clone held by the test.
  framework::Command* found = node.findCommand([](const framework::Command& c) {
    return typeid(c) == typeid(models::commands::SelectSubsetCmd);
  });
  ASSERT_NE(nullptr, found);
  const auto command = std::dynamic_pointer_cast<models::commands::SelectSubsetCmd>(found->clone());
  const bool accepted = marquelle::testing::whileModal(
      [](QWidget& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* spin = dialog.findChild<QSpinBox*>("spinBox");
        ASSERT_NE(nullptr, spin);
        // Selecting the text first makes the typed 3 replace the value in the box instead of
        // joining its digits.
        spin->selectAll();
        QTest::keyClicks(spin, "3");
        EXPECT_EQ(3, spin->value());
        // Ten frames at interval 3 give rows 0, 3, 6 and 9, hence four indexes.
        EXPECT_EQ(4, static_cast<SelectFramesDialog&>(dialog).getSelection().indexes().size());
        grab(dialog, "select_frames");
        // Return is sent to the dialog, not to the spin box, and takes its default button, which
        // ends the modal run as accepted.
        QTest::keyClick(&dialog, Qt::Key_Return);
      },
      [&] { return selectFrames(command.get()); });
  EXPECT_TRUE(accepted);
}

TEST(FramesAndLoggersDialogsOnScreen, LoggersListEveryLoggerWithItsLevel) {
  marquelle::testing::TemporaryDirectory home;
  // HOME has to point to the temporary folder before the dialog is opened, so that no saved
  // configurations of the real user are listed.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  core::diagnostics::getLogger("screen.alpha")->setLevel(core::diagnostics::level::Warning);
  models::commands::ConfigureLoggersCmd command;
  const bool accepted = marquelle::testing::whileModal(
      [](QWidget& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* list = dialog.findChild<QScrollArea*>("scrollArea")->widget();
        auto* alpha = list->findChild<QComboBox*>("screen.alpha");
        ASSERT_NE(nullptr, alpha);
        EXPECT_EQ("Warn", alpha->currentText());
        auto* groups = dialog.findChild<QComboBox*>("comboBox");
        // Typing a configuration name is what makes Save available; it is not pressed, so nothing
        // is stored.
        QTest::keyClicks(groups->lineEdit(), "everything");
        EXPECT_TRUE(dialog.findChild<QPushButton*>("saveButton")->isEnabled());
        grab(dialog, "loggers");
        QTest::mouseClick(
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
      },
      [&] { return configureDiagnostics(&command); });
  EXPECT_FALSE(accepted);
  // The logger outlives this test within the process, so its level goes back to Null for the tests
  // that run later.
  core::diagnostics::getLogger("screen.alpha")->setLevel(core::diagnostics::level::Null);
  qputenv("HOME", oldHome);
}

}  // namespace
}  // namespace marquelle::app::handlers
