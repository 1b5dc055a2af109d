#pragma once

// What a render looks through: the output Camera followed by the output frames
// (RenderCamera), and for the foreground render also the actions to blend in
// (ForegroundRenderCamera). A RenderCamera is used wherever a Camera is expected. Plain values,
// copied before a render starts and only read while it runs; the actions are shared, not copied.

#include <memory>
#include <vector>

#include "core/render/camera.h"
#include "core/render/camera_move.h"
#include "core/render/frame.h"

namespace marquelle::core::render {

class Action;

class RenderCamera : public Camera, public CameraMove<OutputFrame> {
 public:
  RenderCamera(const Camera& camera, const std::vector<OutputFrame>& frames)
      : Camera(camera), CameraMove<OutputFrame>(frames) {}

  const Camera& getCamera() const { return *this; }
  const std::vector<OutputFrame>& getFrames() const { return mFrames; }
};

class ForegroundRenderCamera : public RenderCamera {
 public:
  ForegroundRenderCamera(const std::vector<std::shared_ptr<Action>>& actions, const Camera& camera,
                         const std::vector<OutputFrame>& frames)
      : RenderCamera(camera, frames), mActions(actions) {}

  const std::vector<std::shared_ptr<Action>>& getActions() const { return mActions; }

  std::vector<std::shared_ptr<Action>> mActions;
};

}  // namespace marquelle::core::render
