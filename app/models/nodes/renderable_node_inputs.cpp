// The render inputs of a renderable node: what its kind hands the engine renderer. They read the
// node's camera move, its properties and the files already in its output directory, and change
// nothing.

#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/renderable_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "core/clip/render_inputs.h"
#include "core/geometry/region/boolean_operations.h"
#include "core/render/action.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::models {

namespace {

// Only the rotation part of the matrix is read, so a translation in the transform has no effect on
// the result.
core::geometry::Quaternion rotationOfTransform(const osg::Matrixd& transform) {
  core::geometry::Quaternion rotation;
  toQuaternion(transform.getRotate(), rotation);
  return rotation;
}

// The part of each of the clip's frames that does not show the scene, for the movie frames the
// input clip holds. A frame the clip does not list keeps its whole margins.
std::vector<core::geometry::region::Region> regionsOutsideScene(
    SceneNode& scene, VideoClipModel& clip, const core::sequence::Sequence& movieFrames) {
  // Computed once, since the margins are the same for every frame; only the scene region depends
  // on the row.
  const core::geometry::region::Region margins(clip.getMargins());
  std::vector<core::geometry::region::Region> regions;
  regions.reserve(movieFrames.size());
  // Gives one region per movie frame, in the order of movieFrames, so that the list lines up with
  // the input clip's frames. With movie frames 10, 11, 12 and a clip that lists only 11 and 12,
  // frame 10 gets the whole margins and frame 11 is looked up at row 0.
  for (const int movieFrame : movieFrames.values()) {
    const std::optional<int> row = clip.getFrameSequence().findIndex(movieFrame);
    if (!row) {
      regions.push_back(margins);
      continue;
    }
    core::geometry::region::Region sceneRegion;
    scene.getSceneRegion(*row, sceneRegion);
    regions.push_back(core::geometry::region::differenceOf(margins, sceneRegion));
  }
  return regions;
}

// A clip whose camera move is not an analysis (a virtual clip): one frame per row, turned as the
// move says from its origin.
core::render::CameraMove<core::render::Frame> sourceCameraMove(VideoClipModel& clip,
                                                               CameraMove& move) {
  // Each rotation is the origin times the move from row 0 to row p, not a product chained from row
  // to row. Row 0 takes the origin itself.
  const core::geometry::Quaternion origin = rotationOfTransform(move.getOriginTransform());
  std::vector<core::render::Frame> frames;
  for (int p = 0; p < clip.getFrameCount(); ++p) {
    const core::geometry::Quaternion rotation =
        p == 0 ? origin : origin * rotationOfTransform(move.getRelativeTransform(0, p));
    frames.emplace_back(rotation, move.getFocalLength(p));
  }
  return core::render::CameraMove<core::render::Frame>(std::move(frames));
}

}  // namespace

// The 0 without a move matters: the frame loops below use the move without testing it, and a count
// of 0 keeps them from running.
int RenderableNode::getCameraMoveFrameCount() const {
  CameraMoveNode* move = getCameraMove();
  return move != nullptr ? move->getFrameCount() : 0;
}

bool RenderableNode::isFrameRendered(int position) const {
  const OutputClipProperties& properties = getOutputClipProperties();
  // A file spec that cannot name numbered images counts as not rendered, and the folder is not
  // asked.
  if (!isRenderableImageFileSpec(properties.mImageFileSpec)) return false;
  return core::utils::sequenceFileExists(properties.mFilename.string(),
                                         properties.mImageFileSpec, position + 1);
}

core::movie::OutputMovie::Configuration RenderableNode::makeOutputMovieConfiguration() const {
  core::movie::OutputMovie::Configuration configuration;
  // Without a move the rate and size keep the configuration's defaults, and the file spec below is
  // formatted for 0 frames.
  if (CameraMoveNode* move = getCameraMove()) {
    configuration.mFrameRate = move->getFps();
    configuration.mFrameWidth = move->getFrameWidth();
    configuration.mFrameHeight = move->getFrameHeight();
  }
  configuration.mFileSpec = core::utils::formatSequenceName(
      getOutputClipProperties().mImageFileSpec, getCameraMoveFrameCount());
  return configuration;
}

core::render::RenderCamera RenderableNode::makeRenderCamera(const std::string& pattern,
                                                            const OptionalFrames& frames) const {
  // The null source input leaves the action list empty, so both kinds of camera take their frame
  // flags from the same code.
  return makeForegroundRenderCamera(nullptr, pattern, frames, Preview::Off);
}

core::render::ForegroundRenderCamera RenderableNode::makeForegroundRenderCamera(
    const std::shared_ptr<core::render::InputClip>& sourceInput, const std::string& pattern,
    const OptionalFrames& frames, Preview preview) const {
  CameraMoveNode* move = getCameraMove();
  const int n = getCameraMoveFrameCount();
  const std::string directory = getOutputClipProperties().mFilename.string();
  // The pattern is the caller's, while the directory is the node's own. With an unusable pattern
  // no file counts as existing: a whole render then flags every frame, a render of selected frames
  // none.
  const bool patternValid = isRenderableImageFileSpec(pattern);
  auto fileExists = [&](int i) {
    return patternValid && core::utils::sequenceFileExists(directory, pattern, i + 1);
  };
  std::vector<core::render::OutputFrame> outputFrames;
  outputFrames.reserve(n);
  // With four frames and files 1 and 2 present, a whole render flags positions 2 and 3. A
  // selection of positions 1 and 3 flags only 1, because position 3 has no file to replace; as a
  // preview it flags both. A preview without a selection flags all four.
  for (int i = 0; i < n; ++i) {
    bool flag = true;
    if (frames) {
      flag = frames->findIndex(i).has_value() && (preview == Preview::On || fileExists(i));
    } else if (preview == Preview::Off) {
      flag = !fileExists(i);
    }
    // Unflagged frames are added too, so that entry i stays frame i of the move. Positions count
    // from 0 and the output numbers from 1.
    outputFrames.emplace_back(i + 1, move->getRotation(i), move->getFocalLength(i), flag);
  }
  const core::render::Camera camera(move != nullptr ? move->getFrameWidth() : 0,
                                    move != nullptr ? move->getFrameHeight() : 0, 1.0);

  // Filled with one action per stream; it stays empty without a source input, a move in the tree
  // or action streams.
  std::vector<std::shared_ptr<core::render::Action>> actions;
  CameraMoveNode* treeMove = findCameraMoveNode();
  // A scene without action streams has no action to lay over the background.
  if (sourceInput && treeMove != nullptr && treeMove->findActionStreams() != nullptr) {
    std::vector<StreamNode*> streams;
    treeMove->getActionStreamNodes(streams);
    for (StreamNode* stream : streams) {
      std::vector<core::geometry::region::Region> regions;
      std::vector<int> sourceFrames;
      // Adds one region and one source frame for every frame of the move, even where the stream
      // shows nothing, so that both lists stay parallel to outputFrames.
      for (int j = 0; j < n; ++j) {
        const CameraMoveNode::ActionRegion action = treeMove->getActionRegion(j, *stream);
        // The cue card names a row of the scene's clip; the input clip holds only the rows its
        // analysis covers, so the row is looked up by its movie frame.
        std::optional<int> index;
        // The test against the frame count comes before the row is used. If row 3 shows movie
        // frame 15 and the input clip's frames run from 10 without gaps, the index is 5.
        if (action.mVideoClipModel != nullptr && action.mFrameIndex < action.mVideoClipModel->getFrameCount()) {
          index = sourceInput->getInputFrameIndices().findIndex(
              action.mVideoClipModel->getSourceFrameIndex(action.mFrameIndex));
        }
        // A frame without an index gets an empty region, and its source frame 0 is only a filler
        // that keeps the lists equally long.
        regions.push_back(index ? action.mRegion : core::geometry::region::Region());
        sourceFrames.push_back(index.value_or(0));
      }
      // The action is handed a plain pointer, which shares no ownership, so the caller has to keep
      // sourceInput alive as long as the actions use it.
      actions.push_back(
          std::make_shared<core::render::Action>(sourceInput.get(), regions, sourceFrames));
    }
  }
  return core::render::ForegroundRenderCamera(actions, camera, outputFrames);
}

core::render::CameraMove<core::render::Frame> RenderableNode::makeInputCameraMove() const {
  CameraMoveNode* move = getCameraMove();
  std::vector<core::render::Frame> frames;
  // Unlike the output frames of a render camera, these carry no number or flag: the whole move is
  // listed, whether or not its files exist.
  for (int i = 0; i < getCameraMoveFrameCount(); ++i) {
    frames.emplace_back(move->getRotation(i), move->getFocalLength(i));
  }
  return core::render::CameraMove<core::render::Frame>(std::move(frames));
}

std::shared_ptr<core::render::InputClip> RenderableNode::makeInputClip() const {
  // The cast is there because findAncestor is not const; the node is not changed.
  auto* scene = const_cast<RenderableNode&>(*this).findAncestor<SceneNode>();
  if (scene == nullptr) return nullptr;
  VideoClipModel* clip = scene->getVideoClipModel();
  if (clip == nullptr || clip->getMovie() == nullptr) return nullptr;
  CameraMove* move = clip->getCameraMove();
  if (move == nullptr) return nullptr;
  // An analysed clip may cover only part of its rows, so the regions are made for the covered
  // frames alone, in the same order.
  if (auto* analysed = dynamic_cast<AnalysedCameraMove*>(move)) {
    const core::clip::AnalysisResults& results = analysed->getAnalysisResults();
    const core::sequence::Sequence covered = core::clip::coveredFrameIndices(results);
    return core::clip::makeInputClip(*clip->getMovie(), results,
                                     regionsOutsideScene(*scene, *clip, covered));
  }
  // Any other move covers every row: rotations, rows and regions are all built per clip row and so
  // have the same length.
  const core::sequence::Sequence& rows = clip->getFrameSequence();
  return std::make_shared<core::render::InputClip>(*clip->getMovie(), sourceCameraMove(*clip, *move),
                                                   rows, regionsOutsideScene(*scene, *clip, rows));
}

}  // namespace marquelle::app::models
