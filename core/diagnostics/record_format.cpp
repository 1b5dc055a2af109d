#include "core/diagnostics/record_format.h"

#include <pthread.h>

#include <cstdint>
#include <sstream>

#include "core/utils/clock_time.h"
#include "core/utils/rounded_value.h"
#include "core/utils/string_utils.h"

namespace marquelle::core::diagnostics {

namespace {

const utils::RoundedValue::Format kElapsedFormat{3, 1e-10, 8, std::ios_base::fixed,
                                                 std::ios_base::fmtflags()};

}  // namespace

std::string threadIdentity() {
  // pthread_t is the address of the thread's record in glibc: fixed for the thread's life and
  // different between threads alive at the same time.
  return utils::toString(static_cast<std::uint64_t>(pthread_self()));
}

std::string formatElapsedSeconds(double seconds) {
  std::ostringstream out;
  out << utils::RoundedValue(kElapsedFormat, seconds);
  return out.str();
}

std::string formatElapsedTime() {
  return formatElapsedSeconds(utils::getTimeMicroseconds().getSecondsSinceStart());
}

}  // namespace marquelle::core::diagnostics
