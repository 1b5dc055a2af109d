#pragma once

// For the tests of camera moves and scenes: a scene over a scripted clip (testing/
// scripted_clip.h) without an analysis behind it, and where a move's control frames stand.
// Header-only; GUI thread only, like the nodes.

#include <vector>

#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/scene_node.h"
#include "testing/scripted_clip.h"

namespace marquelle::testing {

class ScriptedScene : public app::models::SceneNode {
 public:
  ScriptedScene(int frameCount, int width, int height) : mClip(frameCount, width, height) {}
  app::models::VideoClipModel* getVideoClipModel() override { return &mClip; }
  ScriptedClip mClip;
};

inline std::vector<int> controlFramePositions(const app::models::CameraMoveNode& node) {
  std::vector<int> positions;
  for (int i = 0; i < node.getControlFrameCount(); ++i) {
    positions.push_back(node.getControlFramePosition(i));
  }
  return positions;
}

}  // namespace marquelle::testing
