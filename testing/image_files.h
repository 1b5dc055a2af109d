#pragma once

// Image files written by tests through the scene-graph image plug-ins, with pixels given top row
// first, and Debian's ffmpeg program run on files inside a test's temporary directory.

#include <cstdint>
#include <string>
#include <vector>

namespace marquelle::testing {

// Writes an image of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) channels of 8 or 16 bits;
// values holds width × height × channels numbers, row by row from the top, channels interleaved.
// The format follows the extension. False when the plug-in could not write it.
bool writeImageFile(const std::string& path, int width, int height, int channels, int bits,
                    const std::vector<std::uint16_t>& values);

// Runs "ffmpeg -nostdin -loglevel error -y" with the arguments, each quoted for the shell; true
// when it exits with 0.
bool runFfmpeg(const std::vector<std::string>& arguments);

}  // namespace marquelle::testing
