/*
 * Holds the message and, for SystemError, joins it with the system's text on demand: getMessage
 * builds a new string on each call, while what() keeps one.
 */
#include "core/exception/exception.h"

#include <cerrno>
#include <cstring>

namespace marquelle::core::exception {

Exception::Exception(const std::string& message) : mMessage(message) {}

const char* Exception::what() const noexcept { return mMessage.c_str(); }

std::string Exception::getMessage() const { return mMessage; }

SystemError::SystemError(const std::string& message) : Exception(message), mErrorNumber(errno) {}

std::string SystemError::getMessage() const {
  // strerror_r (GNU form) is thread safe and may return a static string instead of filling buf.
  char buffer[512];
  const char* text = strerror_r(mErrorNumber, buffer, sizeof buffer);
  std::string system(text ? text : "");
  if (system.size() > 511) system.resize(511);
  return message() + ": " + system;
}

const char* SystemError::what() const noexcept {
  if (!mComposedValid) {
    // Composing allocates and may throw, which would end the process in a noexcept function. The
    // plain message is returned instead, and the next call tries again.
    try {
      mComposed = getMessage();
      mComposedValid = true;
    } catch (...) {
      return message().c_str();
    }
  }
  return mComposed.c_str();
}

}  // namespace marquelle::core::exception
