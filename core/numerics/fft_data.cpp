/*
 * Implements the storage of the two transform containers: sizing, ownership, moves and the centred
 * placement of a real block. The managed flag decides every ownership question: release frees
 * arrays only when it is set, and resize either reallocates or stays within the borrowed element
 * count. Sizes are checked before any member changes, and a successful change of shape leaves all
 * values zero.
 */
#include "core/numerics/fft_data.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/exception/exception.h"

namespace marquelle::core::numerics {

using exception::throwUnless;

namespace {

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4. The
// first test rejects 0, 1 and negative numbers.
bool isPowerOfTwoOfAtLeast2(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// Widens before multiplying, so that where long is wider than int the product of two large ints
// does not overflow.
long elementCount(int size, int count) { return static_cast<long>(size) * count; }

}  // namespace

// The members start at zero, which no valid size equals, so resize cannot return early here and
// does allocate.
FFTData::FFTData(int size, int nDatasets) { resize(size, nDatasets); }

// If a check throws, the destructor does not run, and the arrays stay with the caller in either
// case.
FFTData::FFTData(float* re, float* im, int size, int nDatasets)
    : mRe(re), mIm(im), mSize(size), mDataLength(size), mDataOffset(0), mManaged(false),
      mNDatasets(nDatasets) {
  throwUnless(isPowerOfTwoOfAtLeast2(size), "Invalid FFT size");
  throwUnless(nDatasets >= 0, "invalid nDatasets");
}

FFTData::~FFTData() { release(); }

// The source is left empty and managed, so destroying it frees nothing and a later resize can
// allocate for it. Borrowed arrays stay borrowed in the new object.
FFTData::FFTData(FFTData&& other) noexcept
    : mRe(std::exchange(other.mRe, nullptr)), mIm(std::exchange(other.mIm, nullptr)),
      mSize(std::exchange(other.mSize, 0)), mDataLength(std::exchange(other.mDataLength, 0)),
      mDataOffset(std::exchange(other.mDataOffset, 0)),
      mManaged(std::exchange(other.mManaged, true)),
      mNDatasets(std::exchange(other.mNDatasets, 0)) {}

FFTData& FFTData::operator=(FFTData&& other) noexcept {
  // Without this test, self-assignment would free the arrays and then take over null pointers.
  if (this != &other) {
    release();
    mRe = std::exchange(other.mRe, nullptr);
    mIm = std::exchange(other.mIm, nullptr);
    mSize = std::exchange(other.mSize, 0);
    mDataLength = std::exchange(other.mDataLength, 0);
    mDataOffset = std::exchange(other.mDataOffset, 0);
    mManaged = std::exchange(other.mManaged, true);
    mNDatasets = std::exchange(other.mNDatasets, 0);
  }
  return *this;
}

// Leaves the sizes alone, so callers must set them or be destroying the object. Nulling the
// pointers keeps a second release harmless.
void FFTData::release() {
  if (mManaged) {
    delete[] mRe;
    delete[] mIm;
  }
  mRe = mIm = nullptr;
}

void FFTData::resize(int size, int nDatasets) {
  throwUnless(isPowerOfTwoOfAtLeast2(size), "Invalid FFT size");
  throwUnless(nDatasets >= 0, "invalid nDatasets");
  // Returning here keeps the current values: a repeated resize to the same shape does not clear
  // the data.
  if (size == mSize && nDatasets == mNDatasets) return;
  const long count = elementCount(size, nDatasets);
  if (mManaged) {
    // Both arrays are allocated before anything changes, so a failure keeps the old data.
    std::unique_ptr<float[]> re(new float[count]);
    // If this allocation throws, re frees the first array on the way out.
    std::unique_ptr<float[]> im(new float[count]);
    release();
    mRe = re.release();
    mIm = im.release();
  } else {
    // Compares with the old shape, so it has to come before mSize and mNDatasets change. Only the
    // product counts: 16 × 2 may become 8 × 4.
    throwUnless(count <= elementCount(mSize, mNDatasets),
                "Trying to increase FFT size beyond unmanaged data size");
  }
  mSize = size;
  mNDatasets = nDatasets;
  std::fill(mRe, mRe + count, 0.0f);
  std::fill(mIm, mIm + count, 0.0f);
  mDataLength = size;
  mDataOffset = 0;
}

RVFFTData::RVFFTData(int size, int rows) { resize(size, rows); }

RVFFTData::RVFFTData(float* data, int size, int rows)
    : mData(data), mSize(size), mDataLength(size), mDataOffset(0), mManaged(false),
      mNDatasets(rows), mUsedDatasets(rows) {
  throwUnless(isPowerOfTwoOfAtLeast2(size), "Invalid RV FFT size");
  throwUnless(rows >= 0, "invalid nDatasets");
}

RVFFTData::~RVFFTData() { release(); }

RVFFTData::RVFFTData(RVFFTData&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)),
      mDataLength(std::exchange(other.mDataLength, 0)),
      mDataOffset(std::exchange(other.mDataOffset, 0)),
      mManaged(std::exchange(other.mManaged, true)),
      mNDatasets(std::exchange(other.mNDatasets, 0)),
      mUsedDatasets(std::exchange(other.mUsedDatasets, 0)) {}

RVFFTData& RVFFTData::operator=(RVFFTData&& other) noexcept {
  if (this != &other) {
    release();
    mData = std::exchange(other.mData, nullptr);
    mSize = std::exchange(other.mSize, 0);
    mDataLength = std::exchange(other.mDataLength, 0);
    mDataOffset = std::exchange(other.mDataOffset, 0);
    mManaged = std::exchange(other.mManaged, true);
    mNDatasets = std::exchange(other.mNDatasets, 0);
    mUsedDatasets = std::exchange(other.mUsedDatasets, 0);
  }
  return *this;
}

void RVFFTData::release() {
  if (mManaged) delete[] mData;
  mData = nullptr;
}

void RVFFTData::resize(int size, int rows) {
  throwUnless(isPowerOfTwoOfAtLeast2(size), "Invalid RV FFT size");
  throwUnless(rows >= 0, "invalid nDatasets");
  if (size == mSize && rows == mNDatasets) return;
  const long count = elementCount(size, rows);
  if (mManaged) {
    std::unique_ptr<float[]> data(new float[count]);
    release();
    mData = data.release();
  } else {
    // Borrowed rows can be reshaped within their present element count but not extended, as the
    // container does not own the memory.
    throwUnless(count <= elementCount(mSize, mNDatasets),
                "Trying to increase RV FFT size beyond unmanaged data size");
  }
  mSize = size;
  mNDatasets = rows;
  mUsedDatasets = rows;
  std::fill(mData, mData + count, 0.0f);
  mDataLength = size;
  mDataOffset = 0;
}

// Source rows are packed length apart, while frame rows lie mSize apart. A 5 × 3 block in a frame
// of 8 × 4 gets offset (8 − 5)/2 = 1 and first row (4 − 3)/2 = 0, leaving one zero column before
// it, two after it and one zero row below.
void RVFFTData::setData(const float* source, int length, int rows) {
  throwUnless(rows >= 0 && rows <= mNDatasets, "invalid nDatasets");
  throwUnless(length >= 0 && length <= mSize, "FFT Data too long");
  mDataLength = length;
  mDataOffset = (mSize - length) / 2;
  mUsedDatasets = rows;
  const int firstRow = (mNDatasets - rows) / 2;
  // Clears the whole frame, including what an earlier and larger block left in the margins. As
  // this precedes the copy, source must not point into this container.
  std::fill(mData, mData + elementCount(mSize, mNDatasets), 0.0f);
  for (int r = 0; r < rows; ++r) {
    std::copy(source + elementCount(length, r), source + elementCount(length, r + 1),
              row(firstRow + r) + mDataOffset);
  }
}

std::ostream& operator<<(std::ostream& os, const FFTData& data) {
  return os << "FFTData(size " << data.size() << ", datasets " << data.nDatasets()
            << (data.isManaged() ? ", managed)" : ", unmanaged)");
}

std::ostream& operator<<(std::ostream& os, const RVFFTData& data) {
  return os << "RVFFTData(size " << data.size() << ", rows " << data.nDatasets() << ", used "
            << data.usedDatasets() << (data.isManaged() ? ", managed)" : ", unmanaged)");
}

}  // namespace marquelle::core::numerics
