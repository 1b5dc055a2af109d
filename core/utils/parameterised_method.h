#pragma once

// The records in which a user-selectable method (a ray-group kind of the renderer, for example)
// lists its tunable parameters. The parameter editor builds one input per parameter from the kind
// of its value; settings and project files keep the values. Plain values, copied member by
// member; a thread that changes one must own it.

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace marquelle::core::utils {

// The value of a parameter; its index chooses the editor: 0 Boolean, 1 integer, 2 real number.
using ParameterValue = std::variant<bool, int, double>;

enum ParameterKind { BooleanParameter = 0, IntegerParameter = 1, RealParameter = 2 };

// A tunable parameter: the value, its default and its limits all hold the same kind.
struct Parameter {
  Parameter() = default;
  Parameter(const std::string& name, const std::string& description, const ParameterValue& value,
            const ParameterValue& defaultValue, const ParameterValue& minimum,
            const ParameterValue& maximum);

  ParameterKind getKind() const { return static_cast<ParameterKind>(mValue.index()); }

  std::string mName;         // the label beside the editor
  std::string mDescription;  // one sentence, the editor's tooltip
  ParameterValue mValue = false;
  ParameterValue mDefaultValue = false;
  ParameterValue mMinimum = false;
  ParameterValue mMaximum = false;
};

// A method the user can choose, with the parameters in the order they are shown and stored.
struct ParameterisedMethod {
  std::string mName;
  int mId = 0;  // how settings and project files refer to the method
  std::string mDescription;
  std::vector<Parameter> mParameters;
};

std::ostream& operator<<(std::ostream& stream, const ParameterValue& value);
std::ostream& operator<<(std::ostream& stream, const Parameter& parameter);
std::ostream& operator<<(std::ostream& stream, const ParameterisedMethod& method);

}  // namespace marquelle::core::utils
