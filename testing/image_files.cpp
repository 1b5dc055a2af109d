/*
 * Writes test images through OpenSceneGraph's plug-ins and runs ffmpeg through the shell. Both
 * functions report failure by returning false.
 */
#include "testing/image_files.h"

#include <cstdlib>
#include <cstring>
#include <osg/GL>
#include <osg/Image>
#include <osg/ref_ptr>
#include <osgDB/WriteFile>

namespace marquelle::testing {

bool writeImageFile(const std::string& path, int width, int height, int channels, int bits,
                    const std::vector<std::uint16_t>& values) {
  static const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
  if (channels < 1 || channels > 4 || (bits != 8 && bits != 16)) return false;
  const std::size_t count = static_cast<std::size_t>(width) * height * channels;
  // Checked before the copy loop, which reads width × height × channels values without further
  // tests.
  if (values.size() != count) return false;
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(width, height, 1, formats[channels - 1],
                       bits == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT, 1);
  const std::size_t row = static_cast<std::size_t>(width) * channels;
  // The plug-ins take the bottom row first.
  for (int y = 0; y < height; ++y) {
    // With height 2, output row 0 takes input row 1 and output row 1 takes input row 0.
    const std::uint16_t* in = values.data() + static_cast<std::size_t>(height - 1 - y) * row;
    unsigned char* out = image->data(0, y);
    for (std::size_t i = 0; i < row; ++i) {
      if (bits == 8) {
        // Keeps the low byte: 8-bit values must come in as 0 to 255, since 256 would be written as
        // 0.
        out[i] = static_cast<unsigned char>(in[i]);
      } else {
        std::memcpy(out + 2 * i, &in[i], 2);
      }
    }
  }
  return osgDB::writeImageFile(*image, path);
}

bool runFfmpeg(const std::vector<std::string>& arguments) {
  std::string command = "ffmpeg -nostdin -loglevel error -y";
  for (const auto& argument : arguments) {
    command += " '";
    // A quote cannot be escaped inside single quotes, so it closes them, adds \' and opens them
    // again: it's becomes 'it'\''s'.
    for (char c : argument) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  return std::system(command.c_str()) == 0;
}

}  // namespace marquelle::testing
