/*
 * Checks the figures against the live system, so it tests relations between them rather than exact
 * values.
 */
#include "core/memory/memory_status.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace marquelle::core::memory {
namespace {

TEST(MemoryStatus, PhysicalMemoryIsPlausible) {
  unsigned total = 0;
  unsigned available = 0;
  ASSERT_TRUE(getPhysicalMemory(total, available));
  EXPECT_GT(total, 64u);
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, total);
}

TEST(MemoryStatus, ProcessUsageFollowsTouchedMemory) {
  unsigned total = 0;
  unsigned available = 0;
  ASSERT_TRUE(getPhysicalMemory(total, available));
  const unsigned before = getProcessMemoryUsage();
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, total);

  constexpr std::size_t kBytes = 96u << 20;
  std::unique_ptr<char[]> block(new char[kBytes]);
  // Writing every byte makes the pages resident; allocation alone need not.
  std::memset(block.get(), 1, kBytes);
  const unsigned after = getProcessMemoryUsage();
  // Asking for 64 of the 96 MB leaves room for other memory of the process to be released or
  // swapped out meanwhile.
  EXPECT_GE(after, before + 64) << "before " << before << " MB, after " << after << " MB";
  EXPECT_EQ(1, block[kBytes - 1]);
}

}  // namespace
}  // namespace marquelle::core::memory
