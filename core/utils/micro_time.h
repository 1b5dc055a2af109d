#pragma once

// A date and time in microseconds since 1970-01-01 00:00:00 UTC, read from the clock in whole
// milliseconds: the creation time written into movie files, and the text form
// "year_month_day_hour_minute_second_millisecond" in local time. Plain value; any thread may read
// the clock, but the calendar operations go through the C run time's local-time conversion, which
// reads the process's time zone.

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <utility>

namespace marquelle::core::utils {

class MicroTime {
 public:
  // Reads the clock (see getSystemTime).
  MicroTime();
  explicit MicroTime(std::int64_t microseconds) : mCount(microseconds) {}
  // Reads a timestamp text; fields it lacks count as zero (the month and the day as 1). Throws
  // core::exception::Exception when a field is not a whole integer.
  explicit MicroTime(const char* timestamp);

  static std::int64_t fromTimeval(std::int64_t seconds, std::int64_t microseconds);
  // (seconds, microseconds): the count divided by 1,000,000 and its remainder.
  std::pair<std::int64_t, std::int64_t> toTimeval() const;

  std::int64_t getMicroseconds() const { return mCount; }

  bool operator==(const MicroTime& other) const { return mCount == other.mCount; }
  bool operator!=(const MicroTime& other) const { return mCount != other.mCount; }
  std::int64_t operator-(const MicroTime& other) const { return mCount - other.mCount; }
  std::int64_t operator+=(std::int64_t microseconds) { return mCount += microseconds; }
  std::int64_t operator-=(std::int64_t microseconds) { return mCount -= microseconds; }

  // The whole seconds in local time.
  std::tm getLocalTime() const;
  void getDate(int& year, int& month, int& day) const;
  void getTime(int& hour, int& minute, int& second, int& millisecond) const;
  // The local time through strftime; at most 127 characters (empty when it would not fit).
  std::string format(const std::string& pattern) const;
  // The timestamp text with the milliseconds written as 000.
  std::string getTimestamp() const;
  // The timestamp text with the milliseconds of the count.
  std::string getPreciseTimestamp() const;

 private:
  std::string timestamp(int millisecond) const;

  std::int64_t mCount;
};

// The time of day in whole milliseconds; throws core::exception::SystemError
// "Failed to get system time" when the system does not deliver it.
MicroTime getSystemTime();

// Writes getTimestamp().
std::ostream& operator<<(std::ostream& stream, const MicroTime& time);

}  // namespace marquelle::core::utils
