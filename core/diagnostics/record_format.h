#pragma once

// The pieces of a log record that do not come from the logger: the thread identity and the
// elapsed-time field. Safe on any thread.

#include <string>

namespace marquelle::core::diagnostics {

// The calling thread as "0x" and lowercase hexadecimal digits, without padding.
std::string threadIdentity();

// Seconds as the record's time field: fixed with 3 decimals, right-aligned in 8 characters,
// "0" for exactly zero and "~0" below 1e-10.
std::string formatElapsedSeconds(double seconds);

// The seconds since the process's first clock reading, as formatElapsedSeconds writes them.
std::string formatElapsedTime();

}  // namespace marquelle::core::diagnostics
