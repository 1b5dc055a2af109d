#pragma once

// Input clips for the render tests: the frames of a synthetic nodal clip (testing/nodal_clip.h)
// held in memory, with the clip's true camera move, so that render faults show apart from
// analysis ones; a direct render of the synthetic panorama through an output camera to compare
// renders with; the output pixels that some input frame covers; and a clip that counts the
// frames held at once. Header-only; a test that includes it links core_render and
// marquelle_testing.

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/geometry/quaternion.h"
#include "core/geometry/region/region.h"
#include "core/image/image.h"
#include "core/render/camera_move.h"
#include "core/render/frame.h"
#include "core/render/input_clip.h"
#include "core/sequence/sequence.h"
#include "testing/memory_movie.h"
#include "testing/nodal_clip.h"
#include "testing/nodal_frames.h"
#include "testing/true_camera_move.h"

namespace marquelle::testing {

inline std::vector<core::image::Image<float, 3>> renderPlanarFrames(const NodalClipSpec& spec) {
  std::vector<core::image::Image<float, 3>> frames;
  for (int k = 0; k < static_cast<int>(spec.poses.size()); ++k) {
    frames.push_back(renderPlanarFrame(spec, k));
  }
  return frames;
}

// The clip's true camera move as render frames, without rolling-shutter models.
inline core::render::CameraMove<core::render::Frame> trueRenderCameraMove(
    const NodalClipSpec& spec) {
  std::vector<core::render::Frame> frames;
  for (int k = 0; k < static_cast<int>(spec.poses.size()); ++k) {
    frames.emplace_back(trueRotation(spec, k), spec.poses[k].focalLength);
  }
  return core::render::CameraMove<core::render::Frame>(std::move(frames));
}

// A clip that counts the input frames held at once: frames the cache keeps between their fetch
// and release, and frames it hands out uncached while their keep-alive image lives. The counts
// may be read on any thread.
class HoldingClip : public core::render::InputClip {
 public:
  using InputClip::InputClip;
  FrameView getFrame(int index, std::shared_ptr<FrameImage>& keepAlive) override {
    const FrameView view = InputClip::getFrame(index, keepAlive);
    if (view.isEmpty()) return view;
    std::lock_guard<std::mutex> lock(mMutex);
    if (keepAlive) {
      mUncached.push_back(keepAlive);
    } else {
      ++mCachedInUse;
    }
    mMostHeld = std::max(mMostHeld, heldLocked());
    return view;
  }
  bool releaseFrame(int index) override {
    const bool known = InputClip::releaseFrame(index);
    std::lock_guard<std::mutex> lock(mMutex);
    if (known) --mCachedInUse;
    return known;
  }
  int held() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return heldLocked();
  }
  int mostHeld() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMostHeld;
  }

 private:
  int heldLocked() const {
    int alive = mCachedInUse;
    for (const std::weak_ptr<FrameImage>& image : mUncached) alive += image.expired() ? 0 : 1;
    return alive;
  }

  mutable std::mutex mMutex;
  int mCachedInUse = 0;
  int mMostHeld = 0;
  std::vector<std::weak_ptr<FrameImage>> mUncached;
};

// An input clip of every frame, in order, over an in-memory movie of them.
inline std::shared_ptr<core::render::InputClip> makeInputClip(
    std::vector<core::image::Image<float, 3>> frames,
    const core::render::CameraMove<core::render::Frame>& cameraMove,
    const std::vector<core::geometry::region::Region>& regions = {}) {
  const int count = static_cast<int>(frames.size());
  const MemoryMovie movie(std::move(frames));
  const core::sequence::Sequence indices(0, count - 1);
  if (regions.empty()) {
    return std::make_shared<core::render::InputClip>(movie, cameraMove, indices);
  }
  return std::make_shared<core::render::InputClip>(movie, cameraMove, indices, regions);
}

// The ray through pixel (x, y) of a width × height camera of square pixels, in camera space (the
// clip's own convention, written out again here).
inline Direction cameraRay(int width, int height, double focalLength, double x, double y) {
  return Direction{-2.0 * (x - (width - 1) / 2.0) / width, -2.0 * (y - (height - 1) / 2.0) / width,
                   focalLength};
}

inline Direction toWorld(const core::geometry::Quaternion& rotation, const Direction& d) {
  const core::geometry::Point3<double> r =
      rotation.rotate(core::geometry::Point3<double>(d[0], d[1], d[2]));
  return Direction{r.mX, r.mY, r.mZ};
}

// The synthetic panorama seen through an output camera (rotation camera to world, focal length),
// supersampled as the clip's frames are, but not quantised; with the detail of a detailed clip's
// detailWavelength when it is not 0.
inline core::image::Image<float, 3> renderDirect(const core::geometry::Quaternion& rotation,
                                                 double focalLength, int width, int height,
                                                 int supersampling = 3,
                                                 double detailWavelength = 0.0) {
  const std::optional<DetailTexture> detail =
      detailWavelength > 0 ? std::optional<DetailTexture>(detailWavelength) : std::nullopt;
  core::image::Image<float, 3> image(width, height);
  const auto& view = image.view();
  const int s = std::max(1, supersampling);
  const core::geometry::Quaternion turn = rotation;
  turn.rotate(core::geometry::Point3<double>(0, 0, 1));  // fills its cache before threads share it
  auto rows = [&](int first, int step) {
    for (int y = first; y < height; y += step) {
      for (int x = 0; x < width; ++x) {
        double sum[3] = {0, 0, 0};
        for (int j = 0; j < s; ++j) {
          for (int i = 0; i < s; ++i) {
            const auto c = sceneColour(
                detail ? &*detail : nullptr,
                toWorld(turn, cameraRay(width, height, focalLength, x + (i + 0.5) / s - 0.5,
                                        y + (j + 0.5) / s - 0.5)));
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
          }
        }
        for (int k = 0; k < 3; ++k)
          view.plane(k)[y * width + x] = static_cast<float>(sum[k] / (s * s));
      }
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < 4; ++t) workers.emplace_back(rows, t, 4);
  rows(0, 4);
  for (auto& worker : workers) worker.join();
  return image;
}

// Per output pixel: whether the ray through its centre meets some frame of the clip strictly
// more than half a pixel inside the frame's outer pixel centres, as the renders require.
inline std::vector<char> coveredPixels(const NodalClipSpec& spec,
                                       const core::geometry::Quaternion& rotation,
                                       double focalLength, int width, int height) {
  std::vector<char> covered(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Direction d = toWorld(rotation, cameraRay(width, height, focalLength, x, y));
      for (int k = 0; k < static_cast<int>(spec.poses.size()); ++k) {
        double px = 0;
        double py = 0;
        if (worldToPixel(spec, k, d, px, py) && px > 0.5 && px < spec.width - 0.5 && py > 0.5 &&
            py < spec.height - 0.5) {
          covered[static_cast<std::size_t>(y) * width + x] = 1;
          break;
        }
      }
    }
  }
  return covered;
}

// Pixels whose whole 3 × 3 neighbourhood has the given coverage (1 px inside or outside the edge).
inline std::vector<char> erodedMask(const std::vector<char>& covered, int width, int height,
                                    char value) {
  std::vector<char> mask(covered.size(), 0);
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      bool all = true;
      for (int j = -1; j <= 1 && all; ++j) {
        for (int i = -1; i <= 1 && all; ++i) {
          all = covered[static_cast<std::size_t>(y + j) * width + x + i] == value;
        }
      }
      mask[static_cast<std::size_t>(y) * width + x] = all;
    }
  }
  return mask;
}

struct ImageError {
  double mMeanAbsolute = 0.0;  // per channel, 0 … 1
  double mPsnr = 0.0;          // dB against a peak of 1
  int mPixels = 0;
};

// The error of an image against a reference over the masked pixels.
template <typename A, typename B>
ImageError compareImages(const A& image, const B& reference, const std::vector<char>& mask) {
  double absolute = 0.0;
  double squares = 0.0;
  ImageError error;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      if (!mask[static_cast<std::size_t>(y) * reference.width() + x]) continue;
      ++error.mPixels;
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(image.plane(c)[y * image.stride() + x]) -
                         reference.plane(c)[y * reference.stride() + x];
        absolute += std::fabs(d);
        squares += d * d;
      }
    }
  }
  const double n = 3.0 * std::max(1, error.mPixels);
  error.mMeanAbsolute = absolute / n;
  error.mPsnr = squares > 0.0 ? 10.0 * std::log10(n / squares) : 1e9;
  return error;
}

}  // namespace marquelle::testing
