/*
 * Checks the conversions between level numbers, names and command-line tokens, and the time and
 * thread fields of a record. Tables of inputs with exact results cover the fixed conversions. The
 * current time and the thread identity are not known beforehand, so they are matched against
 * patterns.
 */
#include "core/diagnostics/record_format.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/diagnostics/level.h"
#include "testing/text_pattern.h"

namespace marquelle::core::diagnostics {
namespace {

TEST(LevelNames, NamesAndUnknownValues) {
  // The position of a name is its level number, from 0 for "null" to 8 for "nothing".
  const char* names[] = {"null",    "finest detail", "fine detail", "detail", "info",
                         "warning", "error",         "severe",      "nothing"};
  for (Level value = 0; value <= level::Nothing; ++value) {
    EXPECT_EQ(names[value], levelName(value));
    // Unknown names also give Null, so reading "null" back would prove little; it is tested with
    // the unmatched texts below.
    if (value != level::Null) {
      EXPECT_EQ(value, levelFromName(names[value]));
    }
  }
  EXPECT_EQ("unknown", levelName(9));
  EXPECT_EQ("unknown", levelName(-1));
  EXPECT_EQ("unknown", levelName(1 << 30));
  for (const char* text : {"null", "unknown", "Info", "", "info "}) {
    EXPECT_EQ(level::Null, levelFromName(text)) << text;
  }
}

TEST(LevelTokens, WholeCaseSensitiveMatches) {
  const std::pair<const char*, Level> tokens[] = {
      {":null", 0},    {":inherit", 0}, {":finestdetail", 1}, {":finedetail", 2},
      {":detail", 3},  {":info", 4},    {":warn", 5},         {":warning", 5},
      {":error", 6},   {":severe", 7},  {":off", 8},          {":none", 8},
      {":nothing", 8}, {":INFO", 0},    {"info", 0},          {":info ", 0},
      {":b:c", 0},     {"", 0},
  };
  for (const auto& [token, value] : tokens) EXPECT_EQ(value, levelFromToken(token)) << token;
}

TEST(ElapsedTime, FieldOfEightCharacters) {
  // 0.0004 is not zero and keeps its decimals after rounding, 5e-11 falls below the limit and
  // becomes "~0", and 1e-10 lies on the limit and still counts as a number. 12345.6789 needs nine
  // characters and widens the field.
  const std::pair<double, const char*> cases[] = {
      {0.0, "       0"},   {0.0004, "   0.000"},      {1.5, "   1.500"},
      {5e-11, "      ~0"}, {12345.6789, "12345.679"}, {1e-10, "   0.000"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(text, formatElapsedSeconds(seconds));
  EXPECT_TRUE(testing::TextPattern(" *([0-9]+\\.[0-9]{3}|0|~0)").matchesWhole(formatElapsedTime()))
      << formatElapsedTime();
  EXPECT_LE(8u, formatElapsedTime().size());
}

TEST(ThreadIdentity, HexPointerStablePerThreadDistinctBetweenThreads) {
  const testing::TextPattern hexPointer("0x[0-9a-f]+");
  const std::string mine = threadIdentity();
  EXPECT_TRUE(hexPointer.matchesWhole(mine)) << mine;
  EXPECT_EQ(mine, threadIdentity());
  std::string other;
  // The main thread is alive while the other one runs, which is what guarantees two different
  // identities; after a thread ends, its value may be used again.
  std::thread([&] { other = threadIdentity(); }).join();
  EXPECT_TRUE(hexPointer.matchesWhole(other)) << other;
  EXPECT_NE(mine, other);
}

}  // namespace
}  // namespace marquelle::core::diagnostics
