#pragma once

// Direct discrete Fourier transforms in double precision, the reference that fast transforms are
// checked against. Forward uses e^(−2πi·jk/n), inverse e^(+2πi·jk/n); neither scales.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace marquelle::testing {

using ComplexVector = std::vector<std::complex<double>>;

inline ComplexVector referenceDft(const ComplexVector& x, bool forward) {
  const size_t n = x.size();
  std::vector<double> c(n), s(n);
  for (size_t i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    c[i] = std::cos(angle);
    s[i] = forward ? -std::sin(angle) : std::sin(angle);
  }
  ComplexVector out(n);
  for (size_t k = 0; k < n; ++k) {
    double re = 0.0, im = 0.0;
    size_t index = 0;
    for (size_t j = 0; j < n; ++j) {
      const double xr = x[j].real(), xi = x[j].imag();
      re += xr * c[index] - xi * s[index];
      im += xr * s[index] + xi * c[index];
      index += k;
      if (index >= n) index -= n;
    }
    out[k] = {re, im};
  }
  return out;
}

// Two-dimensional forward transform of real values (rows of width), all width × height bins,
// bin (k, l) at l × width + k.
inline ComplexVector referenceDft2d(const std::vector<float>& values, int width, int height) {
  ComplexVector rows(values.size());
  for (int y = 0; y < height; ++y) {
    ComplexVector row(values.begin() + y * width, values.begin() + (y + 1) * width);
    row = referenceDft(row, true);
    std::copy(row.begin(), row.end(), rows.begin() + y * width);
  }
  ComplexVector out(values.size());
  for (int k = 0; k < width; ++k) {
    ComplexVector column(height);
    for (int y = 0; y < height; ++y) column[y] = rows[y * width + k];
    column = referenceDft(column, true);
    for (int l = 0; l < height; ++l) out[l * width + k] = column[l];
  }
  return out;
}

// Largest difference relative to the largest reference magnitude (or 1 if that is below 1).
inline double relativeError(const ComplexVector& actual, const ComplexVector& expected) {
  double scale = 1.0, error = 0.0;
  for (size_t i = 0; i < expected.size(); ++i) {
    scale = std::max(scale, std::abs(expected[i]));
    error = std::max(error, std::abs(actual[i] - expected[i]));
  }
  return error / scale;
}

}  // namespace marquelle::testing
