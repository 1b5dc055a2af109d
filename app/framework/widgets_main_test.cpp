// The tests that need widgets or the clipboard run under the widgets test main: an offscreen
// QApplication with the framework's meta-types registered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMetaType>

#include "testing/signal_log.h"

namespace {

TEST(WidgetsTestMain, OffscreenApplicationWithClipboard) {
  ASSERT_NE(nullptr, qobject_cast<QApplication*>(QCoreApplication::instance()));
  EXPECT_EQ(QString("offscreen"), QGuiApplication::platformName());
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_NE(nullptr, clipboard);
  const QString text = QString::fromUtf8("<NodeCopy>Été</NodeCopy>");
  clipboard->setText(text);
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return clipboard->text() == text; }));
  EXPECT_TRUE(QMetaType::fromName("framework::CommandPtr").isValid());
}

}  // namespace
