/*
 * Encodes each index-carrying movie once per program and hands out its path afterwards, looks up
 * the standard recipes by name, and makes their names fit for test names.
 */
#include "testing/encoded_movies.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <tuple>

#include "testing/temporary_directory.h"

namespace marquelle::testing {

// The key holds the fixture's name, not its recipe, so two fixtures of one name and size share a
// file. The returned reference stays valid because a std::map does not move its entries.
const std::string& encodedMovie(const MovieFixture& fixture, int count, int width, int height) {
  static TemporaryDirectory directory;
  static std::map<std::tuple<std::string, int, int, int>, std::string> paths;
  const auto key = std::make_tuple(fixture.name, count, width, height);
  auto found = paths.find(key);
  if (found == paths.end()) {
    const std::string subdirectory =
        directory.file(fixture.name + "-" + std::to_string(count) + "-" + std::to_string(width) +
                       "x" + std::to_string(height));
    std::filesystem::create_directories(subdirectory);
    found = paths.emplace(key, encodeIndexedMovie(subdirectory, fixture, count, width, height))
                .first;
  }
  return found->second;
}

const MovieFixture& standardMovieFixture(const std::string& name) {
  static const std::vector<MovieFixture> fixtures = standardMovieFixtures();
  for (const auto& fixture : fixtures)
    if (fixture.name == name) return fixture;
  throw std::invalid_argument("no standard movie fixture " + name);
}

std::string FixtureTestName::operator()(const ::testing::TestParamInfo<MovieFixture>& info) const {
  std::string name = info.param.name;
  // Googletest takes only letters, digits and underscores here; the cast keeps isalnum defined for
  // negative chars.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

void PrintTo(const MovieFixture& fixture, std::ostream* stream) { *stream << fixture.name; }

}  // namespace marquelle::testing
