#pragma once

// A scene over the synthetic nodal clip (testing/nodal_clip.h) for the render tests and
// benchmarks: the clip written as numbered PNG files, opened as a video clip analysed by its true
// steps, with an action stream group and the clip's "Original Camera Move". Header-only; a
// program that includes it links app_models_nodes.

#include <filesystem>
#include <memory>
#include <string>

#include "app/models/clips/video_clip.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/analysis_results.h"
#include "testing/nodal_clip.h"
#include "testing/true_camera_move.h"

namespace marquelle::testing {

// A scene that holds its clip itself, without the analysis a project's scene is made from.
class NodalScene : public app::models::SceneNode {
 public:
  app::models::VideoClipModel* getVideoClipModel() override { return mClip.get(); }
  std::unique_ptr<app::models::VideoClip> mClip;
};

// Gives the scene the clip of the frames already written into `source` analysed by its true
// steps and an action stream group, and returns the camera move it adds after them.
inline std::shared_ptr<app::models::CameraMoveNode> fillNodalSceneOfWrittenFrames(
    NodalScene& scene, const NodalClipSpec& spec, const std::string& source) {
  scene.mClip = std::make_unique<app::models::VideoClip>(source, "frame%04d.png");
  core::clip::AnalysisResults results;
  results.update(trueSteps(spec), true, true);
  scene.mClip->setAnalysisResults(results);
  scene.addChild(std::make_shared<app::models::StreamsNode>(app::models::StreamsNode::Action));
  auto move = std::make_shared<app::models::CameraMoveNode>(*scene.mClip);
  scene.addChild(move);
  return move;
}

// Writes the clip's frames into `source` (made if missing), gives the scene the clip analysed by
// its true steps and an action stream group, and returns the camera move it adds after them.
inline std::shared_ptr<app::models::CameraMoveNode> fillNodalScene(NodalScene& scene,
                                                                   const NodalClipSpec& spec,
                                                                   const std::string& source) {
  std::filesystem::create_directories(source);
  writeClip(spec, source);
  return fillNodalSceneOfWrittenFrames(scene, spec, source);
}

}  // namespace marquelle::testing
