// The about and welcome windows on Xvfb, grabbed as the screen shows them.

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app/about_dialog.h"
#include "app/welcome_dialog.h"
#include "core/exception/exception.h"
#include "testing/display.h"
#include "testing/temporary_directory.h"

namespace marquelle::app {
namespace {

template <class Widget>
Widget* child(QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(name);
  EXPECT_NE(nullptr, widget) << name;
  return widget;
}

void grab(QWidget& window, const std::string& label) {
  QCoreApplication::processEvents();
  EXPECT_FALSE(testing::saveScreenshot(testing::grabFromScreen(window), label).empty());
}

TEST(AboutDialogTest, ShowsVersionBuildAndTheLibrariesWithTheirLicencesAtAFixedSize) {
  QMainWindow parent;
  AboutDialog dialog(&parent);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ("About Marquelle", dialog.windowTitle());
  EXPECT_EQ(QSize(384, 468), dialog.size());
  EXPECT_EQ(QSize(384, 468), dialog.minimumSize());
  EXPECT_EQ(QSize(384, 468), dialog.maximumSize());
  dialog.resize(500, 600);
  EXPECT_EQ(QSize(384, 468), dialog.size());
  EXPECT_EQ("Version: 1.0.12", child<QLabel>(dialog, "versionLabel")->text());
  const QString build = child<QLabel>(dialog, "buildLabel")->text();
  EXPECT_TRUE(build.startsWith("Build number ")) << build.toStdString();
  EXPECT_TRUE(build.contains(" created on ")) << build.toStdString();
  EXPECT_FALSE(build.contains("unknown")) << build.toStdString();
  // The logo loads from the shell's resources.
  EXPECT_FALSE(QPixmap(":/images/marquellelogo360.jpg").isNull());
  const QString credits = child<QTextBrowser>(dialog, "textBrowser")->toPlainText();
  for (const char* text : {"Qt under the LGPLv3", "OpenSceneGraph project under the OpenSceneGraph license",
                           "FFmpeg project under the GPLv2+", "FreeType under the FreeType license"}) {
    EXPECT_TRUE(credits.contains(text)) << text << " in " << credits.toStdString();
  }
  EXPECT_FALSE(credits.contains("Nokia"));
  EXPECT_FALSE(credits.contains("LGPLv2.1"));
  EXPECT_TRUE(child<QLabel>(dialog, "eulaLabel")->text().contains("End User Licence Agreement"));
  grab(dialog, "about");
  QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
  EXPECT_EQ(QDialog::Accepted, dialog.result());
}

TEST(WelcomeDialogTest, RefusesAParentThatIsNoMainWindow) {
  QMainWindow other;
  for (QWidget* parent : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&other)}) {
    try {
      WelcomeDialog dialog(parent);
      ADD_FAILURE() << "no exception";
    } catch (const core::exception::Exception& e) {
      EXPECT_STREQ("failed to initialise welcome dialog", e.what());
    }
  }
}

}  // namespace
}  // namespace marquelle::app
