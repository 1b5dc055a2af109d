#pragma once

// Clears the process-wide base of relative path names for the life of the guard and puts the
// previous base back when it goes, on every path out. Node copies (the clipboard, duplicate) are
// written and read with it, so that a copy made after saving one project and pasted after opening
// another never resolves its paths against either project's folder. GUI thread only, like every
// use of the base.

#include <string>

#include "core/utils/pathname.h"

namespace marquelle::app::framework {

class SerializationBaseGuard {
public:
  SerializationBaseGuard() : mPrevious(core::utils::Pathname::serializationBase()) {
    (void)core::utils::Pathname::setSerializationBase("");  // clearing always succeeds
  }
  ~SerializationBaseGuard() {
    // A base that has vanished from the disk meanwhile stays cleared.
    (void)core::utils::Pathname::setSerializationBase(mPrevious);
  }
  SerializationBaseGuard(const SerializationBaseGuard&) = delete;
  SerializationBaseGuard& operator=(const SerializationBaseGuard&) = delete;

private:
  std::string mPrevious;
};

}  // namespace marquelle::app::framework
