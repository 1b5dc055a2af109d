/*
 * Exercises the pattern wrapper through tables of expressions and texts, then through single cases
 * for positions, errors and threads. Whole matches, searches and replacements are each compared
 * with exact strings, so a shifted group or offset shows. The last test moves a pattern before
 * several threads match with it at once.
 */
#include "testing/text_pattern.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace marquelle::testing {
namespace {

// The row "(a)|(b)" on "b" expects an empty group 1 and "b" in group 2: the unused alternative
// still keeps its place.
TEST(TextPattern, MatchesTheWholeTextOnlyAndGivesItsGroups) {
  const struct {
    const char* expression;
    const char* text;
    bool matches;
    std::vector<std::string> groups;
  } cases[] = {
      {"0x[0-9a-f]+", "0x7ffd3a", true, {"0x7ffd3a"}},
      {"0x[0-9a-f]+", "0x7ffd3a ", false, {}},
      {"0x[0-9a-f]+", " 0x7ffd3a", false, {}},
      {"\\[(.*) : (.*)\\]\n", "[a.b : info]\n", true, {"[a.b : info]\n", "a.b", "info"}},
      {"(a)|(b)", "b", true, {"b", "", "b"}},
      {" *([0-9]+\\.[0-9]{3}|0|~0)", "   12.345", true, {"   12.345", "12.345"}},
      {" *([0-9]+\\.[0-9]{3}|0|~0)", "12.34", false, {}},
      {"", "", true, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " on '" + c.text + "'");
    const TextPattern pattern(c.expression);
    const auto match = pattern.matchWhole(c.text);
    ASSERT_EQ(c.matches, match.has_value());
    EXPECT_EQ(c.matches, pattern.matchesWhole(c.text));
    // A case without a match has no groups to compare, and reading the empty optional would be
    // undefined.
    if (!match) continue;
    EXPECT_EQ(0u, match->position);
    EXPECT_EQ(c.groups, match->groups);
    EXPECT_EQ(c.groups.front(), match->str());
  }
}

TEST(TextPattern, FindGivesTheFirstMatchWithItsPosition) {
  const std::string text = "<a version=\"1\"><b version=\"22\"/></a>";
  // [^>]* cannot cross the end of a tag, so the version found belongs to the same tag as the name.
  const TextPattern pattern("<(b|a)\\b[^>]*\\bversion=\"([0-9]+)\"");
  const auto first = pattern.find(text);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(0u, first->position);
  EXPECT_EQ("a", first->group(1));
  EXPECT_EQ("1", first->group(2));

  // The pattern is a temporary that is gone after this line; the match stays usable because it
  // owns its strings.
  const auto inner = TextPattern("<b version=\"([0-9]+)\"").find(text);
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(text.find("<b"), inner->position);
  EXPECT_EQ("22", inner->group(1));
  // The match starts at offset 15 and is 15 characters long, so the rest begins at 30.
  EXPECT_EQ("/></a>", text.substr(inner->position + inner->str().size()));
  // Groups 0 and 1 exist, so index 2 is the first one out of range.
  EXPECT_THROW(inner->group(2), std::out_of_range);

  EXPECT_FALSE(TextPattern("<c").find(text).has_value());
}

// In the format "$012\"" the group number takes two digits, so it means group 1 followed by a
// literal 2; "$12" could be read as group 12.
TEST(TextPattern, ReplacesEveryMatchWithTheFormat) {
  const struct {
    const char* expression;
    const char* text;
    const char* format;
    const char* expected;
  } cases[] = {
      {"version=\"[0-9]+\"", "x version=\"1\" y version=\"2\"", "version=\"3\"",
       "x version=\"3\" y version=\"3\""},
      {"(<V[^>]*version=\")1\"", "<V a=\"b\" version=\"1\">", "$012\"", "<V a=\"b\" version=\"2\">"},
      {"<m>[^<]*</m>\\s*", "<k/><m>5</m>\n  <n/>", "", "<k/><n/>"},
      {"q", "abc", "z", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(c.expected, TextPattern(c.expression).replaceAll(c.text, c.format));
  }
}

TEST(TextPattern, RefusesAMalformedExpression) {
  for (const char* expression : {"(", "[a-", "a{2,1}", "*"}) {
    SCOPED_TRACE(expression);
    // std::regex_error derives from std::runtime_error, so the test needs no regex header.
    EXPECT_THROW(TextPattern{expression}, std::runtime_error);
  }
}

TEST(TextPattern, MovedPatternKeepsMatchingAndIsSharedAcrossThreads) {
  TextPattern source("r([0-9]+)");
  TextPattern pattern(std::move(source));
  std::vector<int> matched(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Each thread has its own range of numbers, for example r300 to r349 for thread 3, so a
        // result mixed up between threads would not be counted.
        const auto match = pattern.matchWhole("r" + std::to_string(t * 100 + i));
        if (match && match->group(1) == std::to_string(t * 100 + i)) ++matched[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(4, 50), matched);
}

}  // namespace
}  // namespace marquelle::testing
