/*
 * Builds parameter records and prints them as one line of text. The stream operators nest: a
 * method prints its parameters, and each parameter prints its four values through the variant
 * overload. Descriptions are left out of the text.
 */
#include "core/utils/parameterised_method.h"

namespace marquelle::core::utils {

Parameter::Parameter(const std::string& name, const std::string& description,
                     const ParameterValue& value, const ParameterValue& defaultValue,
                     const ParameterValue& minimum, const ParameterValue& maximum)
    : mName(name),
      mDescription(description),
      mValue(value),
      mDefaultValue(defaultValue),
      mMinimum(minimum),
      mMaximum(maximum) {}

std::ostream& operator<<(std::ostream& stream, const ParameterValue& value) {
  std::visit(
      [&stream](auto v) {
        // Without this branch a Boolean would print as 1 or 0 under default stream flags and look
        // like an integer.
        if constexpr (std::is_same_v<decltype(v), bool>) {
          stream << (v ? "true" : "false");
        } else {
          stream << v;
        }
      },
      value);
  return stream;
}

std::ostream& operator<<(std::ostream& stream, const Parameter& parameter) {
  return stream << '"' << parameter.mName << "\" = " << parameter.mValue << " (default "
                << parameter.mDefaultValue << ", " << parameter.mMinimum << " to "
                << parameter.mMaximum << ')';
}

std::ostream& operator<<(std::ostream& stream, const ParameterisedMethod& method) {
  stream << '"' << method.mName << "\" #" << method.mId;
  // The separator comes before each parameter, so a method without parameters ends right after its
  // id.
  for (const Parameter& parameter : method.mParameters) stream << ", " << parameter;
  return stream;
}

}  // namespace marquelle::core::utils
