/*
 * Checks the parameter records and the pixel transforms. Most record tests start from
 * medianMethod, which holds one parameter of each kind, and look at kinds, copies and printed
 * text. The last test swaps the transforms inside one std::function.
 */
#include "core/utils/parameterised_method.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/utils/float_functions.h"

namespace marquelle::core::utils {
namespace {

ParameterisedMethod medianMethod() {
  ParameterisedMethod method;
  method.mName = "Median";
  method.mId = 3;
  method.mDescription = "The median of the pixels that see the ray.";
  // The type of each literal picks the variant alternative, and with it the kind: 5 is stored as
  // int, true as bool and 2.5 as double. The limits of the radius are therefore written 0.0 and
  // 10.0, since a plain 0 would be stored as an int.
  method.mParameters.push_back(
      Parameter("Number of pixels", "the number of nearest pixels to consider", 5, 5, 1, 100));
  method.mParameters.push_back(Parameter("Weighted", "weigh by distance", true, true, false, true));
  method.mParameters.push_back(Parameter("Radius", "the search radius", 2.5, 2.5, 0.0, 10.0));
  return method;
}

TEST(Parameter, DefaultIsBooleanFalseWithEmptyTexts) {
  Parameter parameter;
  EXPECT_EQ("", parameter.mName);
  EXPECT_EQ("", parameter.mDescription);
  for (const ParameterValue* value :
       {&parameter.mValue, &parameter.mDefaultValue, &parameter.mMinimum, &parameter.mMaximum}) {
    // This must stop the test on failure, because std::get<bool> throws when the variant holds
    // another alternative.
    ASSERT_EQ(0u, value->index());
    EXPECT_FALSE(std::get<bool>(*value));
  }
  EXPECT_EQ(BooleanParameter, parameter.getKind());
}

TEST(Parameter, KindFollowsTheValue) {
  const ParameterisedMethod method = medianMethod();
  EXPECT_EQ(IntegerParameter, method.mParameters[0].getKind());
  EXPECT_EQ(BooleanParameter, method.mParameters[1].getKind());
  EXPECT_EQ(RealParameter, method.mParameters[2].getKind());
  EXPECT_EQ(100, std::get<int>(method.mParameters[0].mMaximum));
  EXPECT_EQ(1, std::get<int>(method.mParameters[0].mMinimum));
}

TEST(ParameterisedMethod, CopiesAreIndependent) {
  const ParameterisedMethod original = medianMethod();
  ParameterisedMethod copy = original;
  // The value, the list length and the name are changed in turn, so a copy that shared its strings
  // or its vector would alter the original. The default stays 5, as it is stored apart from the
  // value.
  copy.mParameters[0].mValue = 7;
  copy.mParameters.pop_back();
  copy.mName = "Changed";
  EXPECT_EQ("Median", original.mName);
  ASSERT_EQ(3u, original.mParameters.size());
  EXPECT_EQ(5, std::get<int>(original.mParameters[0].mValue));
  EXPECT_EQ(7, std::get<int>(copy.mParameters[0].mValue));
  EXPECT_EQ(5, std::get<int>(copy.mParameters[0].mDefaultValue));
}

TEST(ParameterisedMethod, Prints) {
  std::ostringstream out;
  out << medianMethod();
  // The real limits 0.0 and 10.0 appear as 0 and 10 because the default stream format drops
  // trailing zeros.
  EXPECT_EQ(
      "\"Median\" #3, \"Number of pixels\" = 5 (default 5, 1 to 100), \"Weighted\" = true "
      "(default true, false to true), \"Radius\" = 2.5 (default 2.5, 0 to 10)",
      out.str());
}

TEST(FloatFunctions, AbsAndIdentityAsRunTimeTransforms) {
  // Inside this namespace abs<float> names the struct template, not the C library function, and
  // the parentheses create the object that std::function stores.
  std::function<float(float)> transform = abs<float>();
  EXPECT_EQ(2.5f, transform(-2.5f));
  EXPECT_EQ(2.5f, transform(2.5f));
  transform = identity<float>();
  EXPECT_EQ(-2.5f, transform(-2.5f));
}

}  // namespace
}  // namespace marquelle::core::utils
