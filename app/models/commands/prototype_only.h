#pragma once

// The prototype form of a model command whose operations are not built yet: it is offered in its
// node's command list with its menu text and subject, and clones, but is never executable, so the
// controller refuses it ("Can't execute command") before anything could run. Should something call
// the operations directly, they throw instead of pretending to work. A command class drops this
// layer (deriving from Base itself) once its operations stand. GUI thread only.

#include <string>

#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

template <class Base>
class PrototypeOnly : public Base {
 public:
  using Base::Base;
  PrototypeOnly() = default;

  bool canExecute() override { return false; }
  bool canUndo() override { return false; }
  int doExecute() override { throw notAvailable(); }
  int doUndo() override { throw notAvailable(); }

 protected:
  PrototypeOnly(const PrototypeOnly&) = default;

 private:
  core::exception::Exception notAvailable() const {
    return core::exception::Exception(this->name().toStdString() + ": not available");
  }
};

}  // namespace marquelle::app::models::commands
