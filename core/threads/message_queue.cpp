/*
 * Prints the queue's enumerators by name, for logs and test messages.
 */
#include "core/threads/message_queue.h"

namespace marquelle::core::threads {

std::ostream& operator<<(std::ostream& out, QueueResult result) {
  switch (result) {
    case QueueResult::Done: return out << "Done";
    case QueueResult::Interrupted: return out << "Interrupted";
    case QueueResult::Aborted: return out << "Aborted";
    case QueueResult::WouldWait: return out << "WouldWait";
  }
  // Reached by a value that is no enumerator, such as one cast from an integer: 7 prints as
  // QueueResult(7).
  return out << "QueueResult(" << static_cast<std::int32_t>(result) << ")";
}

std::ostream& operator<<(std::ostream& out, PushMode mode) {
  switch (mode) {
    case PushMode::Wait: return out << "Wait";
    case PushMode::NoWait: return out << "NoWait";
    case PushMode::Force: return out << "Force";
    case PushMode::ThrowIfFull: return out << "ThrowIfFull";
  }
  // As above, an unnamed value prints as its number, so the output is never empty.
  return out << "PushMode(" << static_cast<int>(mode) << ")";
}

}  // namespace marquelle::core::threads
