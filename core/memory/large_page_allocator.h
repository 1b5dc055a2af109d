#pragma once

// LargePageAllocator: an allocator for large arrays read at scattered places (the analysis's
// frame copies, the render's ray groups).

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace marquelle::core::memory {

// Memory in whole 2 MB pages that the system may back with huge pages (only advice: without them
// it works as well, page by page), for arrays read at scattered places. Each read of the analysis's
// sampling cost falls on another 4 kB page of its frame copy, and the processor waits for the
// page's address as long as for the pixels; the copy of a 1920 × 1080 frame in 2 MB pages has a
// dozen addresses in place of six thousand, and the cost reads it in two thirds of the time.
// Blocks under a page come from the heap.
template <typename T>
class LargePageAllocator {
 public:
  using value_type = T;
  static constexpr std::size_t kPage = std::size_t{2} << 20;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}  // NOLINT: as allocators convert

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) - kPage) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kPage) return static_cast<T*>(::operator new(bytes));
    const std::size_t whole = (bytes + kPage - 1) / kPage * kPage;
    void* memory = std::aligned_alloc(kPage, whole);
    if (!memory) throw std::bad_alloc();
#if defined(__linux__)
    madvise(memory, whole, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(memory);
  }

  void deallocate(T* memory, std::size_t count) noexcept {
    if (count * sizeof(T) < kPage) {
      ::operator delete(memory);
    } else {
      std::free(memory);
    }
  }

  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
  friend bool operator!=(const LargePageAllocator&, const LargePageAllocator&) { return false; }
};

}  // namespace marquelle::core::memory
