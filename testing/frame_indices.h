#pragma once

// The frame indices that a written movie carries, for the round trips of the movie output.

#include <string>
#include <vector>

#include "testing/indexed_movies.h"

namespace marquelle::testing {

// The index that each frame of the file carries (-1 where none reads), in display order, decoded
// by the ffmpeg program at width × height.
inline std::vector<int> decodedFrameIndices(const std::string& path, int width, int height) {
  std::vector<int> indices;
  for (const auto& frame : decodeRgbFrames(path, width, height)) {
    indices.push_back(readFrameIndex(frame.data(), width, height));
  }
  return indices;
}

// 1, 2, …, count: the indices of a movie written from frame 1 on.
inline std::vector<int> indicesOneTo(int count) {
  std::vector<int> numbers;
  for (int i = 1; i <= count; ++i) numbers.push_back(i);
  return numbers;
}

}  // namespace marquelle::testing
