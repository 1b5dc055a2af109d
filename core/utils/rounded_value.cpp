/*
 * Sets the stream up from the format, writes a fixed text or the number, and then puts precision
 * and flags back.
 */
#include "core/utils/rounded_value.h"

#include <cmath>

namespace marquelle::core::utils {

std::ostream& printRounded(std::ostream& stream, const RoundedValueFormat& format, double value) {
  const std::streamsize oldPrecision = stream.precision();
  const std::ios_base::fmtflags oldFlags = stream.flags();

  std::ios_base::fmtflags flags = oldFlags;
  // Only the two fields are replaced, so the stream's other flags, such as left adjustment, stay
  // in force.
  flags = (flags & ~std::ios_base::floatfield) | (format.notation & std::ios_base::floatfield);
  flags = (flags & ~std::ios_base::basefield) | (format.base & std::ios_base::basefield);
  stream.flags(flags);
  stream.precision(format.precision);
  stream.width(format.width);

  // Negative zero equals 0.0 and prints without a sign. NaN fails both comparisons and reaches the
  // stream.
  if (value == 0.0) {
    stream << "0";
  } else if (std::fabs(value) < format.threshold) {
    stream << "~0";
  } else {
    stream << value;
  }

  stream.precision(oldPrecision);
  stream.flags(oldFlags);
  return stream;
}

}  // namespace marquelle::core::utils
