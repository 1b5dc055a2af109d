/*
 * Converts between a 64-bit count of microseconds and local calendar fields or
 * underscore-separated text. The calendar getters all go through getLocalTime, while the text
 * constructor goes the other way through mktime, so a text and its count correspond only under one
 * time zone setting. Both timestamp getters end in the private timestamp method and differ only in
 * the milliseconds they hand it. Clock readings pass through fromTimeval, which cuts them to the
 * millisecond precision that the text can hold.
 */
#include "core/utils/micro_time.h"

#include <sys/time.h>

#include <charconv>
#include <cstdio>

#include "core/exception/exception.h"
#include "core/utils/string_utils.h"

namespace marquelle::core::utils {

namespace {

std::int64_t wholeSeconds(std::int64_t count) { return count / 1000000; }

// The conversion must use up the whole token: for "2.5" from_chars succeeds with 2 and stops at
// the dot, so only the comparison with end rejects it. Leading zeros are plain decimal, so "09"
// gives 9, and a number too large for int also throws.
int parseField(const std::string& token) {
  int value = 0;
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  exception::throwUnless(error == std::errc() && stop == end,
                         "MicroTime - timestamp field \"" + token + "\" is not an integer");
  return value;
}

}  // namespace

MicroTime getSystemTime() {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) throw exception::SystemError("Failed to get system time");
  return MicroTime(MicroTime::fromTimeval(now.tv_sec, now.tv_usec));
}

MicroTime::MicroTime() : mCount(getSystemTime().getMicroseconds()) {}

MicroTime::MicroTime(const char* timestamp) {
  const std::vector<std::string> tokens = split(timestamp ? timestamp : "", "_");
  // Month and day start at 1 because tm_mday = 0 would mean the last day of the previous month.
  int fields[7] = {0, 1, 1, 0, 0, 0, 0};
  // Tokens past the seventh are never parsed, so even a non-integer there does not throw.
  for (std::size_t i = 0; i < tokens.size() && i < 7; ++i) fields[i] = parseField(tokens[i]);
  std::tm local{};
  local.tm_year = fields[0] - 1900;
  local.tm_mon = fields[1] - 1;
  local.tm_mday = fields[2];
  local.tm_hour = fields[3];
  local.tm_min = fields[4];
  local.tm_sec = fields[5];
  // A negative flag lets mktime work out whether daylight saving time applies on that date; 0
  // would shift summer times by an hour in zones that have it.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  mCount =
      static_cast<std::int64_t>(seconds) * 1000000 + static_cast<std::int64_t>(fields[6]) * 1000;
}

std::int64_t MicroTime::fromTimeval(std::int64_t seconds, std::int64_t microseconds) {
  // The integer division drops the part below a millisecond: 1 s and 250999 us give 1250000.
  return seconds * 1000000 + (microseconds / 1000) * 1000;
}

std::pair<std::int64_t, std::int64_t> MicroTime::toTimeval() const {
  return {mCount / 1000000, mCount % 1000000};
}

std::tm MicroTime::getLocalTime() const {
  const std::time_t seconds = static_cast<std::time_t>(wholeSeconds(mCount));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

void MicroTime::getDate(int& year, int& month, int& day) const {
  const std::tm local = getLocalTime();
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

void MicroTime::getTime(int& hour, int& minute, int& second, int& millisecond) const {
  const std::tm local = getLocalTime();
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
  // What is left after the whole seconds is in microseconds: a count of 1236434709250000 leaves
  // 250000, which gives 250.
  millisecond = static_cast<int>((mCount - wholeSeconds(mCount) * 1000000) / 1000);
}

std::string MicroTime::format(const std::string& pattern) const {
  const std::tm local = getLocalTime();
  char buffer[128];
  // strftime returns 0 when the text and its terminator do not fit, and the buffer contents are
  // then unspecified; building the string from the length avoids reading them.
  const std::size_t length = std::strftime(buffer, sizeof buffer, pattern.c_str(), &local);
  return std::string(buffer, length);
}

std::string MicroTime::timestamp(int millisecond) const {
  int year, month, day, hour, minute, second, ignored;
  getDate(year, month, day);
  getTime(hour, minute, second, ignored);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4u_%.2u_%.2u_%.2u_%.2u_%.2u_%.3u",
                static_cast<unsigned>(year), static_cast<unsigned>(month),
                static_cast<unsigned>(day), static_cast<unsigned>(hour),
                static_cast<unsigned>(minute), static_cast<unsigned>(second),
                static_cast<unsigned>(millisecond));
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

std::string MicroTime::getTimestamp() const { return timestamp(0); }

std::string MicroTime::getPreciseTimestamp() const {
  int hour, minute, second, millisecond;
  getTime(hour, minute, second, millisecond);
  return timestamp(millisecond);
}

std::ostream& operator<<(std::ostream& stream, const MicroTime& time) {
  return stream << time.getTimestamp();
}

}  // namespace marquelle::core::utils
