#pragma once

// The menu texts of a subject's prototype commands in their order, for the tests that check what
// a node offers, and a clone of a subject's prototype of one class, as the command handler makes
// it. Header-only; GUI thread only, like the subjects.

#include <memory>
#include <typeinfo>

#include <QStringList>
#include <gtest/gtest.h>

#include "app/framework/base_subject.h"
#include "app/framework/command.h"

namespace marquelle::testing {

inline QStringList prototypeNames(const app::framework::BaseSubject& subject) {
  QStringList names;
  for (int i = 0; i < subject.commandCount(); ++i) names << subject.command(i).name();
  return names;
}

// A clone of the subject's prototype of exactly that class; null, failing the test, without one.
template <class Kind>
std::shared_ptr<Kind> clonePrototype(const app::framework::BaseSubject& subject) {
  app::framework::Command* found = subject.findCommand(
      [](const app::framework::Command& c) { return typeid(c) == typeid(Kind); });
  EXPECT_NE(nullptr, found) << typeid(Kind).name();
  return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
}

}  // namespace marquelle::testing
