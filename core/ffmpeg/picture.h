#pragma once

// The planes of one picture as FFmpeg lays them out: up to four data pointers with their line
// sizes (bytes from one row to the next; negative for a picture stored bottom-up). The picture
// does not own its memory.

#include <cstdint>

extern "C" {
struct AVFrame;
}

namespace marquelle::core::ffmpeg {

struct Picture {
  std::uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
  int linesize[4] = {0, 0, 0, 0};
};

// The planes of a decoded frame (its first four).
Picture pictureOf(const AVFrame& frame);

}  // namespace marquelle::core::ffmpeg
