#pragma once

// The menu texts of a subject's prototype commands in their order, for the tests that check what
// a node offers. Header-only; GUI thread only, like the subjects.

#include <QStringList>

#include "app/framework/base_subject.h"
#include "app/framework/command.h"

namespace marquelle::testing {

inline QStringList prototypeNames(const app::framework::BaseSubject& subject) {
  QStringList names;
  for (int i = 0; i < subject.commandCount(); ++i) names << subject.command(i).name();
  return names;
}

}  // namespace marquelle::testing
