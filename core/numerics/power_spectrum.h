#pragma once

// Power spectra of real arrays of any size, for the texture measure of image sections: the array
// is centred in a zero frame of the next powers of two W × H and transformed in two dimensions.

#include <memory>
#include <ostream>

namespace marquelle::core::numerics {

// |X[k][l]|² for the horizontal frequencies k = 0 … W/2 and the vertical ones l = 0 … H/2 (the
// negative vertical frequencies are not kept). Owned by its caller; a plain value.
class PowerSpectrum {
 public:
  PowerSpectrum() = default;

  // Value of column k (0 … cols − 1) and row l (0 … rows − 1): element l × cols + k of data().
  float at(int k, int l) const { return mData[static_cast<long>(l) * mCols + k]; }
  const float* data() const { return mData.get(); }
  float* data() { return mData.get(); }

  int width() const { return mWidth; }    // W, the padded transform width
  int height() const { return mHeight; }  // H
  int cols() const { return mCols; }      // W/2 + 1
  int rows() const { return mRows; }      // H/2 + 1

 private:
  friend void powerSpectrum(const float* data, int width, int height, PowerSpectrum& out);
  void reshape(int width, int height);

  std::unique_ptr<float[]> mData;
  int mWidth = 0;
  int mHeight = 0;
  int mCols = 0;
  int mRows = 0;
};

// data holds height rows of width values. out is reallocated only when its padded size changes.
void powerSpectrum(const float* data, int width, int height, PowerSpectrum& out);

std::ostream& operator<<(std::ostream& os, const PowerSpectrum& spectrum);

}  // namespace marquelle::core::numerics
