// The one main of every test executable: reseeds the random sources before each test.

#include <gtest/gtest.h>

#include "testing/random.h"

namespace {

class Reseeder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { marquelle::testing::reseedAll(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Reseeder);
  return RUN_ALL_TESTS();
}
