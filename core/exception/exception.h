#pragma once

// The program's own exception types and the check through which most of them are thrown.
// Exceptions are plain values owned by the thread that throws and catches them.

#include <exception>
#include <string>

namespace marquelle::core::exception {

// Root of the program's own exception types; never thrown on its own.
class BaseException : public std::exception {
 public:
  ~BaseException() override = default;
};

// The one exception type of the engine's own code: an English message naming the operation.
class Exception : public BaseException {
 public:
  explicit Exception(const std::string& message);
  ~Exception() override = default;

  const char* what() const noexcept override;
  virtual std::string getMessage() const;

 protected:
  const std::string& message() const { return mMessage; }

 private:
  std::string mMessage;
};

// An Exception that adds the C run time's text for the error number that was current on the
// calling thread when it was made: "message: system text".
class SystemError : public Exception {
 public:
  explicit SystemError(const std::string& message);
  ~SystemError() override = default;

  const char* what() const noexcept override;
  std::string getMessage() const override;

  int getErrorNumber() const { return mErrorNumber; }

 private:
  int mErrorNumber;
  // Composed on the first call of what() and kept, so its pointer lives as long as the object.
  mutable std::string mComposed;
  mutable bool mComposedValid = false;
};

// Throws Exception(message) when the condition does not hold.
inline void throwUnless(bool condition, const char* message) {
  if (!condition) throw Exception(message);
}

inline void throwUnless(bool condition, const std::string& message) {
  if (!condition) throw Exception(message);
}

}  // namespace marquelle::core::exception
