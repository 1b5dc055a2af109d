#pragma once

// Turns an image as the scene-graph plug-ins deliver it (bottom row first, grey or colour, with
// or without alpha, 8 or 16 bits or floats per channel) into the track's forms: packed 8-bit RGB
// with the top row first, and, for channels deeper than 8 bits, the same picture as RGB floats so
// that no precision is lost on the way to the float planes. Alpha is composed over black.
// Pure functions, safe on any thread.

#include <cstdint>
#include <osg/Image>
#include <osg/ref_ptr>
#include <string>

namespace marquelle::core::movie {

// The most pixels an image may have: 16384 × 16384. Larger ones are refused before anything is
// allocated for them; osg::Image counts its bytes in 32 bits, so a size beyond 4 GiB would wrap.
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// Whether an image of the size, with bytesPerPixel bytes a pixel, can be held: at most
// kMaxImagePixels pixels and fewer than 2^32 bytes, counted in 64 bits.
bool isImageSizeAllowed(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel);

struct ConvertedImage {
  osg::ref_ptr<osg::Image> rgb;   // GL_RGB, GL_UNSIGNED_BYTE, rows packed, top row first
  osg::ref_ptr<osg::Image> deep;  // GL_RGB, GL_FLOAT, top row first; null for 8-bit sources
};

// False, with the reason in why, for an image without pixels, of a layout the track cannot
// read (compressed or packed formats, other channel types) or too large to be held.
bool convertImage(const osg::Image& source, ConvertedImage& converted, std::string& why);

// Whether the image (which may be null) holds packed 8-bit RGB rows of width × height pixels in
// memory of its own, into which a decode of a picture of that size may write its rows.
bool holdsRgbRows(const osg::Image* image, int width, int height);

// An 8-bit RGB image of the size with every byte set to value; null data for an empty size or
// one too large to be held.
osg::ref_ptr<osg::Image> makeRgbImage(int width, int height, unsigned char value);

}  // namespace marquelle::core::movie
