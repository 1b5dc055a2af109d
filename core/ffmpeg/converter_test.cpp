#include "core/ffmpeg/converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "testing/exception_expectations.h"

extern "C" {
#include <libavutil/frame.h>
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

// A decoded picture of the test size, filled from the gradient through the converter given.
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Frame frameOf(int format, std::vector<std::uint8_t>& rgb) {
  Frame frame(av_frame_alloc());
  frame->width = kWidth;
  frame->height = kHeight;
  frame->format = format;
  if (av_frame_get_buffer(frame.get(), 32) < 0) return frame;  // a format without memory
  Converter fill(AV_PIX_FMT_RGB24, format, kWidth, kHeight);
  const Picture& converted = fill.convert(packed(rgb));
  for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
    const int rows = plane == 0 || format == AV_PIX_FMT_YUV444P ? kHeight : kHeight / 2;
    for (int y = 0; y < rows; ++y)
      std::memcpy(frame->data[plane] + y * frame->linesize[plane],
                  converted.data[plane] + y * converted.linesize[plane],
                  std::min(frame->linesize[plane], converted.linesize[plane]));
  }
  return frame;
}

int worstDifference(const Picture& back, const std::vector<std::uint8_t>& rgb) {
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x)
      worst = std::max(worst, std::abs(int(back.data[0][y * back.linesize[0] + x]) -
                                       int(rgb[y * kWidth * 3 + x])));
  return worst;
}

TEST(Converter, FollowsAFormatChangeAndRefusesAFormatItCannotRead) {
  auto rgb = gradient();
  Converter converter(AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB24, kWidth, kHeight);
  const Frame yuv420 = frameOf(AV_PIX_FMT_YUV420P, rgb);
  const Frame yuv444 = frameOf(AV_PIX_FMT_YUV444P, rgb);
  // A hardware format: libswscale cannot read it, and the picture holds no planes at all.
  Frame hardware(av_frame_alloc());
  hardware->width = kWidth;
  hardware->height = kHeight;
  hardware->format = AV_PIX_FMT_VAAPI;

  ASSERT_NE(nullptr, converter.convertFrame(*yuv420));
  EXPECT_LE(worstDifference(converter.getPicture(), rgb), 12);
  ASSERT_NE(nullptr, converter.convertFrame(*yuv444));
  EXPECT_LE(worstDifference(converter.getPicture(), rgb), 12);
  // The failed change leaves the converter usable: the next pictures convert as before.
  expectThrowsMessage([&] { converter.convertFrame(*hardware); },
                      "Converter: unsupported pixel format vaapi in decoded picture");
  ASSERT_NE(nullptr, converter.convertFrame(*yuv444));
  EXPECT_LE(worstDifference(converter.getPicture(), rgb), 12);
  ASSERT_NE(nullptr, converter.convertFrame(*yuv420));
  EXPECT_LE(worstDifference(converter.getPicture(), rgb), 12);

  // A picture of another size is not converted.
  Frame smaller(av_frame_alloc());
  smaller->width = kWidth / 2;
  smaller->height = kHeight;
  smaller->format = AV_PIX_FMT_YUV420P;
  EXPECT_EQ(nullptr, converter.convertFrame(*smaller));
}

// A picture of flat brightness whose blue-difference chroma rises by 4 levels a chroma sample
// along the rows or down the columns: converted to RGB, blue must rise evenly from pixel to pixel,
// where a chroma sample repeated over the pixels it covers rises in steps of twice as much
// between pixels that stay alike.
TEST(Converter, InterpolatesTheColourOfEveryPixelFromTheChromaAroundIt) {
  struct Case {
    AVPixelFormat mFormat;
    const char* mName;
    bool mAlongRows;  // else down the columns
  };
  const Case cases[] = {{AV_PIX_FMT_YUV420P, "4:2:0 along the rows", true},
                        {AV_PIX_FMT_YUV420P, "4:2:0 down the columns", false},
                        {AV_PIX_FMT_YUV422P, "4:2:2 along the rows", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    Frame frame(av_frame_alloc());
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = c.mFormat;
    ASSERT_EQ(0, av_frame_get_buffer(frame.get(), 32));
    const int chromaRows = c.mFormat == AV_PIX_FMT_YUV420P ? kHeight / 2 : kHeight;
    for (int y = 0; y < kHeight; ++y)
      std::memset(frame->data[0] + y * frame->linesize[0], 128, kWidth);
    for (int y = 0; y < chromaRows; ++y) {
      for (int x = 0; x < kWidth / 2; ++x) {
        frame->data[1][y * frame->linesize[1] + x] =
            static_cast<std::uint8_t>(80 + 4 * (c.mAlongRows ? x : y));
        frame->data[2][y * frame->linesize[2] + x] = 128;
      }
    }
    Converter converter(c.mFormat, AV_PIX_FMT_RGB24, kWidth, kHeight);
    ASSERT_NE(nullptr, converter.convertFrame(*frame));
    const Picture& rgb = converter.getPicture();
    const auto blue = [&](int x, int y) {
      return int(rgb.data[0][y * rgb.linesize[0] + 3 * x + 2]);
    };
    // Away from the edges, where the interpolation repeats the outermost samples, each step
    // between neighbours against the mean step.
    std::vector<int> steps;
    for (int y = 4; y < kHeight - 5; ++y)
      for (int x = 4; x < kWidth - 5; ++x)
        steps.push_back(c.mAlongRows ? blue(x + 1, y) - blue(x, y) : blue(x, y + 1) - blue(x, y));
    double mean = 0.0;
    for (const int step : steps) mean += step;
    mean /= static_cast<double>(steps.size());
    EXPECT_NEAR(4.0, mean, 0.3);  // 2.018 blue levels a chroma level, two levels a pixel
    double worst = 0.0;
    for (const int step : steps) worst = std::max(worst, std::fabs(step - mean));
    EXPECT_LE(worst, 1.5) << "mean step " << mean;
  }
}

}  // namespace
}  // namespace marquelle::core::ffmpeg
