#pragma once

// The tests of several source files share one program (marquelle_add_test puts a folder's tests of
// one kind together); each of the folder's tests runs that program with MARQUELLE_TEST_SOURCES
// naming its own files (names without folders, separated by ','), and only the tests defined in
// those files run. A program run without the variable runs all of its tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace marquelle::testing {

// The file name of a path, after its last '/'.
inline std::string fileNameOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Narrows the run to the tests of the named sources, unless a --gtest_filter (or GTEST_FILTER)
// chose tests by name already. Call after InitGoogleTest. False, with a message, when no test comes from those sources: a
// test named wrongly must not pass by running nothing.
inline bool keepTestsOfNamedSources() {
  const char* named = std::getenv("MARQUELLE_TEST_SOURCES");
  if (named == nullptr || *named == '\0') return true;
  const std::string given = GTEST_FLAG_GET(filter);
  if (!given.empty() && given != "*") return true;
  std::set<std::string> sources;
  std::istringstream list(named);
  for (std::string name; std::getline(list, name, ',');)
    if (!name.empty()) sources.insert(name);
  std::string filter;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      if (sources.count(fileNameOf(test.file())) == 0) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(test.test_suite_name()) + "." + test.name();
    }
  }
  if (filter.empty()) {
    std::cerr << "no tests are defined in " << named << "\n";
    return false;
  }
  GTEST_FLAG_SET(filter, filter);
  return true;
}

}  // namespace marquelle::testing
