#pragma once

// BoundedList: the list a ray group fills during a pass (its nearest frames, its samples, the
// frames of its time window), in storage of a size known when the group is made. The storage is
// either lent by the one who made the group (the band's memory of a background render, so that
// making the two million groups of a band allocates nothing per group) or, for a group made
// alone, the list's own heap block. The size stays within the capacity in every use the groups make of it; should
// it not, the list moves to a larger block of its own rather than write past its storage.
//
// Holds trivially copyable values only (they are moved with memmove). One thread at a time, as
// the group it belongs to.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace marquelle::core::render {

template <typename T>
class BoundedList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "a bounded list moves its values as bytes");

 public:
  BoundedList() = default;
  // Over `capacity` values of lent storage, which outlives the list.
  BoundedList(T* storage, std::size_t capacity)
      : mData(storage), mCapacity(static_cast<std::uint32_t>(capacity)) {}
  BoundedList(const BoundedList&) = delete;
  BoundedList& operator=(const BoundedList&) = delete;

  // Room for `capacity` values; keeps the values.
  void reserve(std::size_t capacity) {
    if (capacity > mCapacity) moveTo(capacity);
  }
  void clear() { mSize = 0; }

  std::size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  T* begin() { return mData; }
  T* end() { return mData + mSize; }
  const T* begin() const { return mData; }
  const T* end() const { return mData + mSize; }
  T& front() { return mData[0]; }
  const T& front() const { return mData[0]; }
  T& back() { return mData[mSize - 1]; }
  const T& back() const { return mData[mSize - 1]; }

  void push_back(const T& value) {
    if (mSize == mCapacity) moveTo(2 * static_cast<std::size_t>(mCapacity) + 1);
    new (mData + mSize) T(value);
    ++mSize;
  }
  void pop_back() { --mSize; }
  // Inserts before `at`, a position of this list.
  void insert(const T* at, const T& value) {
    const std::size_t i = static_cast<std::size_t>(at - mData);
    if (mSize == mCapacity) moveTo(2 * static_cast<std::size_t>(mCapacity) + 1);
    std::memmove(static_cast<void*>(mData + i + 1), mData + i, (mSize - i) * sizeof(T));
    new (mData + i) T(value);
    ++mSize;
  }

 private:
  void moveTo(std::size_t capacity) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[capacity * sizeof(T)]);
    T* data = reinterpret_cast<T*>(block.get());
    if (mSize > 0) std::memcpy(static_cast<void*>(data), mData, mSize * sizeof(T));
    mOwned = std::move(block);
    mData = data;
    mCapacity = static_cast<std::uint32_t>(capacity);
  }

  T* mData = nullptr;
  std::uint32_t mSize = 0;
  std::uint32_t mCapacity = 0;
  // The storage when the list has its own; null while it uses lent storage.
  std::unique_ptr<unsigned char[]> mOwned;
};

}  // namespace marquelle::core::render
