#pragma once

// Where the records of loggers go. A logger writes one record as write(prefix), write(text) and
// endRecord() while it holds the handler's mutex, so records of loggers that share a handler never
// mix. Handlers are held by shared pointers and may be shared by many loggers and threads.

#include <mutex>
#include <ostream>
#include <string>

namespace marquelle::core::diagnostics {

class Handler {
 public:
  Handler() = default;
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;
  virtual ~Handler();

  virtual Handler& write(const std::string& text) = 0;
  virtual Handler& endRecord() = 0;
  // Serialises whole records on this handler.
  virtual std::mutex& getMutex() = 0;
};

// Writes records to a stream that it neither owns nor closes; the stream must outlive it.
class StreamHandler : public Handler {
 public:
  explicit StreamHandler(std::ostream& stream) : mStream(&stream) {}

  Handler& write(const std::string& text) override;
  // The stream's newline, then a flush.
  Handler& endRecord() override;
  std::mutex& getMutex() override { return mMutex; }

 private:
  std::ostream* mStream;
  std::mutex mMutex;
};

}  // namespace marquelle::core::diagnostics
