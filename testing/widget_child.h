#pragma once

// The child widget of a dialog or window by kind and object name, for the tests that drive forms;
// a missing one fails the test with its name. Header-only; GUI thread only.

#include <QWidget>
#include <gtest/gtest.h>

namespace marquelle::testing {

template <class Widget>
Widget* child(QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(name);
  EXPECT_NE(nullptr, widget) << name;
  return widget;
}

}  // namespace marquelle::testing
