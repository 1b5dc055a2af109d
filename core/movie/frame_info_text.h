#pragma once

// The text form of a frame's description that the movie manager's frame display shows: seven
// lines, the last without a line end.

#include <string>

#include "core/movie/frame_info.h"

namespace marquelle::core::movie {

std::string formatFrameInfo(const FrameInfo& info);

}  // namespace marquelle::core::movie
