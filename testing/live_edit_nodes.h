#pragma once

// The nodes the live-edit dialogs are tested on, each set in a tree of its own: a scene with two
// action streams and a camera move (the action timing dialog), and a rolling-shutter node below a
// complete analysis (the rolling-shutter properties dialog). Header-only; links app_models_nodes,
// marquelle_testing_models and marquelle_testing_media. GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/framework/controller.h"
#include "app/framework/root_node.h"
#include "app/framework/tree.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/geometry/quaternion.h"
#include "testing/camera_moves.h"
#include "testing/indexed_clip_directory.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::testing {

// A scene over a scripted clip of 100 frames with an action group of two streams, "near" (control
// frames at source frames 3 and 12) and "far" (20 and 30), and a camera move of 40 frames at 25
// frames per second.
struct TimedActionScene {
  explicit TimedActionScene(app::framework::Controller& controller) : mTree(&controller, false) {
    mTree.setRoot(mRoot);
    mRoot->addChild(mScene);
    mScene->addChild(mActions);
    mNear->setName("near");
    mFar->setName("far");
    mActions->addChild(mNear);
    mActions->addChild(mFar);
    mNear->addChild(std::make_shared<app::models::ControlFrameNode>(3));
    mNear->addChild(std::make_shared<app::models::ControlFrameNode>(12));
    mFar->addChild(std::make_shared<app::models::ControlFrameNode>(20));
    mFar->addChild(std::make_shared<app::models::ControlFrameNode>(30));
    mScene->addChild(mMove);
  }

  app::framework::Tree mTree;
  std::shared_ptr<app::framework::RootNode> mRoot =
      std::make_shared<app::framework::RootNode>(&mTree);
  std::shared_ptr<ScriptedScene> mScene = std::make_shared<ScriptedScene>(100, 320, 240);
  std::shared_ptr<app::models::StreamsNode> mActions =
      std::make_shared<app::models::StreamsNode>(app::models::StreamsNode::Action);
  std::shared_ptr<app::models::StreamNode> mNear =
      std::make_shared<app::models::StreamNode>(app::models::StreamNode::Linear);
  std::shared_ptr<app::models::StreamNode> mFar =
      std::make_shared<app::models::StreamNode>(app::models::StreamNode::Linear);
  std::shared_ptr<app::models::CameraMoveNode> mMove =
      std::make_shared<app::models::CameraMoveNode>(320, 240, 40, 2.0, 25.0);
};

// A rolling-shutter node below a complete analysis of four 320 × 240 PNG frames (written into a
// temporary directory of its own), with its model applied and one slice of the second frame
// turned by hand.
struct RollingShutterAnalysis {
  explicit RollingShutterAnalysis(app::framework::Controller& controller)
      : mTree(&controller, false) {
    const std::string dir = writeIndexedClipDirectory(mDir.path(), "frames", 4, 320, 240);
    app::models::VideoClip clip(std::vector<std::string>{dir});
    mProject = std::make_shared<app::models::Project>(clip, "shot");
    mTree.setRoot(mRoot);
    mRoot->addChild(mProject);
    mAnalysis =
        std::dynamic_pointer_cast<app::models::AnalysisNodeImpl>(mProject->child(0)->child(0));
    core::clip::AnalysisResults results = completeResults(core::sequence::Sequence(0, 3));
    mAnalysis->setAnalysisResults(results);
    mAnalysis->addChild(mNode);
    mNode->applyToolSet();
    mNode->getRowRotation(
        1, 2, core::geometry::Quaternion(core::geometry::Point3<double>(0, 0, 1), 0.01));
  }

  // Every slice of every frame's rolling-shutter model, by frame.
  std::vector<std::pair<int, core::geometry::Quaternion>> sliceRotations() const {
    std::vector<std::pair<int, core::geometry::Quaternion>> all;
    for (const auto& [frame, model] :
         mAnalysis->getAnalysisResults().getRollingShutterRotations()) {
      for (int i = 0; i < model.getSliceCount(); ++i) {
        all.emplace_back(frame, model.getSlice(i).mRotation);
      }
    }
    return all;
  }

  app::framework::Tree mTree;
  std::shared_ptr<app::framework::RootNode> mRoot =
      std::make_shared<app::framework::RootNode>(&mTree);
  TemporaryDirectory mDir;
  std::shared_ptr<app::models::Project> mProject;
  std::shared_ptr<app::models::AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<app::models::RollingShutterNodeImpl> mNode =
      app::models::RollingShutterNodeImpl::create();
};

}  // namespace marquelle::testing
