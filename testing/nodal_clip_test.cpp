#include "testing/nodal_clip.h"

#include <cmath>

#include <gtest/gtest.h>

#include "testing/random.h"
#include "testing/temporary_directory.h"

namespace marquelle::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

TEST(NodalClipGeometry, ConventionsOfTheCameraFrame) {
  NodalClipSpec spec;
  spec.width = 101;
  spec.height = 81;
  spec.poses = {NodalPose{0, 0, 0, 1.0}, NodalPose{30 * kDeg, 0, 0, 1.0}};
  // The centre pixel looks along +z.
  Direction d = pixelToWorld(spec, 0, 50, 40);
  EXPECT_NEAR(0.0, d[0], 1e-12);
  EXPECT_NEAR(0.0, d[1], 1e-12);
  EXPECT_NEAR(1.0, d[2], 1e-12);
  // x points to the left of the picture, y up; a focal length of 1 gives a 90° field.
  d = pixelToWorld(spec, 0, -0.5, 40);
  EXPECT_NEAR(45 * kDeg, std::atan2(d[0], d[2]), 1e-12);
  d = pixelToWorld(spec, 0, 50, -0.5);
  EXPECT_GT(d[1], 0.0);
  EXPECT_NEAR(1.0, focalLengthForFieldOfView(90.0), 1e-12);
  // A positive yaw turns the optical axis towards +x.
  d = pixelToWorld(spec, 1, 50, 40);
  EXPECT_NEAR(std::sin(30 * kDeg), d[0], 1e-12);
  EXPECT_NEAR(std::cos(30 * kDeg), d[2], 1e-12);
}

TEST(NodalClipGeometry, PixelsRoundTripThroughTheWorld) {
  NodalClipSpec spec;
  spec.width = 640;
  spec.height = 480;
  spec.pixelAspect = 1.1;
  for (int i = 0; i < 50; ++i)
    spec.poses.push_back({uniform(-3, 3), uniform(-1.2, 1.2), uniform(-3, 3), uniform(0.5, 4)});
  for (int frame = 0; frame < 50; ++frame) {
    const double px = uniform(-10, 650), py = uniform(-10, 490);
    double qx = 0, qy = 0;
    ASSERT_TRUE(mapPixel(spec, frame, frame, px, py, qx, qy));
    EXPECT_NEAR(px, qx, 1e-9);
    EXPECT_NEAR(py, qy, 1e-9);
  }
  // A direction behind the camera is refused and leaves the outputs alone.
  double qx = -7, qy = -7;
  spec.poses[0] = NodalPose{};
  EXPECT_FALSE(worldToPixel(spec, 0, Direction{0, 0, -1}, qx, qy));
  EXPECT_EQ(-7, qx);
  EXPECT_EQ(-7, qy);
}

TEST(NodalClipGeometry, RollTurnsThePictureAboutItsCentre) {
  NodalClipSpec spec = makeSteadyClip(200, 200, 2, NodalPose{0, 0, 0, 2.0}, 0, 0, 90 * kDeg);
  double qx = 0, qy = 0;
  // A point right of the centre of frame 0 is seen above or below the centre in frame 1.
  ASSERT_TRUE(mapPixel(spec, 0, 1, 150, 99.5, qx, qy));
  EXPECT_NEAR(99.5, qx, 1e-9);
  EXPECT_NEAR(50.5, std::abs(qy - 99.5), 1e-9);
}

double bilinear(const std::vector<std::uint8_t>& rgb, int w, double x, double y, int k) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double tx = x - x0, ty = y - y0;
  auto p = [&](int xi, int yi) { return rgb[(static_cast<size_t>(yi) * w + xi) * 3 + k]; };
  return (p(x0, y0) * (1 - tx) + p(x0 + 1, y0) * tx) * (1 - ty) +
         (p(x0, y0 + 1) * (1 - tx) + p(x0 + 1, y0 + 1) * tx) * ty;
}

// Mean absolute colour difference between frame 0 at p and frame 1 at the mapped position,
// optionally displaced, over an interior grid.
double meanDifference(const NodalClipSpec& spec, double displacement) {
  const auto a = renderFrame(spec, 0);
  const auto b = renderFrame(spec, 1);
  double sum = 0;
  int n = 0;
  for (int y = 20; y < spec.height - 20; y += 3)
    for (int x = 20; x < spec.width - 20; x += 3) {
      double qx, qy;
      if (!mapPixel(spec, 0, 1, x, y, qx, qy)) continue;
      qx += displacement;
      if (qx < 0 || qy < 0 || qx > spec.width - 2 || qy > spec.height - 2) continue;
      for (int k = 0; k < 3; ++k)
        sum += std::abs(a[(static_cast<size_t>(y) * spec.width + x) * 3 + k] -
                        bilinear(b, spec.width, qx, qy, k));
      ++n;
    }
  return sum / (3.0 * n);
}

TEST(NodalClipRendering, FramesAgreeWhereTheTruthSaysTheyOverlap) {
  const NodalClipSpec plain =
      makeSteadyClip(160, 120, 2, NodalPose{0.3, 0.05, 0, focalLengthForFieldOfView(53)},
                     1.0 * kDeg, 0.4 * kDeg, 0.2 * kDeg, 1.01);
  for (const NodalClipSpec& spec : {plain, makeDetailedClip(plain)}) {
    SCOPED_TRACE(spec.detailWavelength);
    const double aligned = meanDifference(spec, 0.0);
    const double displaced = meanDifference(spec, 3.0);
    EXPECT_LT(aligned, 4.0);  // in 8-bit levels
    EXPECT_GT(displaced, 3 * aligned);
  }
}

// Mean square difference (8-bit levels) of the green channel between pixels `step` apart along
// rows and along columns.
double structure(const std::vector<std::uint8_t>& rgb, int width, int height, int step) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y + step < height; ++y)
    for (int x = 0; x + step < width; ++x) {
      const int g = rgb[(static_cast<size_t>(y) * width + x) * 3 + 1];
      const int right = rgb[(static_cast<size_t>(y) * width + x + step) * 3 + 1];
      const int below = rgb[(static_cast<size_t>(y + step) * width + x) * 3 + 1];
      sum += (g - right) * (g - right) + (g - below) * (g - below);
      n += 2;
    }
  return sum / n;
}

TEST(NodalClipRendering, DetailedSceneHasTextureAtEveryScaleOfAnHdFrame) {
  NodalClipSpec plain =
      makeSteadyClip(1280, 720, 1, NodalPose{0.2, 0.05, 0, focalLengthForFieldOfView(53)}, 0, 0, 0);
  plain.supersampling = 1;
  const NodalClipSpec detailed = makeDetailedClip(plain);
  EXPECT_EQ(0.0, plain.detailWavelength);
  // 2.5 pixels at the centre of the frame.
  EXPECT_NEAR(2.5 * 2.0 / (1280 * plain.poses[0].focalLength), detailed.detailWavelength, 1e-15);
  const auto plainFrame = renderFrame(plain, 0);
  const auto detailedFrame = renderFrame(detailed, 0);
  EXPECT_EQ(detailedFrame, renderFrame(detailed, 0));
  // With the same contrast in every octave, neighbouring pixels differ by a good part of what
  // pixels 16 apart do (a fifth with every octave down to the pixel alike, a tenth here, where the
  // finest octave is two and a half pixels); the panorama alone, whose pixel spans three of
  // these, is smooth at the pixel's scale (a fortieth).
  const double detailedRatio = structure(detailedFrame, 1280, 720, 1) /
                               structure(detailedFrame, 1280, 720, 16);
  const double plainRatio =
      structure(plainFrame, 1280, 720, 1) / structure(plainFrame, 1280, 720, 16);
  EXPECT_GT(detailedRatio, 0.08);
  EXPECT_LT(plainRatio, 0.04);
  // Each octave from 1 to 32 pixels adds about as much as the one before.
  double below = structure(detailedFrame, 1280, 720, 1);
  double added = below;
  for (int step = 2; step <= 32; step *= 2) {
    const double d = structure(detailedFrame, 1280, 720, step);
    EXPECT_GT(d - below, 0.6 * added) << step;
    EXPECT_LT(d - below, 2.0 * added) << step;
    added = d - below;
    below = d;
  }
}

TEST(NodalClipRendering, DetailIsContinuousAcrossTheSeamAndAboutZeroOnAverage) {
  const DetailTexture detail(0.001);
  const double lat = 0.1;
  auto at = [&](double lon) {
    return detail.at({std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)});
  };
  const auto east = at(kPi - 1e-7);
  const auto west = at(-kPi + 1e-7);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(east[k], west[k], 1e-3);
  double sum = 0;
  double squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const float v = at(uniform(-kPi, kPi))[1];
    sum += v;
    squares += v * v;
  }
  EXPECT_LT(std::abs(sum / n), 0.01);
  EXPECT_GT(std::sqrt(squares / n), 0.1);
  EXPECT_LT(std::sqrt(squares / n), 0.25);
}

TEST(NodalClipRendering, HasTextureEverywhereAndIsDeterministic) {
  const NodalClipSpec spec =
      makeSteadyClip(320, 240, 1, NodalPose{-1.0, 0.1, 0, focalLengthForFieldOfView(37)}, 0, 0, 0);
  const auto frame = renderFrame(spec, 0);
  EXPECT_EQ(frame, renderFrame(spec, 0));
  int textured = 0, total = 0;
  for (int y = 0; y < spec.height; y += 2)
    for (int x = 0; x + 1 < spec.width; x += 2) {
      const size_t i = (static_cast<size_t>(y) * spec.width + x) * 3;
      textured += std::abs(frame[i] - frame[i + 3]) + std::abs(frame[i + 1] - frame[i + 4]) > 3;
      ++total;
    }
  EXPECT_GT(textured, total / 5);
}

TEST(NodalClipFiles, WritesNumberedPngFramesThatReadBack) {
  TemporaryDirectory dir;
  NodalClipSpec spec =
      makeSteadyClip(64, 48, 3, NodalPose{0, 0, 0, 2.0}, 2 * kDeg, 0, 0);
  spec.noiseSigma = 0.02;
  const auto paths = writeClip(spec, dir.path().string(), "shot");
  ASSERT_EQ(3u, paths.size());
  EXPECT_EQ(dir.file("shot0001.png"), paths[0]);
  EXPECT_EQ(dir.file("shot0003.png"), paths[2]);
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(readPng(paths[1], w, h, rgb));
  EXPECT_EQ(64, w);
  EXPECT_EQ(48, h);
  EXPECT_EQ(renderFrame(spec, 1), rgb);
  // Noise changes pixels but not their mean level.
  NodalClipSpec clean = spec;
  clean.noiseSigma = 0;
  const auto plain = renderFrame(clean, 1);
  double diff = 0;
  int changed = 0;
  for (size_t i = 0; i < rgb.size(); ++i) {
    diff += rgb[i] - plain[i];
    changed += rgb[i] != plain[i];
  }
  EXPECT_GT(changed, static_cast<int>(rgb.size() / 2));
  EXPECT_LT(std::abs(diff / rgb.size()), 0.5);
  EXPECT_FALSE(readPng(dir.file("missing.png"), w, h, rgb));
}

}  // namespace
}  // namespace marquelle::testing
