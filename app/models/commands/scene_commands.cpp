/*
 * Creates the camera moves of a scene and gives a new stream group its first stream. Both camera
 * move commands look up the scene from their parent node and take its clip; when either is absent,
 * canExecute() answers false and makeChild() returns null. CreateCameraMove derives its parameters
 * once for the check and again for the creation, so nothing is kept between the two calls. Only
 * the check refuses values of 0 or below.
 */
#include "app/models/commands/scene_commands.h"

#include <typeinfo>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/scene_node.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"

namespace marquelle::app::models::commands {

// The exact type is compared, so a command derived from CreateStreamCmd does not match. A group
// without the prototype counts as Executed: CreateStreamsCmd passes this state on as its own, and
// the new group stands without a stream.
int addFirstStream(StreamsNode& streams) {
  framework::Command* prototype = streams.findCommand(
      [](const framework::Command& command) { return typeid(command) == typeid(CreateStreamCmd); });
  if (prototype == nullptr) return framework::Command::Executed;
  return prototype->clone()->doExecute();
}

SceneChildCommand::SceneChildCommand(SceneNode& scene) : CreateChildNodeCmd(scene) {}

SceneChildCommand::SceneChildCommand(const SceneChildCommand& other) : CreateChildNodeCmd(other) {}

SceneNode* SceneChildCommand::findScene() const { return mNode->findAncestor<SceneNode>(); }

std::optional<CreateCameraMove::Parameters> CreateCameraMove::getDefaultParameters() const {
  SceneNode* scene = findScene();
  VideoClipModel* clip = scene == nullptr ? nullptr : scene->getVideoClipModel();
  // The focal length is read at frame 0 below, so the clip must have at least one frame.
  if (clip == nullptr || clip->getFrameCount() <= 0) return std::nullopt;
  CameraMove* move = clip->getCameraMove();
  core::movie::Movie* movie = clip->getMovie();
  if (move == nullptr || movie == nullptr) return std::nullopt;
  Parameters parameters;
  // The cast drops the fraction: a ratio of 1.5 and a width of 1001 give 1501.5, so 1501.
  parameters.mFrameWidth =
      static_cast<int>(clip->getPixelAspectRatio() * static_cast<float>(clip->getFrameWidth()));
  parameters.mFrameHeight = clip->getFrameHeight();
  parameters.mFrameCount = clip->getFrameCount();
  parameters.mFocalLength = move->getFocalLength(0);
  const double duration = movie->getDuration();
  // 250 frames over a duration of 10 give 25. Without a positive duration mFps stays 0, which
  // canExecute() refuses.
  if (duration > 0.0)
    parameters.mFps = static_cast<double>(movie->getVideoTrack().getFrameCount()) / duration;
  return parameters;
}

bool CreateCameraMove::canExecute() {
  try {
    const std::optional<Parameters> p = getDefaultParameters();
    if (!p || p->mFrameWidth <= 0 || p->mFrameHeight <= 0 || p->mFrameCount <= 0 ||
        p->mFocalLength <= 0.0 || p->mFps <= 0.0)
      return false;
  } catch (...) {
    // An exception while deriving the parameters means "not executable" and does not reach the
    // caller.
    return false;
  }
  return NodeCommand::canExecute();
}

framework::CommandPtr CreateCameraMove::clone() const {
  return std::make_shared<CreateCameraMove>(*this);
}

QString CreateCameraMove::name() const { return QObject::tr("Create Camera Move"); }

framework::BaseNodePtr CreateCameraMove::makeChild() {
  const std::optional<Parameters> p = getDefaultParameters();
  // Past this test a scene exists, since no parameters come without one; findScene() below is
  // therefore used without a null test.
  if (!p) return nullptr;
  auto move = std::make_shared<CameraMoveNode>(p->mFrameWidth, p->mFrameHeight, p->mFrameCount,
                                               p->mFocalLength, p->mFps);
  // A single-frame move has one control frame: turn the ones it has.
  const core::geometry::Quaternion rotation = findScene()->getMeanFrameRotation();
  for (int i = 0; i < move->getControlFrameCount(); ++i) move->setRotation(i, rotation);
  return move;
}

VideoClipModel* CreateCameraMoveFromSource::sourceClip() const {
  SceneNode* scene = findScene();
  VideoClipModel* clip = scene == nullptr ? nullptr : scene->getVideoClipModel();
  return clip != nullptr && clip->getCameraMove() != nullptr ? clip : nullptr;
}

bool CreateCameraMoveFromSource::canExecute() {
  try {
    if (sourceClip() == nullptr) return false;
  } catch (...) {
    return false;
  }
  return NodeCommand::canExecute();
}

framework::CommandPtr CreateCameraMoveFromSource::clone() const {
  return std::make_shared<CreateCameraMoveFromSource>(*this);
}

QString CreateCameraMoveFromSource::name() const {
  return QObject::tr("Create Camera Move from Original");
}

framework::BaseNodePtr CreateCameraMoveFromSource::makeChild() {
  SceneNode* scene = findScene();
  VideoClipModel* clip = scene == nullptr ? nullptr : scene->getVideoClipModel();
  if (clip == nullptr) return nullptr;
  return std::make_shared<CameraMoveNode>(*clip);
}

}  // namespace marquelle::app::models::commands
