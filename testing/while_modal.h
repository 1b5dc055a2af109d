#pragma once

// Drives a modal dialog that the code under test runs with exec: a timer polls for the active
// modal widget and hands it, once, to the test's drive function, which answers it. Header-only;
// links Qt Widgets. GUI thread only.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

namespace marquelle::testing {

// Runs call (which opens the dialog) and returns its result; the test fails when no modal widget
// came up meanwhile.
template <class Call>
auto whileModal(const std::function<void(QWidget&)>& drive, Call&& call) {
  bool driven = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || driven || !modal->isVisible()) return;
    driven = true;
    poll.stop();
    drive(*modal);
  });
  poll.start();
  auto result = call();
  EXPECT_TRUE(driven) << "the dialog never came up";
  return result;
}

}  // namespace marquelle::testing
