/*
 * Checks both throwUnless overloads and the text SystemError composes, above all which errno it
 * uses: the one of the constructing thread at the moment of construction.
 */
#include "core/exception/exception.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace marquelle::core::exception {
namespace {

TEST(ThrowUnless, TrueConditionReturns) {
  EXPECT_NO_THROW(throwUnless(true, "never seen"));
  EXPECT_NO_THROW(throwUnless(true, std::string("never seen")));
}

TEST(ThrowUnless, FalseConditionThrowsTheMessage) {
  try {
    throwUnless(false, "m");
    FAIL() << "no throw";
  } catch (const std::exception& e) {
    EXPECT_STREQ("m", e.what());
  }
  try {
    // A std::string argument selects the second overload; the literal above took the const char*
    // one.
    throwUnless(false, std::string("composed ") + "text");
    FAIL() << "no throw";
  } catch (const Exception& e) {
    EXPECT_EQ("composed text", e.getMessage());
    EXPECT_STREQ("composed text", e.what());
  }
}

TEST(ThrowUnless, EmptyMessageGivesEmptyText) {
  try {
    throwUnless(false, "");
    FAIL() << "no throw";
  } catch (const Exception& e) {
    EXPECT_STREQ("", e.what());
  }
}

TEST(SystemError, AppendsTheSystemTextOfTheErrnoAtConstruction) {
  errno = ENOENT;
  SystemError error("Failed to get system time");
  // Changed before the first what(), which composes the text, so the expected ENOENT wording shows
  // that the stored number is used.
  errno = EACCES;
  EXPECT_STREQ("Failed to get system time: No such file or directory", error.what());
  // Caught as the base, getMessage is still the full text.
  const Exception& base = error;
  EXPECT_EQ("Failed to get system time: No such file or directory", base.getMessage());
  EXPECT_EQ(ENOENT, error.getErrorNumber());
}

TEST(SystemError, WhatIsStableAcrossCalls) {
  errno = EACCES;
  SystemError error("open");
  const char* first = error.what();
  const char* second = error.what();
  EXPECT_STREQ(first, second);
  // The first pointer is still readable after the second call because the composed string is not
  // rebuilt.
  EXPECT_EQ(std::string("open: ") + std::strerror(EACCES), first);
}

TEST(SystemError, ErrnoZeroStillAppendsText) {
  // Zero gets no special case: the system's text for it is appended like any other.
  errno = 0;
  SystemError error("x");
  EXPECT_EQ(std::string("x: ") + std::strerror(0), error.what());
}

TEST(SystemError, ErrnoIsPerThread) {
  errno = EINTR;
  std::string text;
  std::thread([&] {
    errno = ENOENT;
    // The temporary lives until the end of this statement, so its text is copied before the
    // pointer from what() dies. The join below makes reading it safe.
    text = SystemError("t").what();
  }).join();
  EXPECT_EQ("t: No such file or directory", text);
}

}  // namespace
}  // namespace marquelle::core::exception
