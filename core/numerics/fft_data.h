#pragma once

// The data containers of the transforms: complex data as independent datasets of split real and
// imaginary parts (FFTData) and real data as rows (RVFFTData). A managed container owns its
// arrays; an unmanaged one works on arrays that its caller owns and keeps alive, and never frees
// them. Containers are plain values without locks: the thread that changes one must own it.

#include <ostream>

namespace marquelle::core::numerics {

class FFTData {
 public:
  // Managed and empty: no arrays, all numbers 0.
  FFTData() = default;
  // Managed, sized and zeroed through resize.
  FFTData(int size, int nDatasets);
  // Unmanaged over the caller's arrays of size × nDatasets values each; the values are kept.
  FFTData(float* re, float* im, int size, int nDatasets);
  ~FFTData();

  FFTData(const FFTData&) = delete;
  FFTData& operator=(const FFTData&) = delete;
  FFTData(FFTData&& other) noexcept;
  FFTData& operator=(FFTData&& other) noexcept;

  // Makes room for nDatasets sequences of size complex values, all zero. size must be a power of
  // two of at least 2. Nothing changes when both numbers are the current ones. An unmanaged
  // container cannot grow beyond the element count it was given. A failed resize leaves the
  // container as it was.
  void resize(int size, int nDatasets);

  float* re() { return mRe; }
  float* im() { return mIm; }
  const float* re() const { return mRe; }
  const float* im() const { return mIm; }
  // Dataset d starts at element d × size() of both arrays.
  float* re(int dataset) { return mRe + static_cast<long>(dataset) * mSize; }
  float* im(int dataset) { return mIm + static_cast<long>(dataset) * mSize; }
  const float* re(int dataset) const { return mRe + static_cast<long>(dataset) * mSize; }
  const float* im(int dataset) const { return mIm + static_cast<long>(dataset) * mSize; }

  int size() const { return mSize; }
  int nDatasets() const { return mNDatasets; }
  int dataLength() const { return mDataLength; }
  int dataOffset() const { return mDataOffset; }
  bool isManaged() const { return mManaged; }

 private:
  void release();

  float* mRe = nullptr;
  float* mIm = nullptr;
  int mSize = 0;
  int mDataLength = 0;
  int mDataOffset = 0;
  bool mManaged = true;
  int mNDatasets = 0;
};

class RVFFTData {
 public:
  RVFFTData() = default;
  RVFFTData(int size, int rows);
  // Unmanaged over the caller's array of size × rows values; the values are kept.
  RVFFTData(float* data, int size, int rows);
  ~RVFFTData();

  RVFFTData(const RVFFTData&) = delete;
  RVFFTData& operator=(const RVFFTData&) = delete;
  RVFFTData(RVFFTData&& other) noexcept;
  RVFFTData& operator=(RVFFTData&& other) noexcept;

  // As FFTData::resize, for rows of size real values; every row counts as used.
  void resize(int size, int rows);

  // Places a block of length × rows values, given row by row, centred in the zeroed frame; an odd
  // margin leaves its extra zero column or row at the end.
  void setData(const float* source, int length, int rows);

  float* data() { return mData; }
  const float* data() const { return mData; }
  float* row(int r) { return mData + static_cast<long>(r) * mSize; }
  const float* row(int r) const { return mData + static_cast<long>(r) * mSize; }

  int size() const { return mSize; }
  int nDatasets() const { return mNDatasets; }
  int usedDatasets() const { return mUsedDatasets; }
  int dataLength() const { return mDataLength; }
  int dataOffset() const { return mDataOffset; }
  bool isManaged() const { return mManaged; }

 private:
  void release();

  float* mData = nullptr;
  int mSize = 0;
  int mDataLength = 0;
  int mDataOffset = 0;
  bool mManaged = true;
  int mNDatasets = 0;
  int mUsedDatasets = 0;
};

std::ostream& operator<<(std::ostream& os, const FFTData& data);
std::ostream& operator<<(std::ostream& os, const RVFFTData& data);

}  // namespace marquelle::core::numerics
