/*
 * Builds a scene out of a camera analysis and answers which part of a source frame shows scenery
 * and which shows action. The constructor takes the preview frames, mean orientation and zoom flag
 * over from the analysis, copies the base clip, and then hangs a camera move and the stream groups
 * below the node. The region queries afterwards read those groups and the copied clip's margins,
 * not the analysis. The clip must exist before the first child is made on it, and must outlast any
 * movie work still running.
 */
#include "app/models/nodes/scene_node.h"

#include "app/models/clips/video_clip.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/analysis_results.h"
#include "core/exception/exception.h"
#include "core/geometry/region/boolean_operations.h"

namespace marquelle::app::models {

using core::geometry::region::Region;

SceneNode::SceneNode() : BaseMovieChildNode("Scene", "Scene") { createCommands(); }

SceneNode::SceneNode(AnalysisNode& analysis, VideoClipModel* clip, bool transferTransparency)
    : BaseMovieChildNode("Scene", "Scene") {
  initialiseFromAnalysis(analysis, clip, transferTransparency);
  createCommands();
}

void SceneNode::initialiseFromAnalysis(AnalysisNode& analysis, VideoClipModel* clip,
                                       bool transferTransparency) {
  const char* const noClip = "scene node failed to get base video clip";
  mBackgroundFrames = analysis.getPreviewFrames();
  if (transferTransparency) {
    // Only the preview frames get an entry here; getAlpha answers 1.0 for the rest.
    for (int frame : mBackgroundFrames) mAlphas[frame] = analysis.getAlpha(frame);
  }
  if (clip != nullptr) {
    auto* given = dynamic_cast<VideoClip*>(clip);
    core::exception::throwUnless(given != nullptr, noClip);
    // The renumbering works on a local copy and comes before the clip is touched, so a sequence of
    // another length throws while the caller's clip is still unchanged.
    core::clip::AnalysisResults results = analysis.getAnalysisResults();
    results.reassignFrameNumbers(given->getFrameSequence());
    given->setAnalysisResults(results);
  }
  mMeanFrameAxis = analysis.getMeanFrameAxis();
  mMeanFrameRotation = analysis.getMeanFrameRotation();
  mHasZoom = analysis.getToolSet().mToolSet.mRotationAnalyserStrategy.mIncludeZoom;
  // The clip given wins over the analysis's own. The cast also yields null for an analysis without
  // a clip, so the check below covers both cases.
  auto* base = dynamic_cast<VideoClip*>(clip != nullptr ? clip : analysis.getVideoClipModel());
  core::exception::throwUnless(base != nullptr, noClip);
  // The copy has an analysed camera move of its own over the same results.
  mVideoClip = std::make_unique<VideoClip>(*base);
  addChild(std::make_shared<CameraMoveNode>(*mVideoClip));
  // Action groups alone are duplicated; avoidance streams of the analysis are not carried over,
  // since the scene gets a new, empty group for them.
  for (int i = 0; i < analysis.childCount(); ++i) {
    const auto* group = dynamic_cast<const StreamsNode*>(analysis.child(i).get());
    if (group != nullptr && group->getStreamType() == StreamsNode::Action) {
      addChild(analysis.child(i)->duplicate());
    }
  }
  addChild(std::make_shared<StreamsNode>(StreamsNode::Avoidance));
}

// mVideoClip is destroyed before the base class destructor runs, so the work has to be ended in
// this body.
SceneNode::~SceneNode() {
  // A validation reads the clip's movie on its thread: it ends before the clip goes.
  endMovieWork();
}

void SceneNode::createCommands() {
  removeCommands(isOneOf<commands::DropFramesCmd>);
  addCommand(commands::CreateCameraMove(*this));
  addCommand(commands::CreateCameraMoveFromSource(*this));
  addCommand(commands::FocalSortOnSet(*this));
  addCommand(commands::CreateStreamsCmd<StreamsNode::Avoidance>(*this));
  addCommand(commands::CreateStreamsCmd<StreamsNode::Inclusion>(*this));
}

VideoClipModel* SceneNode::getVideoClipModel() { return mVideoClip.get(); }

VideoClipModel* SceneNode::getVideoClip() { return mVideoClip.get(); }

double SceneNode::getAlpha(int frame) const {
  const auto at = mAlphas.find(frame);
  return at != mAlphas.end() ? at->second : 1.0;
}

void SceneNode::setBackgroundFrames(const std::vector<int>& frames) {
  mBackgroundFrames = frames;
  emit backgroundFramesChanged(mBackgroundFrames);
}

// The first group of the kind ends the search. In the fallback the margins replace the region's
// content instead of being united with it, so callers who want just this kind pass an empty
// region.
void SceneNode::getStreamsRegion(int streamType, int frame, Region& region) {
  for (int i = 0; i < childCount(); ++i) {
    auto* group = dynamic_cast<StreamsNode*>(child(i).get());
    if (group != nullptr && group->getStreamType() == streamType) {
      group->getRegion(frame, region);
      return;
    }
  }
  if (streamType == StreamsNode::Inclusion) {
    if (VideoClipModel* clip = getVideoClipModel()) region = clip->getMarginsRegion();
  }
}

// The fresh local keeps earlier content of the caller's region out of the union.
void SceneNode::getActionRegion(int frame, Region& region) {
  Region action;
  getStreamsRegion(StreamsNode::Action, frame, action);
  region = action;
}

// With a 100 x 80 clip, avoidance over (0, 0, 30, 30) and action over (70, 60, 30, 20), point (5,
// 5) and point (85, 70) drop out and (50, 40) stays.
void SceneNode::getSceneRegion(int frame, Region& region) {
  Region inclusion;
  Region avoidance;
  Region action;
  getStreamsRegion(StreamsNode::Inclusion, frame, inclusion);
  getStreamsRegion(StreamsNode::Avoidance, frame, avoidance);
  getStreamsRegion(StreamsNode::Action, frame, action);
  region = core::geometry::region::differenceOf(
      core::geometry::region::differenceOf(inclusion, avoidance), action);
}

// Camera moves are accepted in any number. A null child fails both casts and is refused.
bool SceneNode::canAttach(const framework::BaseNodePtr& child) {
  if (dynamic_cast<CameraMoveNode*>(child.get()) != nullptr) return true;
  const auto* group = dynamic_cast<StreamsNode*>(child.get());
  if (group == nullptr) return false;
  for (int i = 0; i < childCount(); ++i) {
    const auto* other = dynamic_cast<StreamsNode*>(this->child(i).get());
    if (other != nullptr && other->getStreamType() == group->getStreamType()) return false;
  }
  return true;
}

}  // namespace marquelle::app::models
