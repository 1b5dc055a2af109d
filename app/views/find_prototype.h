#pragma once

// The first prototype command of a class (or derived from it) in a subject's command list, or
// null without one (or without a subject): the views clone it to run an edit, or ask the main
// window's action lookup for its action. GUI thread, as the subjects.

#include "app/framework/base_subject.h"
#include "app/framework/command.h"

namespace marquelle::app::views {

template <class Kind>
framework::Command* findPrototype(const framework::BaseSubject* subject) {
  if (subject == nullptr) return nullptr;
  return subject->findCommand([](const framework::Command& command) {
    return dynamic_cast<const Kind*>(&command) != nullptr;
  });
}

}  // namespace marquelle::app::views
