#pragma once

// The index-carrying movies of one test program, each encoded once: the first request encodes
// the recipe into a directory that lives until the program ends, later ones get the same file.
// For the test thread only.

#include <string>

#include <gtest/gtest.h>

#include "testing/indexed_movies.h"

namespace marquelle::testing {

const std::string& encodedMovie(const MovieFixture& fixture, int count = 120, int width = 320,
                                int height = 240);

// The standard fixture of that name (see standardMovieFixtures); std::invalid_argument when
// there is none.
const MovieFixture& standardMovieFixture(const std::string& name);

// The fixture's name as a test name ("mp4-h264" gives "mp4_h264"), for INSTANTIATE_TEST_SUITE_P.
struct FixtureTestName {
  std::string operator()(const ::testing::TestParamInfo<MovieFixture>& info) const;
};

// Test names show the fixture's name instead of its bytes.
void PrintTo(const MovieFixture& fixture, std::ostream* stream);

}  // namespace marquelle::testing
