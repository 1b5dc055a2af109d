#pragma once

// Exchangeable pixel-value transforms: the image comparison and the cost functions of the camera
// analysis hold one in a std::function<float(float)> chosen at run time.

#include <cmath>

namespace marquelle::core::utils {

template <typename T>
struct abs {
  using argument_type = T;
  using result_type = T;
  T operator()(const T& value) const { return std::abs(value); }
};

template <typename T>
struct identity {
  using argument_type = T;
  using result_type = T;
  T operator()(const T& value) const { return value; }
};

}  // namespace marquelle::core::utils
