#pragma once

// Redirects a standard stream (std::cerr, std::cout) into a string for the life of the object, so
// a test can check what the code wrote there. Not for streams written by other threads meanwhile.

#include <ostream>
#include <sstream>
#include <string>

namespace marquelle::testing {

class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream) : mStream(stream), mOld(stream.rdbuf()) {
    mStream.rdbuf(mBuffer.rdbuf());
  }
  ~StreamCapture() { mStream.rdbuf(mOld); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string text() const { return mBuffer.str(); }
  void clear() { mBuffer.str(""); }

 private:
  std::ostream& mStream;
  std::streambuf* mOld;
  std::ostringstream mBuffer;
};

}  // namespace marquelle::testing
