/*
 * Prints values through a few formats into string streams and compares the text exactly, padding
 * included. The later tests look at the caller's stream: what is restored after the insertion and
 * which of its own settings still apply.
 */
#include "core/utils/rounded_value.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>

namespace marquelle::core::utils {
namespace {

const RoundedValue::Format kLogFormat{3, 1e-10, 8, std::ios_base::fixed, std::ios_base::fmtflags()};
// With no notation bits the general notation applies, where the precision counts significant
// digits: 1/3 prints as 0.333333 and fills the width of 8.
const RoundedValue::Format kMatrixFormat{6, 1e-10, 8, std::ios_base::fmtflags(),
                                         std::ios_base::fmtflags()};

// The type of the argument picks the form under test: 0.0f goes through the float one.
template <typename T>
std::string print(const RoundedValue::Format& format, T value) {
  std::ostringstream out;
  out << BasicRoundedValue<T>(format, value);
  return out.str();
}

// Threshold and precision work apart: 0.0004 is above 1e-10, so it prints as 0.000 and not as ~0.
TEST(RoundedValue, LogFormatTable) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "       0"},     {-0.0, "       0"},        {5e-11, "      ~0"},
      {-5e-11, "      ~0"},  // no sign on a rounded-away value
      {1e-10, "   0.000"},   // exactly the threshold prints the number
      {12.3456, "  12.346"}, {0.0004, "   0.000"},      {1.5, "   1.500"},
      {-2.25, "  -2.250"},   {12345.6789, "12345.679"},  // longer than the field takes the room it
                                                         // needs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, print(kLogFormat, c.value)) << c.value;
  }
}

TEST(RoundedValue, GeneralNotationFormat) {
  EXPECT_EQ("0.333333", print(kMatrixFormat, 1.0 / 3.0));
  EXPECT_EQ("       1", print(kMatrixFormat, 1.0));
  EXPECT_EQ("   1e+20", print(kMatrixFormat, 1e20));
  EXPECT_EQ("      ~0", print(kMatrixFormat, 1e-12));
}

TEST(RoundedValue, SinglePrecisionFollowsTheSameRules) {
  EXPECT_EQ("       0", print(kLogFormat, 0.0f));
  EXPECT_EQ("      ~0", print(kLogFormat, 5e-11f));
  EXPECT_EQ("  12.346", print(kLogFormat, 12.3456f));
}

TEST(RoundedValue, RestoresTheStreamAndResetsTheWidth) {
  std::ostringstream out;
  out << std::scientific << std::setprecision(2) << std::hex;
  const auto flags = out.flags();
  // ff shows that hex is back, 5.00e-01 that scientific notation with two digits is back, and the
  // missing padding that the width was used up.
  out << RoundedValue(kLogFormat, 1.0) << "|" << 255 << "|" << 0.5;
  EXPECT_EQ("   1.000|ff|5.00e-01", out.str());
  EXPECT_EQ(flags, out.flags());
  EXPECT_EQ(2, out.precision());
  EXPECT_EQ(0, out.width());
}

TEST(RoundedValue, FollowsTheStreamsAdjustment) {
  std::ostringstream out;
  out << std::left << RoundedValue(kLogFormat, 0.0) << "|" << RoundedValue(kLogFormat, 1e-20) << "|"
      << RoundedValue(kLogFormat, 2.0) << "|";
  EXPECT_EQ("0       |~0      |2.000   |", out.str());
}

TEST(RoundedValue, BaseBitsOfTheFormatDoNotTouchTheNumber) {
  // Stream base bits apply to integers only, so a double still prints in decimal.
  const RoundedValue::Format hexFormat{3, 1e-10, 0, std::ios_base::fixed, std::ios_base::hex};
  EXPECT_EQ("16.000", print(hexFormat, 16.0));
}

TEST(RoundedValue, NotANumberPrintsAsTheStreamDoes) {
  // NaN is neither equal to zero nor below the threshold, so the number branch prints it, padded
  // to 8.
  EXPECT_EQ("     nan", print(kLogFormat, std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace marquelle::core::utils
