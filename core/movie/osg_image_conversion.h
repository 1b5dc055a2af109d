#pragma once

// Turns an image as the scene-graph plug-ins deliver it (bottom row first, grey or colour, with
// or without alpha, 8 or 16 bits or floats per channel) into the track's forms: packed 8-bit RGB
// with the top row first, and, for channels deeper than 8 bits, the same picture as RGB floats so
// that no precision is lost on the way to the float planes. Alpha is composed over black.
// Pure functions, safe on any thread.

#include <osg/Image>
#include <osg/ref_ptr>
#include <string>

namespace marquelle::core::movie {

struct ConvertedImage {
  osg::ref_ptr<osg::Image> rgb;   // GL_RGB, GL_UNSIGNED_BYTE, rows packed, top row first
  osg::ref_ptr<osg::Image> deep;  // GL_RGB, GL_FLOAT, top row first; null for 8-bit sources
};

// False, with the reason in why, for an image without pixels or of a layout the track cannot
// read (compressed or packed formats, other channel types).
bool convertImage(const osg::Image& source, ConvertedImage& converted, std::string& why);

// An 8-bit RGB image of the size with every byte set to value; null data for an empty size.
osg::ref_ptr<osg::Image> makeRgbImage(int width, int height, unsigned char value);

}  // namespace marquelle::core::movie
