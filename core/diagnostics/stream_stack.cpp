/*
 * Keeps the streams and the threshold in one heap object, which streamStack() hands out and whose
 * mutex the stack, threshold and writing functions hold for their whole body. writeRecord does the
 * filtering and output. reportError and check go through it without locking themselves, since the
 * mutex is not recursive.
 */
#include "core/diagnostics/stream_stack.h"

#include <mutex>
#include <vector>

#include "core/diagnostics/record_format.h"
#include "core/exception/exception.h"

namespace marquelle::core::diagnostics {

namespace {

struct StreamStack {
  std::mutex mLock;
  std::vector<std::ostream*> mStreams;
  Level mThreshold = level::Error;
};

StreamStack& streamStack() {
  // Initialised on first use, which the language makes thread safe, and not deleted, so
  // destructors of static objects can still write records during exit.
  static StreamStack* const instance = new StreamStack;
  return *instance;
}

}  // namespace

void pushStream(std::ostream* stream) {
  StreamStack& stack = streamStack();
  std::lock_guard<std::mutex> guard(stack.mLock);
  stack.mStreams.push_back(stream);
}

void popStream() {
  StreamStack& stack = streamStack();
  std::lock_guard<std::mutex> guard(stack.mLock);
  if (!stack.mStreams.empty()) stack.mStreams.pop_back();
}

std::ostream* currentStream() {
  StreamStack& stack = streamStack();
  std::lock_guard<std::mutex> guard(stack.mLock);
  return stack.mStreams.empty() ? nullptr : stack.mStreams.back();
}

Level getThreshold() {
  StreamStack& stack = streamStack();
  std::lock_guard<std::mutex> guard(stack.mLock);
  return stack.mThreshold;
}

Level setThreshold(Level level) {
  StreamStack& stack = streamStack();
  std::lock_guard<std::mutex> guard(stack.mLock);
  const Level previous = stack.mThreshold;
  stack.mThreshold = level;
  return previous;
}

void writeRecord(Level level, const std::string& message) {
  StreamStack& stack = streamStack();
  std::lock_guard<std::mutex> guard(stack.mLock);
  // The order matters: back() may be reached only once the vector is known not to be empty.
  if (level < stack.mThreshold || stack.mStreams.empty() || !stack.mStreams.back()) return;
  std::ostream& stream = *stack.mStreams.back();
  stream << '[' << threadIdentity() << "] : " << levelName(level) << " : " << message
         << stream.widen('\n');
  stream.flush();
}

void reportError(const std::string& message) { writeRecord(level::Error, message); }

void check(bool condition, const std::string& message) {
  if (condition) return;
  // The lock is released again when this returns, so a handler of the exception may write records
  // itself.
  reportError(message);
  throw exception::Exception(message);
}

}  // namespace marquelle::core::diagnostics
