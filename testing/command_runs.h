#pragma once

// Waiting for a long command's run to end while the test's thread processes the events that
// bring the workers' reports, bounded so that a fault fails the test instead of hanging it.
// Header-only; GUI thread only.

#include "app/framework/command.h"
#include "testing/signal_log.h"

namespace marquelle::testing {

// Until the command is neither Executing nor Cancelling; whether it got there within the limit.
inline bool waitForCommandEnd(const app::framework::Command& command, double limitSeconds = 60.0) {
  return processEventsUntil(
      [&] {
        const int state = command.getState();
        return state != app::framework::Command::Executing &&
               state != app::framework::Command::Cancelling;
      },
      limitSeconds);
}

}  // namespace marquelle::testing
