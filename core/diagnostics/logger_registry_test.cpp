// The registry from a fresh start: this program must create no logger before the first test.

#include <gtest/gtest.h>

#include "core/diagnostics/logger.h"

namespace marquelle::core::diagnostics {
namespace {

// Keeps the order of listLoggers, so comparing the result checks the order as well as the names.
std::vector<std::string> names() {
  std::vector<std::string> list;
  for (const Logger* logger : listLoggers()) list.push_back(logger->getName());
  return list;
}

TEST(LoggerRegistry, GetLoggerRegistersTheMissingAncestorsInNameOrder) {
  // The exact lists below hold only from an empty registry, so the test stops here if some logger
  // already exists.
  ASSERT_TRUE(listLoggers().empty());
  Logger* const sampler = getLogger("core.analyser.sampler");
  EXPECT_EQ((std::vector<std::string>{"core", "core.analyser", "core.analyser.sampler"}), names());
  const std::vector<Logger*> loggers = listLoggers();
  EXPECT_EQ(sampler, loggers[2]);
  // A root gets the default root level, 6, while loggers below it start at 0, which means that
  // they inherit.
  EXPECT_EQ(6, loggers[0]->getLevel());
  EXPECT_EQ(nullptr, loggers[0]->getParent());
  EXPECT_EQ(0, loggers[1]->getLevel());
  EXPECT_EQ(loggers[0], loggers[1]->getParent());
  EXPECT_EQ(0, sampler->getLevel());
  EXPECT_EQ(loggers[1], sampler->getParent());
  EXPECT_TRUE(sampler->getHandlers().empty());
  // Found again, not made again.
  EXPECT_EQ(sampler, getLogger("core.analyser.sampler"));
  EXPECT_EQ(3u, listLoggers().size());
  // A sibling reuses the ancestors; name order is byte order.
  getLogger("core.Analyser");
  // In byte order 'A' (65) comes before 'a' (97), which puts "core.Analyser" ahead of
  // "core.analyser".
  EXPECT_EQ(
      (std::vector<std::string>{"core", "core.Analyser", "core.analyser", "core.analyser.sampler"}),
      names());
}

TEST(LoggerRegistry, OddNames) {
  // Nothing stands before the dot, so the parent is the root named "default", made on demand like
  // other missing ancestors.
  Logger* const dotted = getLogger(".x");
  ASSERT_NE(nullptr, dotted->getParent());
  EXPECT_EQ("default", dotted->getParent()->getName());
  EXPECT_EQ(nullptr, dotted->getParent()->getParent());
  EXPECT_EQ(6, dotted->getParent()->getLevel());
  EXPECT_EQ(0, dotted->getLevel());

  Logger* const empty = getLogger("");
  EXPECT_EQ("", empty->getName());
  EXPECT_EQ(nullptr, empty->getParent());
  EXPECT_EQ(6, empty->getLevel());

  // The parent's name is what stands before the last dot: "odd." gives "odd", and "odd..y" gives
  // "odd.", the logger made just before.
  Logger* const trailing = getLogger("odd.");
  EXPECT_EQ("odd", trailing->getParent()->getName());
  Logger* const doubled = getLogger("odd..y");
  EXPECT_EQ("odd.", doubled->getParent()->getName());
  EXPECT_EQ(trailing, doubled->getParent());
}

TEST(LoggerRegistry, RootsTakeTheDefaultRootLevelInForceWhenMade) {
  EXPECT_EQ(6, getDefaultRootLevel());
  // The default counts at the moment a root is made. "levelled" is created while it is 3 and keeps
  // 3 after the return to 6, which affects "afterwards" alone. The variable root holds the child,
  // so the root itself is its parent.
  setDefaultRootLevel(3);
  Logger* const root = getLogger("levelled.child");
  setDefaultRootLevel(6);
  EXPECT_EQ(3, root->getParent()->getLevel());
  EXPECT_EQ(0, root->getLevel());
  EXPECT_EQ(6, getLogger("afterwards")->getLevel());
  EXPECT_EQ(3, root->getParent()->getLevel());
}

TEST(LoggerRegistry, DescribeAllWritesOneLinePerLoggerInNameOrder) {
  std::ostringstream out;
  describeAll(out);
  std::istringstream lines(out.str());
  std::string line;
  std::size_t index = 0;
  // No logger is created between describeAll and this call, so both see the same list.
  const std::vector<std::string> expected = names();
  while (std::getline(lines, line)) {
    ASSERT_LT(index, expected.size());
    // The fixed text around the name has 19 characters: 8 up to the opening quote and 11 from the
    // closing quote to the end of "reporting".
    EXPECT_EQ("Logger \"" + expected[index] + "\" reporting",
              line.substr(0, expected[index].size() + 19));
    ++index;
  }
  EXPECT_EQ(expected.size(), index);
}

TEST(EnableSwitch, OffAtStartAndChangedOnlyBySetEnabled) {
  EXPECT_FALSE(isEnabled());
  // Giving a logger a level must leave the global switch alone.
  getLogger("switch.test")->setLevel(1);
  EXPECT_FALSE(isEnabled());
  setEnabled(true);
  EXPECT_TRUE(isEnabled());
  setEnabled(false);
  EXPECT_FALSE(isEnabled());
}

}  // namespace
}  // namespace marquelle::core::diagnostics
