/*
 * Checks the conversions between counts, calendar fields and texts against one sample instant
 * whose count and UTC date are both known. Tests that depend on local time use the PinnedZone
 * fixture, which sets TZ to UTC before each test and puts the old state back afterwards; some
 * switch to another zone midway. The clock, timeval and arithmetic tests need no zone and run
 * without the fixture.
 */
#include "core/utils/micro_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "core/exception/exception.h"

namespace marquelle::core::utils {
namespace {

// Pins the local time zone for the calendar operations and restores the old one afterwards.
class PinnedZone : public ::testing::Test {
 protected:
  // The C run time keeps its own copy of the zone rules, so tzset must follow the change of TZ for
  // local-time conversions to pick it up reliably.
  void pin(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    mHadZone = old != nullptr;
    // The text is copied before pin runs, because setenv may invalidate the pointer that getenv
    // returned.
    if (old) mOldZone = old;
    pin("UTC0");
  }
  void TearDown() override {
    // An unset TZ and an empty one can select different zones, so a variable that was absent is
    // removed rather than set to an empty text.
    if (mHadZone) {
      setenv("TZ", mOldZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool mHadZone = false;
  std::string mOldZone;
};

// 2009-03-07 14:05:09.250 UTC.
constexpr std::int64_t kSample = 1236434709250000;

TEST_F(PinnedZone, ReadsATimestampInLocalTime) {
  EXPECT_EQ(kSample, MicroTime("2009_03_07_14_05_09_250").getMicroseconds());
  pin("CET-1CEST,M3.5.0,M10.5.0/3");  // one hour east of UTC in March
  // 14:05 on a clock one hour ahead is 13:05 UTC, so the count is 3600 seconds smaller.
  EXPECT_EQ(kSample - 3600 * 1000000LL, MicroTime("2009_03_07_14_05_09_250").getMicroseconds());
}

TEST_F(PinnedZone, TimestampRoundTrips) {
  // One zone at UTC, one east and one west of it, so an offset applied with the wrong sign, or in
  // one direction only, would show.
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
    pin(zone);
    const MicroTime time("2009_03_07_14_05_09_250");
    EXPECT_EQ("2009_03_07_14_05_09_250", time.getPreciseTimestamp()) << zone;
    EXPECT_EQ("2009_03_07_14_05_09_000", time.getTimestamp()) << zone;
    EXPECT_EQ(time, MicroTime(time.getPreciseTimestamp().c_str())) << zone;
    // The plain timestamp writes 000 for the milliseconds, so reading it back loses exactly 250
    // ms, or 250000 us.
    EXPECT_EQ(time.getMicroseconds() - 250000,
              MicroTime(time.getTimestamp().c_str()).getMicroseconds())
        << zone;
  }
}

TEST_F(PinnedZone, CalendarFields) {
  const MicroTime time(kSample);
  int year, month, day, hour, minute, second, millisecond;
  time.getDate(year, month, day);
  time.getTime(hour, minute, second, millisecond);
  EXPECT_EQ(2009, year);
  EXPECT_EQ(3, month);
  EXPECT_EQ(7, day);
  EXPECT_EQ(14, hour);
  EXPECT_EQ(5, minute);
  EXPECT_EQ(9, second);
  EXPECT_EQ(250, millisecond);
  EXPECT_EQ(2009 - 1900, time.getLocalTime().tm_year);
  EXPECT_EQ("2009-03-07 14:05", time.format("%Y-%m-%d %H:%M"));
  std::ostringstream out;
  out << time;
  EXPECT_EQ("2009_03_07_14_05_09_000", out.str());
}

TEST_F(PinnedZone, FormatLongerThanTheBufferGivesNothing) {
  const MicroTime time(kSample);
  // The format buffer holds 128 bytes, so 127 characters plus the terminator are the longest text
  // that fits.
  EXPECT_EQ(127u, time.format(std::string(127, 'x')).size());
  EXPECT_EQ("", time.format(std::string(200, 'x')));
}

TEST_F(PinnedZone, ShortAndOverlongTexts) {
  // Missing fields default to zero, the month and the day to 1.
  EXPECT_EQ(MicroTime("2009_01_01_00_00_00_000"), MicroTime("2009"));
  EXPECT_EQ(MicroTime("2009_03_07_00_00_00_000"), MicroTime("2009_03_07"));
  // Empty tokens are dropped; fields past the seventh are ignored.
  EXPECT_EQ(kSample, MicroTime("2009__03_07_14_05_09_250_77_x").getMicroseconds());
}

TEST_F(PinnedZone, NonIntegerFieldThrows) {
  // The last text has a letter O in place of a zero: parsing stops after "20" and the unread rest
  // makes it throw.
  for (const char* text : {"2009_03_x7", "2009_03_07_14_05_09_2.5", "20O9"}) {
    EXPECT_THROW(MicroTime{text}, exception::Exception) << text;
  }
}

TEST(MicroTime, ClockReadingsAreWholeMilliseconds) {
  // A single reading could end in three zeros by chance; fifty make that very unlikely.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(0, getSystemTime().getMicroseconds() % 1000);
    EXPECT_EQ(0, MicroTime().getMicroseconds() % 1000);
  }
}

TEST(MicroTime, TimevalConversions) {
  EXPECT_EQ(1000000 + 250000, MicroTime::fromTimeval(1, 250999));
  EXPECT_EQ(0, MicroTime::fromTimeval(0, 999));
  // The extra 123 us show that toTimeval keeps the digits below a millisecond, unlike fromTimeval.
  const MicroTime time(kSample + 123);
  EXPECT_EQ(1236434709, time.toTimeval().first);
  EXPECT_EQ(250123, time.toTimeval().second);
}

TEST(MicroTime, Arithmetic) {
  MicroTime time(1000);
  // The compound operators return the new count, not the object, so the result compares directly
  // with a number.
  EXPECT_EQ(3500, time += 2500);
  EXPECT_EQ(3000, time -= 500);
  EXPECT_EQ(2000, time - MicroTime(1000));
  EXPECT_EQ(-2000, MicroTime(1000) - time);
  EXPECT_TRUE(MicroTime(5) == MicroTime(5));
  EXPECT_FALSE(MicroTime(5) == MicroTime(6));
}

}  // namespace
}  // namespace marquelle::core::utils
