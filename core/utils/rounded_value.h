#pragma once

// How the engine prints numbers in its diagnostics: "0" for exactly zero, "~0" for a magnitude
// below the format's threshold, the number otherwise. A RoundedValue is made on the spot by the
// printing code and lives only for one stream insertion; it refers to a format that the caller
// keeps, usually as a constant of its own. Safe on any thread: it changes only the stream it
// writes to.

#include <ios>
#include <ostream>

namespace marquelle::core::utils {

// The print format of a rounded value. Only the floating-point field bits of the notation and the
// base field bits of the base are used.
struct RoundedValueFormat {
  int precision;
  double threshold;
  int width;
  std::ios_base::fmtflags notation;
  std::ios_base::fmtflags base;
};

template <typename T>
class BasicRoundedValue {
 public:
  using Format = RoundedValueFormat;

  BasicRoundedValue(const Format& format, T value) : mFormat(format), mValue(value) {}

  const Format& getFormat() const { return mFormat; }
  T getValue() const { return mValue; }

 private:
  const Format& mFormat;
  T mValue;
};

using RoundedValue = BasicRoundedValue<double>;
// The single-precision form prints by the same rules; its value is compared with the double
// threshold.
using RoundedFloatValue = BasicRoundedValue<float>;

// Writes the value by its format and restores the stream's precision and flags afterwards; the
// field width falls back to 0 as after any insertion.
std::ostream& printRounded(std::ostream& stream, const RoundedValueFormat& format, double value);

template <typename T>
std::ostream& operator<<(std::ostream& stream, const BasicRoundedValue<T>& value) {
  return printRounded(stream, value.getFormat(), static_cast<double>(value.getValue()));
}

}  // namespace marquelle::core::utils
