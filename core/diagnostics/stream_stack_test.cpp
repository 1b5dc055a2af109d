/*
 * Checks through string streams which records reach the top stream, which ones the threshold or a
 * null top drops, and how check reports and throws. The stack and the threshold are process-wide,
 * so the tests rely on the fixture to restore the starting state between them.
 */
#include "core/diagnostics/stream_stack.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/diagnostics/record_format.h"
#include "core/exception/exception.h"
#include "testing/text_pattern.h"

namespace marquelle::core::diagnostics {
namespace {

// Leaves the stack empty and the threshold at 6 for the next test.
class StreamStackTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Eight exceeds the two pushes a test here makes at most. The streams were locals of the test
    // body and are already destroyed, so their pointers are popped without being used.
    for (int i = 0; i < 8; ++i) popStream();  // popping an empty stack does nothing
    setThreshold(6);
  }
};

TEST_F(StreamStackTest, StartsEmptyWithThresholdError) {
  EXPECT_EQ(nullptr, currentStream());
  EXPECT_EQ(6, getThreshold());
  popStream();
  EXPECT_EQ(nullptr, currentStream());
  // Level 7 passes the threshold of 6, so it is the empty stack that drops this record.
  writeRecord(7, "nowhere");
  EXPECT_EQ(6, setThreshold(4));
  EXPECT_EQ(4, setThreshold(6));
}

TEST_F(StreamStackTest, WritesToTheTopAtOrAboveTheThreshold) {
  std::ostringstream bottom, top;
  pushStream(&bottom);
  pushStream(&top);
  EXPECT_EQ(&top, currentStream());
  writeRecord(6, "m");
  writeRecord(5, "below");
  EXPECT_EQ("[" + threadIdentity() + "] : error : m\n", top.str());
  // The line above takes its expectation from threadIdentity() itself; this one pins the form, 0x
  // and lower-case hex digits.
  EXPECT_TRUE(testing::TextPattern("\\[0x[0-9a-f]+\\] : error : m\n").matchesWhole(top.str()));
  popStream();
  writeRecord(7, "s");
  EXPECT_EQ("[" + threadIdentity() + "] : severe : s\n", bottom.str());
  setThreshold(1);
  // The comparison is strict: 1 < 1 is false, so a record exactly at the threshold is written.
  writeRecord(1, "fine");
  EXPECT_NE(std::string::npos, bottom.str().find("] : finest detail : fine\n"));
}

TEST_F(StreamStackTest, NullOnTopDropsRecords) {
  std::ostringstream below;
  pushStream(&below);
  pushStream(nullptr);
  writeRecord(7, "dropped");
  reportError("dropped");
  EXPECT_EQ("", below.str());
  popStream();
  reportError("kept");
  EXPECT_EQ("[" + threadIdentity() + "] : error : kept\n", below.str());
}

TEST_F(StreamStackTest, CheckReportsThenThrows) {
  std::ostringstream out;
  pushStream(&out);
  EXPECT_NO_THROW(check(true, "never"));
  EXPECT_EQ("", out.str());
  try {
    check(false, "Cannot open the frame cache");
    FAIL() << "no throw";
  } catch (const exception::Exception& error) {
    EXPECT_STREQ("Cannot open the frame cache", error.what());
  }
  EXPECT_EQ("[" + threadIdentity() + "] : error : Cannot open the frame cache\n", out.str());
  // Above the error level the record is dropped but the check still throws.
  setThreshold(7);
  EXPECT_THROW(check(false, "quiet"), exception::Exception);
  // The stream is still on top, so the threshold alone kept this record out.
  EXPECT_EQ(std::string::npos, out.str().find("quiet"));
}

}  // namespace
}  // namespace marquelle::core::diagnostics
