#pragma once

// A rendered image file read back as float planes (levels 0 to 1), top row first, through the
// engine's conversion of what the image plug-ins read. Header-only; a test that includes it links
// core_movie.

#include <osg/Image>
#include <osgDB/ReadFile>

#include <string>

#include "core/image/image.h"
#include "core/movie/osg_image_conversion.h"

namespace marquelle::testing {

// Empty when the file is missing or cannot be read.
inline core::image::Image<float, 3> readRendered(const std::string& path) {
  const osg::ref_ptr<osg::Image> read = osgDB::readImageFile(path);
  if (!read) return {};
  core::movie::ConvertedImage converted;
  std::string why;
  if (!core::movie::convertImage(*read, converted, why)) return {};
  const int width = converted.rgb->s();
  const int height = converted.rgb->t();
  core::image::Image<float, 3> image(width, height);
  const unsigned char* data = converted.rgb->data();
  for (int p = 0; p < width * height; ++p) {
    for (int c = 0; c < 3; ++c) image.view().plane(c)[p] = data[3 * p + c] / 255.0f;
  }
  return image;
}

}  // namespace marquelle::testing
