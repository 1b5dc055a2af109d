#pragma once

// An ordered list of camera orientations: CameraMove<Frame> gives the orientation of every frame
// of an input clip (index i is the clip's frame index i), CameraMove<OutputFrame> the output
// frames of a render. Plain values: copies copy every frame with its rolling-shutter model.
//
// The move of an input clip is built from a clip's analysis results. The results belong to a
// higher layer, so that constructor is a template on the results type, which needs only:
//   getFrameRotations () → the per-frame orientation records, in clip order, each with the
//     clip frame number mFrameNumber2, the rotation mRotation and mLens.mFocalLength;
//   hasRollingShutterRotation (frame number) → bool;
//   getRollingShutterRotation (frame number) → the frame's analyser::RollingShutterRotation.
//
// Its twin in the application is app::models::CameraMove (app/models/clips/camera_move.h), the
// interface through which a clip model tells the views where its camera looked.

#include <type_traits>
#include <utility>
#include <vector>

#include "core/render/frame.h"

namespace marquelle::core::render {

template <typename T>
class CameraMove {
  template <typename Results>
  using IfResults = std::enable_if_t<std::is_same_v<T, Frame> &&
                                     !std::is_base_of_v<CameraMove, std::decay_t<Results>> &&
                                     !std::is_same_v<std::decay_t<Results>, std::vector<T>>>;

 public:
  CameraMove() = default;
  explicit CameraMove(std::vector<T> frames) : mFrames(std::move(frames)) {}

  // One Frame per per-frame orientation record, in the records' order; a record whose clip
  // frame has a rolling-shutter rotation gives a frame with its own copy of it. When a step
  // throws, the frames already made are destroyed and the exception passes on.
  template <typename Results, typename = IfResults<Results>>
  explicit CameraMove(const Results& results) {
    const auto& records = results.getFrameRotations();
    mFrames.reserve(records.size());
    for (const auto& record : records) {
      const int frameNumber = record.mFrameNumber2;
      if (results.hasRollingShutterRotation(frameNumber)) {
        mFrames.emplace_back(record.mRotation, record.mLens.mFocalLength,
                             results.getRollingShutterRotation(frameNumber));
      } else {
        mFrames.emplace_back(record.mRotation, record.mLens.mFocalLength);
      }
    }
  }

  const std::vector<T>& getFrames() const { return mFrames; }
  int size() const { return static_cast<int>(mFrames.size()); }

  std::vector<T> mFrames;
};

}  // namespace marquelle::core::render
