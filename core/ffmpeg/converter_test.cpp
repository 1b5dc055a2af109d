#include "core/ffmpeg/converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testing/exception_expectations.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace marquelle::core::ffmpeg {
namespace {

using testing::expectThrowsMessage;

constexpr int kWidth = 48;
constexpr int kHeight = 32;

// Smooth packed RGB, so that chroma subsampling loses little.
std::vector<std::uint8_t> gradient() {
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgb[(y * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(40 + 3 * x);
      p[1] = static_cast<std::uint8_t>(30 + 5 * y);
      p[2] = static_cast<std::uint8_t>(200 - 2 * x - y);
    }
  return rgb;
}

Picture packed(std::vector<std::uint8_t>& rgb) {
  Picture picture;
  picture.data[0] = rgb.data();
  picture.linesize[0] = kWidth * 3;
  return picture;
}

TEST(Converter, RgbToPlanarFloatKeepsEveryValueWithinALevel) {
  auto rgb = gradient();
  Converter converter(AV_PIX_FMT_RGB24, AV_PIX_FMT_GBRPF32LE, kWidth, kHeight);
  const Picture& planes = converter.convert(packed(rgb));
  EXPECT_EQ(&planes, &converter.getPicture());
  // GBR plane order: plane 0 green, 1 blue, 2 red.
  const int channelOfPlane[3] = {1, 2, 0};
  for (unsigned plane = 0; plane < 3; ++plane) {
    ASSERT_GE(converter.getPlaneStride(plane), kWidth * 4);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const float*>(converter.getPlaneData(plane) +
                                                       y * converter.getPlaneStride(plane));
      for (int x = 0; x < kWidth; ++x)
        ASSERT_NEAR(rgb[(y * kWidth + x) * 3 + channelOfPlane[plane]] / 255.0f, row[x], 1.0f / 255)
            << "plane " << plane << " at " << x << "," << y;
    }
  }
}

TEST(Converter, RoundTripThroughYuvStaysClose) {
  auto rgb = gradient();
  Converter toYuv(AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P, kWidth, kHeight);
  Converter toRgb(AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB24, kWidth, kHeight);
  const Picture& back = toRgb.convert(toYuv.convert(packed(rgb)));
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x)
      worst = std::max(worst, std::abs(int(back.data[0][y * back.linesize[0] + x]) -
                                       int(rgb[y * kWidth * 3 + x])));
  EXPECT_LE(worst, 12);
  // The destination is reused: a second conversion writes into the same planes.
  const std::uint8_t* first = back.data[0];
  EXPECT_EQ(first, toRgb.convert(toYuv.getPicture()).data[0]);
}

TEST(Converter, RefusesWhatItCannotConvert) {
  expectThrowsMessage([] { Converter(AV_PIX_FMT_NONE, AV_PIX_FMT_RGB24, kWidth, kHeight); },
                      "Converter: failed to allocate an image converter context");
  expectThrowsMessage([] { Converter(AV_PIX_FMT_RGB24, 100000, kWidth, kHeight); },
                      "Converter: failed to allocate an image converter context");
  expectThrowsMessage([] { Converter(AV_PIX_FMT_RGB24, AV_PIX_FMT_RGB24, 0, kHeight); },
                      "Converter: failed to allocate an image converter context");
  Converter converter(AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P, kWidth, kHeight);
  expectThrowsMessage([&] { converter.getPlaneData(4); }, "planeIndex out of valid range [0, 3]");
  expectThrowsMessage([&] { converter.getPlaneStride(4); },
                      "planeIndex out of valid range [0, 3]");
  EXPECT_EQ(nullptr, converter.getPlaneData(3));
  EXPECT_GE(converter.getPlaneStride(1), kWidth / 2);
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
