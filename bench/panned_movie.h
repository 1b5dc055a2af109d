#pragma once

// The long HD movie of the main road's benchmark: frames of 1920 × 1080 of the detailed synthetic
// scene (testing/nodal_clip.h), a 53° field panning by 0.04° a frame about the vertical, encoded
// by Debian's ffmpeg as H.264 4:2:0 (crf 18, 25 fps, a key frame every 250 frames), as cameras
// write footage. Made once and kept beside the benchmark in the build tree, untimed.
//
// Filming 1500 such frames directly, several scene samples per pixel, takes many processor
// minutes; a pan about the vertical only adds its angle to the longitude of every ray, so the
// scene is sampled once on a grid of longitude and latitude covering the whole pan, a cell a
// quarter of the pan's step (0.01°, under half a pixel at the frame's centre, a seventh of the
// scene's finest detail), and each frame is a bilinear lookup of that grid at the same place
// shifted by a whole number of grid columns. The frames' geometry is the pan's exactly; only
// their texture is the grid's interpolation of the scene's.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/run_program.h"
#include "testing/nodal_clip.h"

namespace marquelle::bench {

class PannedMovie {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;
  static constexpr double kFieldDegrees = 53.0;
  static constexpr double kPanDegrees = 0.04;  // a frame
  static constexpr int kKeyFrameInterval = 250;

  // The clip's truth: its frames' poses.
  static testing::NodalClipSpec spec(int frames) {
    constexpr double kDegree = M_PI / 180.0;
    testing::NodalPose start;
    start.focalLength = testing::focalLengthForFieldOfView(kFieldDegrees);
    testing::NodalClipSpec spec = testing::makeDetailedClip(
        testing::makeSteadyClip(kWidth, kHeight, frames, start, kPanDegrees * kDegree, 0.0, 0.0));
    spec.supersampling = kSupersampling;
    return spec;
  }

  // The movie of that many frames in the folder, made unless an earlier run made it; throws
  // when ffmpeg cannot make it.
  static std::string made(int frames, const std::filesystem::path& folder) {
    const std::filesystem::path movie = folder / ("pan-" + std::to_string(frames) + ".mp4");
    if (std::filesystem::exists(movie)) return movie.string();
    std::filesystem::create_directories(folder);
    // Written under another name and renamed when whole, so that a run stopped halfway leaves
    // no movie that a later run would take for made.
    const std::filesystem::path part = movie.string() + ".part";
    const PannedMovie maker(spec(frames));
    const bool encoded = runProgram(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
         "-s", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-framerate", "25", "-i",
         "-", "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p", "-g",
         std::to_string(kKeyFrameInterval), "-keyint_min", std::to_string(kKeyFrameInterval),
         "-sc_threshold", "0", "-f", "mp4", part.string()},
        [&](int fd) {
          std::vector<std::uint8_t> rgb;
          for (int frame = 0; frame < frames; ++frame) {
            maker.frame(frame, rgb);
            if (!writeAll(fd, rgb.data(), rgb.size())) return false;
          }
          return true;
        });
    if (!encoded) {
      std::filesystem::remove(part);
      throw std::runtime_error("ffmpeg could not encode the panned movie " + movie.string());
    }
    std::filesystem::rename(part, movie);
    return movie.string();
  }

 private:
  static constexpr int kSupersampling = 1;  // samples a pixel along each axis
  static constexpr int kGridColumnsPerFrame = 4;  // the grid's step: a quarter of the pan's

  explicit PannedMovie(const testing::NodalClipSpec& spec)
      : mStep(spec.poses.size() > 1 ? spec.poses[1].yaw - spec.poses[0].yaw : 1e-3),
        mThreads(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8)) {
    const double cell = mStep / kGridColumnsPerFrame;
    // Where frame 0's samples look, in longitude and latitude.
    const int s = kSupersampling;
    std::vector<double> longitudes(static_cast<std::size_t>(kWidth) * kHeight * s * s);
    std::vector<double> latitudes(longitudes.size());
    double lonLow = 1e9, lonHigh = -1e9, latLow = 1e9, latHigh = -1e9;
    std::size_t at = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int j = 0; j < s; ++j)
          for (int i = 0; i < s; ++i, ++at) {
            const testing::Direction d = testing::pixelToWorld(
                spec, 0, x + (i + 0.5) / s - 0.5, y + (j + 0.5) / s - 0.5);
            longitudes[at] = std::atan2(d[0], d[2]);
            latitudes[at] = std::atan2(d[1], std::hypot(d[0], d[2]));
            lonLow = std::min(lonLow, longitudes[at]);
            lonHigh = std::max(lonHigh, longitudes[at]);
            latLow = std::min(latLow, latitudes[at]);
            latHigh = std::max(latHigh, latitudes[at]);
          }
    // The pan turns the rays towards growing longitude: the last frame must see its pixels'
    // directions at frame 0's longitudes plus its yaw, which this checks at one corner.
    const double yawLast = spec.poses.back().yaw - spec.poses.front().yaw;
    const testing::Direction corner = testing::pixelToWorld(
        spec, static_cast<int>(spec.poses.size()) - 1, 0.5 / s - 0.5, 0.5 / s - 0.5);
    if (std::fabs(std::remainder(std::atan2(corner[0], corner[2]) - longitudes[0] - yawLast,
                                 2 * M_PI)) > 1e-9)
      throw std::logic_error("the pan does not add its yaw to the longitudes");
    mLonOrigin = lonLow - cell;
    mLatOrigin = latLow - cell;
    mColumns = static_cast<int>(std::ceil((lonHigh + yawLast - mLonOrigin) / cell)) + 3;
    mRows = static_cast<int>(std::ceil((latHigh - mLatOrigin) / cell)) + 3;
    mCell = cell;

    mSamples.resize(longitudes.size());
    for (std::size_t k = 0; k < longitudes.size(); ++k) {
      const double u = (longitudes[k] - mLonOrigin) / cell;
      const double v = (latitudes[k] - mLatOrigin) / cell;
      const double cu = std::floor(u), cv = std::floor(v);
      mSamples[k] = {static_cast<std::uint32_t>(cv) * static_cast<std::uint32_t>(mColumns) +
                         static_cast<std::uint32_t>(cu),
                     static_cast<float>(u - cu), static_cast<float>(v - cv)};
    }

    // The scene on the grid, in 16-bit units.
    const std::optional<testing::DetailTexture> detail =
        spec.detailWavelength > 0 ? std::optional<testing::DetailTexture>(spec.detailWavelength)
                                  : std::nullopt;
    mGrid.resize(static_cast<std::size_t>(mColumns) * mRows * 3);
    parallelRows(mRows, [&](int row) {
      const double lat = mLatOrigin + row * cell;
      for (int column = 0; column < mColumns; ++column) {
        const double lon = mLonOrigin + column * cell;
        const testing::Direction d{std::cos(lat) * std::sin(lon), std::sin(lat),
                                   std::cos(lat) * std::cos(lon)};
        const std::array<float, 3> c = testing::sceneColour(detail ? &*detail : nullptr, d);
        std::uint16_t* out = &mGrid[(static_cast<std::size_t>(row) * mColumns + column) * 3];
        for (int k = 0; k < 3; ++k)
          out[k] = static_cast<std::uint16_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 65535.0f));
      }
    });
  }

  // Frame `frame` as interleaved 8-bit RGB.
  void frame(int frame, std::vector<std::uint8_t>& rgb) const {
    rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    const std::size_t shift = static_cast<std::size_t>(frame) * kGridColumnsPerFrame;
    const std::size_t below = static_cast<std::size_t>(mColumns) * 3;
    constexpr int kPerPixel = kSupersampling * kSupersampling;
    parallelRows(kHeight, [&](int y) {
      for (int x = 0; x < kWidth; ++x) {
        std::array<float, 3> sum{0, 0, 0};
        const Sample* sample = &mSamples[(static_cast<std::size_t>(y) * kWidth + x) * kPerPixel];
        for (int n = 0; n < kPerPixel; ++n) {
          const Sample& p = sample[n];
          const std::uint16_t* g = &mGrid[(p.mIndex + shift) * 3];
          const float a = (1 - p.mU) * (1 - p.mV), b = p.mU * (1 - p.mV), c = (1 - p.mU) * p.mV,
                      d = p.mU * p.mV;
          for (int k = 0; k < 3; ++k)
            sum[k] += a * g[k] + b * g[k + 3] + c * g[below + k] + d * g[below + k + 3];
        }
        std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
        for (int k = 0; k < 3; ++k)
          out[k] = static_cast<std::uint8_t>(
              std::lround(sum[k] * (255.0f / 65535.0f / kPerPixel)));
      }
    });
  }

  template <class Row>
  void parallelRows(int rows, const Row& row) const {
    std::vector<std::thread> workers;
    const auto band = [&](int first) {
      for (int r = first; r < rows; r += mThreads) row(r);
    };
    for (int t = 1; t < mThreads; ++t) workers.emplace_back(band, t);
    band(0);
    for (std::thread& worker : workers) worker.join();
  }

  struct Sample {
    std::uint32_t mIndex;  // grid cell of frame 0, in pixels of the grid
    float mU;
    float mV;
  };

  double mStep;
  int mThreads;
  double mLonOrigin = 0, mLatOrigin = 0, mCell = 0;
  int mColumns = 0, mRows = 0;
  std::vector<Sample> mSamples;      // frame 0's, kSupersampling² a pixel
  std::vector<std::uint16_t> mGrid;  // interleaved RGB, rows of growing latitude
};

}  // namespace marquelle::bench
