#pragma once

// What the render tests record of a render and compare: the progress reports with a copy of the
// image of every complete frame, a steadily turning synthetic clip with the 53-degree lens, the
// output cameras that look as the clip's frames do, and bit-for-bit image equality. Header-only.

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "core/image/image.h"
#include "core/render/frame.h"
#include "core/render/renderer.h"
#include "testing/nodal_clip.h"
#include "testing/true_camera_move.h"

namespace marquelle::testing {

struct Report {
  int mFrame;
  bool mComplete;
  bool mFinal;

  bool operator==(const Report& o) const {
    return mFrame == o.mFrame && mComplete == o.mComplete && mFinal == o.mFinal;
  }
};
inline std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "{" << r.mFrame << (r.mComplete ? " complete" : "") << (r.mFinal ? " final" : "")
             << "}";
}

// Every report, and a copy of the image of each complete one.
struct Recorder {
  std::vector<Report> mReports;
  std::vector<core::image::Image<float, 3>> mImages;
  // Answers false to report number mStopAt (from 0), true otherwise.
  int mStopAt = -1;

  core::render::Renderer::ProgressCallback callback() {
    return [this](core::render::Renderer::ProgressReport report) {
      mReports.push_back({report.mFrameIndex, report.mFrameIsComplete, report.mIsFinal});
      if (report.mFrameIsComplete) mImages.emplace_back(report.mImageView);
      return static_cast<int>(mReports.size()) - 1 != mStopAt;
    };
  }
};

inline std::vector<Report> completeReports(const Recorder& recorder) {
  std::vector<Report> complete;
  for (const Report& r : recorder.mReports) {
    if (r.mComplete) complete.push_back(r);
  }
  return complete;
}

inline int finalReports(const Recorder& recorder) {
  int count = 0;
  for (const Report& r : recorder.mReports) count += r.mFinal;
  return count;
}

inline NodalClipSpec steadyClip(int width, int height, int count, double yawDegrees,
                                double pitchDegrees = 0.0, double rollDegrees = 0.0) {
  NodalPose start;
  start.focalLength = focalLengthForFieldOfView(53.0);
  const double r = M_PI / 180.0;
  NodalClipSpec spec = makeSteadyClip(width, height, count, start, yawDegrees * r, pitchDegrees * r,
                                      rollDegrees * r);
  spec.supersampling = 1;
  return spec;
}

// The output frames that look exactly as the clip's frames do.
inline std::vector<core::render::OutputFrame> inputCameras(const NodalClipSpec& spec) {
  std::vector<core::render::OutputFrame> frames;
  for (int k = 0; k < static_cast<int>(spec.poses.size()); ++k) {
    frames.emplace_back(k + 1, trueRotation(spec, k), spec.poses[k].focalLength, true);
  }
  return frames;
}

inline bool sameImages(const core::image::ImageView<const float, 3>& a,
                       const core::image::ImageView<const float, 3>& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int c = 0; c < 3; ++c) {
    if (std::memcmp(a.plane(c), b.plane(c), sizeof(float) * a.width() * a.height()) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace marquelle::testing
