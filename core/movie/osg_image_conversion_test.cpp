/*
 * Tests the conversion and its size limits on images built in memory, with results that can be
 * worked out by hand. imageOf makes images that own their pixels, whereas claimedImage pairs a
 * stated size with a small borrowed buffer. The conversion tests compare output bytes, floats and
 * reason texts; the last two call isImageSizeAllowed and makeRgbImage directly. Reusing one
 * ConvertedImage within a test works because convertImage resets it on entry.
 */
#include "core/movie/osg_image_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <osg/GL>

namespace marquelle::core::movie {
namespace {

// An image of the layout whose rows (bottom row first, as the plug-ins deliver them) are filled
// from bytes; rows are padded to the packing.
osg::ref_ptr<osg::Image> imageOf(int width, int height, GLenum format, GLenum type, int packing,
                                 const std::vector<unsigned char>& rowBytes) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(width, height, 1, format, type, packing);
  // The marker stays in the row padding, so a conversion that copied padding would show 0xAB in
  // its output.
  std::memset(image->data(), 0xAB, image->getTotalSizeInBytes());
  // The bytes are split evenly among the rows, so height must not be 0.
  const std::size_t used = rowBytes.size() / height;
  for (int y = 0; y < height; ++y) std::memcpy(image->data(0, y), rowBytes.data() + y * used, used);
  return image;
}

TEST(ConvertImage, FlipsRowsAndSkipsRowPadding) {
  // Three RGB pixels a row, rows padded to four bytes; data row 0 is the bottom of the picture.
  const std::vector<unsigned char> rows = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                           11, 12, 13, 14, 15, 16, 17, 18, 19};
  auto image = imageOf(3, 2, GL_RGB, GL_UNSIGNED_BYTE, 4, rows);
  // Nine bytes of pixels round up to 12, which confirms that there is padding to skip.
  ASSERT_EQ(12u, image->getRowStepInBytes());
  ConvertedImage converted;
  std::string why;
  ASSERT_TRUE(convertImage(*image, converted, why)) << why;
  EXPECT_FALSE(converted.deep.valid());
  const unsigned char expected[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(0, std::memcmp(expected, converted.rgb->data(), sizeof expected));
  EXPECT_EQ(sizeof expected, converted.rgb->getTotalSizeInBytes());
}

TEST(ConvertImage, ReordersBlueFirstLayouts) {
  ConvertedImage converted;
  std::string why;
  ASSERT_TRUE(
      convertImage(*imageOf(1, 1, GL_BGR, GL_UNSIGNED_BYTE, 1, {30, 20, 10}), converted, why));
  EXPECT_EQ(10, converted.rgb->data()[0]);
  EXPECT_EQ(20, converted.rgb->data()[1]);
  EXPECT_EQ(30, converted.rgb->data()[2]);
  // Red is 200, green 100 and blue 50 under alpha 128: the products over 255 are 100.39, 50.2 and
  // 25.1, hence 100, 50 and 25.
  ASSERT_TRUE(convertImage(*imageOf(1, 1, GL_BGRA, GL_UNSIGNED_BYTE, 1, {50, 100, 200, 128}),
                           converted, why));
  EXPECT_EQ(100, converted.rgb->data()[0]);
  EXPECT_EQ(50, converted.rgb->data()[1]);
  EXPECT_EQ(25, converted.rgb->data()[2]);
}

TEST(ConvertImage, ComposesEveryAlphaOverBlackExactly) {
  // c × a / 255 to the nearest integer, for every pair.
  std::vector<unsigned char> bytes;
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a)
      bytes.insert(bytes.end(),
                   {static_cast<unsigned char>(c), 0, 0, static_cast<unsigned char>(a)});
  ConvertedImage converted;
  std::string why;
  ASSERT_TRUE(
      convertImage(*imageOf(256, 256, GL_RGBA, GL_UNSIGNED_BYTE, 1, bytes), converted, why));
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) {
      const int y = 255 - c;  // flipped
      // Adding 127 before dividing by 255 rounds to nearest, and no ties arise because 255 is odd.
      // A product of 127 gives 254 / 255 = 0 and one of 128 gives 255 / 255 = 1, so
      // composeOverBlack is checked against a different formula.
      ASSERT_EQ((c * a + 127) / 255, converted.rgb->data()[(y * 256 + a) * 3]) << c << " " << a;
    }
}

TEST(ConvertImage, FloatChannelsAreKeptDeepAndClamped) {
  const float values[] = {0.25f, 2.0f, -1.0f};
  std::vector<unsigned char> bytes(sizeof values);
  std::memcpy(bytes.data(), values, sizeof values);
  ConvertedImage converted;
  std::string why;
  ASSERT_TRUE(convertImage(*imageOf(1, 1, GL_RGB, GL_FLOAT, 1, bytes), converted, why));
  ASSERT_TRUE(converted.deep.valid());
  const float* deep = reinterpret_cast<const float*>(converted.deep->data());
  EXPECT_FLOAT_EQ(0.25f, deep[0]);
  EXPECT_FLOAT_EQ(1.0f, deep[1]);
  EXPECT_FLOAT_EQ(0.0f, deep[2]);
  // 0.25 × 255 = 63.75 rounds to 64, where truncation would give 63.
  EXPECT_EQ(64, converted.rgb->data()[0]);
  EXPECT_EQ(255, converted.rgb->data()[1]);
  EXPECT_EQ(0, converted.rgb->data()[2]);
}

TEST(ConvertImage, RefusesWhatItCannotRead) {
  ConvertedImage converted;
  std::string why;
  osg::ref_ptr<osg::Image> empty = new osg::Image;
  EXPECT_FALSE(convertImage(*empty, converted, why));
  EXPECT_EQ("image file holds no pixels", why);
  // GL_RGB passes the format check, which runs first, so the refusal comes from the channel type.
  // The 12 bytes are one pixel of three 4-byte channels.
  EXPECT_FALSE(convertImage(
      *imageOf(1, 1, GL_RGB, GL_UNSIGNED_INT, 1, std::vector<unsigned char>(12)), converted, why));
  EXPECT_EQ("unsupported channel type in image file", why);
  EXPECT_FALSE(
      convertImage(*imageOf(2, 1, GL_RG, GL_UNSIGNED_BYTE, 1, {1, 2, 3, 4}), converted, why));
  EXPECT_EQ("unsupported pixel format in image file", why);
  EXPECT_FALSE(converted.rgb.valid());
}

// An image that claims a size without the pixels for it (a decoder reports its size before it
// reads the rows); nothing may read or allocate for it.
osg::ref_ptr<osg::Image> claimedImage(int width, int height, GLenum format, GLenum type,
                                      std::vector<unsigned char>& storage) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  // NO_DELETE leaves the buffer with the vector, so storage must outlive the image.
  image->setImage(width, height, 1, format, format, type, storage.data(), osg::Image::NO_DELETE, 1);
  return image;
}

TEST(ConvertImage, RefusesImagesTooLargeToHoldBeforeAllocating) {
  // The buffer has to be non-null to get past the check for missing pixels; 64 bytes are far too
  // few for the claimed sizes.
  std::vector<unsigned char> storage(64);
  const struct {
    int width, height;
    GLenum format, type;
  } cases[] = {
      // 16-bit RGB: the float picture, 4.3 GB, would wrap osg's 32-bit size to 37 MB.
      {19000, 19000, GL_RGB, GL_UNSIGNED_SHORT},
      // 8-bit RGBA whose own size, 17 GB, osg counted as 0.
      {65536, 65536, GL_RGBA, GL_UNSIGNED_BYTE},
      // One pixel past the largest image.
      {16385, 16384, GL_RGB, GL_UNSIGNED_BYTE},
      {1, (1 << 28) + 1, GL_LUMINANCE, GL_UNSIGNED_BYTE},
  };
  for (const auto& c : cases) {
    ConvertedImage converted;
    std::string why;
    EXPECT_FALSE(
        convertImage(*claimedImage(c.width, c.height, c.format, c.type, storage), converted, why))
        << c.width << " x " << c.height;
    // Matching the whole text shows that the size check refused the image, not the earlier format
    // or type check.
    EXPECT_EQ("image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                  " pixels too large in image file",
              why);
    EXPECT_FALSE(converted.rgb.valid());
    EXPECT_FALSE(converted.deep.valid());
  }
}

TEST(ImageSize, IsCountedInSixtyFourBitsAgainstBothLimits) {
  // 16384 × 16384 is exactly 2^28 pixels: 12 bytes each need 3221225472 bytes and fit, while 16
  // need 2^32 and do not. Two sides of 2147483647 multiply to about 4.6 × 10^18, which a signed
  // 64-bit integer still holds, so the limit is compared with the true product.
  const struct {
    std::int64_t width, height, bytes;
    bool allowed;
  } cases[] = {
      {16384, 16384, 3, true},   {16384, 16384, 12, true},
      {16384, 16384, 16, false}, {16385, 16384, 1, false},
      {1 << 28, 1, 1, true},     {65536, 65537, 3, false},
      {0, 5, 3, false},          {5, -1, 3, false},
      {5, 5, 0, false},          {2147483647, 2147483647, 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.allowed, isImageSizeAllowed(c.width, c.height, c.bytes))
        << c.width << " x " << c.height << " x " << c.bytes;
}

TEST(MakeRgbImage, FillsEveryByte) {
  auto grey = makeRgbImage(5, 3, 127);
  ASSERT_NE(nullptr, grey->data());
  EXPECT_EQ(45u, grey->getTotalSizeInBytes());
  for (unsigned i = 0; i < 45; ++i) EXPECT_EQ(127, grey->data()[i]);
  // A refused size still yields an image object, so data() can be called on the result.
  EXPECT_EQ(nullptr, makeRgbImage(0, 3, 127)->data());
  // 65536 x 65537 RGB is 12 GB, which osg's 32-bit count wraps to 192 KB.
  EXPECT_EQ(nullptr, makeRgbImage(65536, 65537, 127)->data());
  // This would take 805355520 bytes, well within 32 bits, so it is the pixel limit that refuses
  // it.
  EXPECT_EQ(nullptr, makeRgbImage(16385, 16384, 127)->data());
}

}  // namespace
}  // namespace marquelle::core::movie
