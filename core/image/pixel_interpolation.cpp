/*
 * Evaluates a bicubic patch for three channels, each on its own. The sixteen corner numbers of a
 * channel are gathered into one vector, multiplied by a fixed integer matrix to give the
 * polynomial's coefficients, and the polynomial is then evaluated at the requested fractions.
 */
#include "core/image/pixel_interpolation.h"

namespace marquelle::core::image {

namespace {

// Turns the sixteen corner numbers (values, x-derivatives, y-derivatives, cross derivatives, each
// in corner order) into the coefficients c[i][j] of Σ c[i][j] fx^i fy^j, entry 4i + j.
constexpr int kBicubicWeights[16][16] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {-3, 0, 0, 3, 0, 0, 0, 0, -2, 0, 0, -1, 0, 0, 0, 0},
    {2, 0, 0, -2, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, -3, 0, 0, 3, 0, 0, 0, 0, -2, 0, 0, -1},
    {0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 0, 0, 1, 0, 0, 1},
    {-3, 3, 0, 0, -2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, -3, 3, 0, 0, -2, -1, 0, 0},
    {9, -9, 9, -9, 6, 3, -3, -6, 6, -6, -3, 3, 4, 2, 1, 2},
    {-6, 6, -6, 6, -4, -2, 2, 4, -3, 3, 3, -3, -2, -1, -1, -2},
    {2, -2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, -2, 0, 0, 1, 1, 0, 0},
    {-6, 6, -6, 6, -3, -3, 3, 3, -4, 4, 2, -2, -2, -2, -1, -1},
    {4, -4, 4, -4, 2, 2, -2, -2, 2, -2, -2, 2, 1, 1, 1, 1},
};

}  // namespace

Pixel<float, 3> bicubicPixel(const CellCorners& values, const CellCorners& dx,
                             const CellCorners& dy, const CellCorners& dxy, float fx, float fy) {
  Pixel<float, 3> result;
  for (int channel = 0; channel < 3; ++channel) {
    // The order of the four groups and of the corners inside them must match the columns of
    // kBicubicWeights; index 3 is the value at (0, 1), not at (1, 1).
    float inputs[16];
    for (int corner = 0; corner < 4; ++corner) {
      inputs[corner] = values[corner][channel];
      inputs[4 + corner] = dx[corner][channel];
      inputs[8 + corner] = dy[corner][channel];
      inputs[12 + corner] = dxy[corner][channel];
    }
    float c[16];
    // With value 0 at (0,0), 1 at (0,1) and zero derivatives, rows 2 and 3 give c[2] = 3 and c[3]
    // = −2, so at fx = 0, fy = 0.5 the patch is 0.75 − 0.25 = 0.5.
    for (int i = 0; i < 16; ++i) {
      float sum = 0.0f;
      for (int k = 0; k < 16; ++k) {
        if (kBicubicWeights[i][k] != 0)
          sum += static_cast<float>(kBicubicWeights[i][k]) * inputs[k];
      }
      c[i] = sum;
    }
    float r = 0.0f;
    // Horner's scheme, nested: each pass evaluates a cubic in fy, and the running result is
    // multiplied by fx, so the highest power of fx must come first.
    for (int i = 3; i >= 0; --i) {
      r = fx * r + ((c[4 * i + 3] * fy + c[4 * i + 2]) * fy + c[4 * i + 1]) * fy + c[4 * i];
    }
    result[channel] = r;
  }
  return result;
}

}  // namespace marquelle::core::image
