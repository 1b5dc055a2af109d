// The one main of every test executable without Qt: reseeds the random sources before each test.

#include <gtest/gtest.h>

#include "testing/reseeder.h"
#include "testing/source_filter.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!marquelle::testing::keepTestsOfNamedSources()) return 1;
  ::testing::UnitTest::GetInstance()->listeners().Append(new marquelle::testing::Reseeder);
  return RUN_ALL_TESTS();
}
