#pragma once

// A process-wide stack of output streams with a threshold: one-line records without a logger
// name, "[0x…] : level : message", go to the stream on top. One lock guards the stack, the
// threshold and the writing of a record; any thread may use it. The streams are not owned.

#include <ostream>
#include <string>

#include "core/diagnostics/level.h"

namespace marquelle::core::diagnostics {

// A null pointer may be pushed: records are then dropped until it is popped.
void pushStream(std::ostream* stream);
// Does nothing on an empty stack.
void popStream();
// The top, null when the stack is empty.
std::ostream* currentStream();

// Records below the threshold (6, error, at start) are dropped.
Level getThreshold();
// Returns the previous threshold.
Level setThreshold(Level level);

void writeRecord(Level level, const std::string& message);
// writeRecord at the error level.
void reportError(const std::string& message);
// Returns when the condition holds; otherwise reports the message as an error record and throws
// core::exception::Exception with it.
void check(bool condition, const std::string& message);

}  // namespace marquelle::core::diagnostics
