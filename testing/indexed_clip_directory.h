#pragma once

// A fresh directory of indexed PNG frames (indexed_movies.h) below a test's temporary directory,
// for the tests that open a clip over numbered images. Header-only; links marquelle_testing_media.

#include <filesystem>
#include <string>

#include "testing/indexed_movies.h"

namespace marquelle::testing {

// The directory `name` below `parent`, made, with `count` frames of width × height; its path.
inline std::string writeIndexedClipDirectory(const std::filesystem::path& parent,
                                             const std::string& name, int count, int width,
                                             int height) {
  const std::string directory = (parent / name).string();
  std::filesystem::create_directories(directory);
  writeIndexedFrames(directory, count, width, height);
  return directory;
}

}  // namespace marquelle::testing
