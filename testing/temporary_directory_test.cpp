/*
 * Checks a temporary directory from creation to removal, then that two tests draw the same first
 * random number.
 */
#include "testing/temporary_directory.h"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/random.h"

namespace marquelle::testing {
namespace {

TEST(TemporaryDirectory, IsFreshAndRemovedWithItsContents) {
  std::filesystem::path kept;
  {
    TemporaryDirectory dir;
    // The path is copied out because it is checked after the directory object is gone.
    kept = dir.path();
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    EXPECT_TRUE(std::filesystem::is_empty(kept));
    const std::string file = dir.write("sub/a.txt", "abc");
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ("abc", text);
    TemporaryDirectory other;
    EXPECT_NE(kept, other.path());
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// The main reseeds before each test, so these two tests see the same first draw.
int firstDraw = -1;
TEST(Reseeding, FirstTestDraws) { firstDraw = uniformInt(0, 1 << 30); }
TEST(Reseeding, SecondTestSeesTheSameDraw) {
  // The value is still -1 when the first test has not run in this process, leaving nothing to
  // compare.
  if (firstDraw < 0) GTEST_SKIP() << "run with the first test";
  EXPECT_EQ(firstDraw, uniformInt(0, 1 << 30));
}

}  // namespace
}  // namespace marquelle::testing
