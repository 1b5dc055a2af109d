/*
 * Checks an osg::Image and rewrites it as top-row-first RGB, giving a text reason when it refuses
 * one. convertImage drives the work: layoutOf maps the pixel format to channel positions,
 * isImageSizeAllowed bounds the source and the results, and makeRgbImage supplies the byte
 * picture. Byte sources then go through convert8; 16-bit and float ones go through convertDeep,
 * which fills both pictures in one pass. Those loops check no bounds themselves, so the checks
 * must come first.
 */
#include "core/movie/osg_image_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <osg/GL>

namespace marquelle::core::movie {
namespace {

// Where the channels of one pixel lie: the colour channels in red, green, blue order (the same
// index three times for grey) and the alpha channel, or -1 without alpha.
struct Layout {
  int channels = 0;
  int colour[3] = {0, 0, 0};
  int alpha = -1;
};

// Leaves layout untouched when it returns false. The positions are channel indexes, not byte
// offsets: red in GL_BGRA is index 2, which channelValue turns into byte 4 for 16-bit channels.
bool layoutOf(GLenum format, Layout& layout) {
  switch (format) {
    case GL_LUMINANCE:
    case GL_RED:
      layout = {1, {0, 0, 0}, -1};
      return true;
    case GL_LUMINANCE_ALPHA:
      layout = {2, {0, 0, 0}, 1};
      return true;
    case GL_RGB:
      layout = {3, {0, 1, 2}, -1};
      return true;
    case GL_BGR:
      layout = {3, {2, 1, 0}, -1};
      return true;
    case GL_RGBA:
      layout = {4, {0, 1, 2}, 3};
      return true;
    case GL_BGRA:
      layout = {4, {2, 1, 0}, 3};
      return true;
    default:
      return false;
  }
}

// c × a / 255 to the nearest integer, exactly: the 8-bit picture composed over black.
inline unsigned char composeOverBlack(unsigned c, unsigned a) {
  // Adding 128 and then p / 256 replaces a rounded division by 255. For c = 200 and a = 128, p is
  // 25728, p / 256 is 100, and 25828 / 256 gives 100, the rounded 100.39.
  const unsigned p = c * a + 128;
  return static_cast<unsigned char>((p + p / 256) / 256);
}

template <typename T>
float channelValue(const unsigned char* pixel, int index);

template <>
float channelValue<std::uint16_t>(const unsigned char* pixel, int index) {
  std::uint16_t v;
  std::memcpy(&v, pixel + index * sizeof v, sizeof v);
  return v / 65535.0f;
}

template <>
float channelValue<float>(const unsigned char* pixel, int index) {
  float v;
  std::memcpy(&v, pixel + index * sizeof v, sizeof v);
  // The clamp comes before convertDeep multiplies by alpha, so a colour of 2.0 under alpha 0.5
  // becomes 0.5, not 1.0.
  if (!(v > 0.0f)) return 0.0f;  // also NaN
  return std::min(v, 1.0f);
}

void convert8(const osg::Image& source, const Layout& layout, osg::Image& rgb) {
  const int width = source.s(), height = source.t();
  const unsigned rowStep = source.getRowStepInBytes();
  // RGB as it is needs only its rows turned over.
  const bool plain = layout.channels == 3 && layout.alpha < 0 && layout.colour[0] == 0 &&
                     layout.colour[1] == 1 && layout.colour[2] == 2;
  for (int y = 0; y < height; ++y) {
    // Output row y comes from source row height - 1 - y: with two rows, y = 0 reads row 1. The
    // source step includes row padding, while the output has none because makeRgbImage allocates
    // with packing 1.
    const unsigned char* in = source.data() + static_cast<std::size_t>(height - 1 - y) * rowStep;
    unsigned char* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    if (plain) {
      std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
      continue;
    }
    for (int x = 0; x < width; ++x, in += layout.channels, out += 3) {
      for (int c = 0; c < 3; ++c) {
        const unsigned value = in[layout.colour[c]];
        out[c] = layout.alpha < 0 ? static_cast<unsigned char>(value)
                                  : composeOverBlack(value, in[layout.alpha]);
      }
    }
  }
}

template <typename T>
void convertDeep(const osg::Image& source, const Layout& layout, osg::Image& rgb,
                 osg::Image& deep) {
  const int width = source.s(), height = source.t();
  const unsigned rowStep = source.getRowStepInBytes();
  const std::size_t pixelStep = layout.channels * sizeof(T);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = source.data() + static_cast<std::size_t>(height - 1 - y) * rowStep;
    unsigned char* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    // Counting in floats without padding relies on deep having been allocated with packing 1.
    float* values = reinterpret_cast<float*>(deep.data()) + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, in += pixelStep, out += 3, values += 3) {
      const float alpha = layout.alpha < 0 ? 1.0f : channelValue<T>(in, layout.alpha);
      for (int c = 0; c < 3; ++c) {
        const float v = channelValue<T>(in, layout.colour[c]) * alpha;
        values[c] = v;
        // Both factors of v lie within 0 to 1, so the rounded result fits a byte: 0.25 gives 63.75
        // and is stored as 64.
        out[c] = static_cast<unsigned char>(std::lround(v * 255.0f));
      }
    }
  }
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

bool isImageSizeAllowed(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  const std::int64_t pixels = width * height;
  // The pixel test comes first, so the byte product starts from at most 2^28 pixels. At that limit
  // 12 bytes a pixel make 3221225472 and pass; 16 make 4294967296, one too many.
  return pixels <= kMaxImagePixels &&
         pixels * bytesPerPixel <= std::int64_t{std::numeric_limits<std::uint32_t>::max()};
}

bool holdsRgbRows(const osg::Image* image, int width, int height) {
  return image != nullptr && image->data() != nullptr && image->s() == width &&
         image->t() == height && image->r() == 1 && image->getPixelFormat() == GL_RGB &&
         image->getDataType() == GL_UNSIGNED_BYTE &&
         image->getRowStepInBytes() == static_cast<unsigned int>(width) * 3u;
}

osg::ref_ptr<osg::Image> makeRgbImage(int width, int height, unsigned char value) {
  // The returned pointer is non-null even for a refused size, so callers detect failure by data()
  // being null.
  osg::ref_ptr<osg::Image> image = new osg::Image;
  if (isImageSizeAllowed(width, height, 3)) {
    image->allocateImage(width, height, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
    if (image->data()) std::memset(image->data(), value, image->getTotalSizeInBytes());
  }
  return image;
}

bool convertImage(const osg::Image& source, ConvertedImage& converted, std::string& why) {
  // Cleared first, so that a refusal cannot leave pictures from an earlier call behind.
  converted = ConvertedImage();
  if (!source.data() || source.s() <= 0 || source.t() <= 0) {
    why = "image file holds no pixels";
    return false;
  }
  Layout layout;
  if (source.isCompressed() || !layoutOf(source.getPixelFormat(), layout)) {
    why = "unsupported pixel format in image file";
    return false;
  }
  const GLenum type = source.getDataType();
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_FLOAT) {
    why = "unsupported channel type in image file";
    return false;
  }
  const int width = source.s(), height = source.t();
  // Every size counted in 64 bits before anything is read or allocated: the source's own, which
  // osg counted in 32, and those of the RGB and float pictures.
  const std::int64_t sourcePixelBytes = (source.getPixelSizeInBits() + 7) / 8;
  // The row step includes padding that the pixel size leaves out; comparing the 64-bit product
  // with the total osg reports catches a total that wrapped.
  const bool sourceHeld = isImageSizeAllowed(width, height, sourcePixelBytes) &&
                          std::int64_t{source.getRowStepInBytes()} * height <=
                              std::int64_t{source.getTotalSizeInBytes()};
  const bool deep = type != GL_UNSIGNED_BYTE;
  if (!sourceHeld || !isImageSizeAllowed(width, height, deep ? 3 * sizeof(float) : 3)) {
    why = "image of " + sizeText(width, height) + " pixels too large in image file";
    return false;
  }
  converted.rgb = makeRgbImage(width, height, 0);
  if (!converted.rgb->data()) {
    why = "image too large";
    return false;
  }
  if (type == GL_UNSIGNED_BYTE) {
    convert8(source, layout, *converted.rgb);
    return true;
  }
  converted.deep = new osg::Image;
  converted.deep->allocateImage(width, height, 1, GL_RGB, GL_FLOAT, 1);
  if (!converted.deep->data()) {
    // Drops the byte picture already made, so the caller does not get one without the other.
    converted = ConvertedImage();
    why = "image too large";
    return false;
  }
  // The type check above lets through just two deep types, so the else branch means GL_FLOAT.
  if (type == GL_UNSIGNED_SHORT)
    convertDeep<std::uint16_t>(source, layout, *converted.rgb, *converted.deep);
  else
    convertDeep<float>(source, layout, *converted.rgb, *converted.deep);
  return true;
}

}  // namespace marquelle::core::movie
