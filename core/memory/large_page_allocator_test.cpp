// The large-page allocator: blocks under a page from the heap, larger ones in whole aligned pages,
// counts beyond the address space refused.

#include "core/memory/large_page_allocator.h"

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

namespace marquelle::core::memory {
namespace {

TEST(LargePageAllocator, GivesWritableBlocksLargeOnesOnPageBoundaries) {
  constexpr std::size_t kPage = LargePageAllocator<float>::kPage;
  LargePageAllocator<float> allocator;
  for (const std::size_t count : {std::size_t{1}, kPage / sizeof(float) - 1, kPage / sizeof(float),
                                  kPage / sizeof(float) * 3 + 5}) {
    float* block = allocator.allocate(count);
    ASSERT_NE(block, nullptr) << count;
    // Every element is there to be written and read back.
    for (std::size_t i = 0; i < count; i += 997) block[i] = static_cast<float>(i);
    block[count - 1] = 1.5f;
    for (std::size_t i = 0; i + 1 < count; i += 997) EXPECT_EQ(block[i], static_cast<float>(i));
    EXPECT_EQ(block[count - 1], 1.5f);
    if (count * sizeof(float) >= kPage) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kPage, 0u) << count;
    }
    allocator.deallocate(block, count);
  }
}

TEST(LargePageAllocator, RefusesACountBeyondTheAddressSpace) {
  LargePageAllocator<double> allocator;
  EXPECT_THROW(allocator.allocate(std::numeric_limits<std::size_t>::max() / sizeof(double)),
               std::bad_alloc);
}

TEST(LargePageAllocator, ServesAVectorThatGrowsPastAPage) {
  std::vector<int, LargePageAllocator<int>> values;
  for (int i = 0; i < 1'000'000; ++i) values.push_back(i);
  for (int i = 0; i < 1'000'000; i += 4999) EXPECT_EQ(values[i], i);
  // Allocators of one kind are interchangeable, converted from another element type too.
  const LargePageAllocator<int> converted{LargePageAllocator<long>()};
  EXPECT_TRUE(converted == values.get_allocator());
}

}  // namespace
}  // namespace marquelle::core::memory
