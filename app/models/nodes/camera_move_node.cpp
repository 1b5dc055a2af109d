/*
 * Builds a camera move, either from a size and a length or from an analysed clip, and works out
 * the orientation and focal length of its frames. The queries rest on mFrames: running sums of its
 * frame counts give the positions, and a frame between two control frames is interpolated from
 * them. The constructors that fill mFrames then publish the extent, add the commands and create
 * the virtual clip last, when there is a move for it to present. The image key and the last
 * position are also kept as atomically published copies, so that other threads need not touch
 * mFrames or the clip.
 */
#include "app/models/nodes/camera_move_node.h"

#include <cmath>

#include "app/framework/controller.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/virtual_clip.h"
#include "app/models/commands/camera_move_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/clipboard_commands.h"
#include "app/models/commands/cue_action.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_descriptor.h"
#include "core/movie/video_track.h"

namespace marquelle::app::models {

using core::exception::throwUnless;
using core::geometry::Quaternion;

namespace {

// Takes the rotation part of the matrix alone; a translation in it is dropped.
Quaternion rotationOf(const osg::Matrixd& transform) {
  Quaternion rotation;
  toQuaternion(transform.getRotate(), rotation);
  return rotation;
}

// A move's rate is saved with it and a project refuses a rate that is not above 0, so a rate
// the source cannot tell (a clip without a movie, a movie file that names none) becomes the rate
// an image sequence without a side file plays at.
double usableFrameRate(double fps) {
  // The finite test also turns away NaN and infinity. The fallback is the rate of a
  // default-constructed descriptor.
  return std::isfinite(fps) && fps > 0.0 ? fps : core::movie::VideoDescriptor{}.mFrameRate;
}

}  // namespace

int roundFrameWidth(int width) {
  const int remainder = width % 16;
  // Exact multiples leave here unchanged, and so does 0. Otherwise 728 (remainder 8) goes down to
  // 720, 729 (remainder 9) goes up to 736, and 5 becomes 16.
  if (remainder == 0) return width;
  const int rounded = 16 * (width / 16) + (remainder > 8 ? 16 : 0);
  // A width below 9 would round to nothing.
  return rounded > 0 ? rounded : 16;
}

CameraMoveNode::CameraMoveNode() : BaseMovieNode(tr("New Camera Move"), tr("New Camera Move")) {
  createCommands();
}

CameraMoveNode::CameraMoveNode(int width, int height, int frameCount, double focalLength,
                               double fps)
    : BaseMovieNode(tr("New Camera Move"), tr("New Camera Move")),
      mFrameWidth(width),
      mFrameHeight(height),
      mFps(usableFrameRate(fps)) {
  throwUnless(frameCount > 0, "CameraMoveNode has invalid clip length ");
  mFrameWidth = roundFrameWidth(width);
  // The first control frame counts itself alone and the second counts the rest, so the sum is
  // frameCount: 11 frames give counts 1 and 10, and positions 0 and 10.
  mFrames.push_back(FrameInfo{focalLength, Quaternion(), 1});
  if (frameCount > 1) mFrames.push_back(FrameInfo{focalLength, Quaternion(), frameCount - 1});
  updateExtent();
  createCommands();
  createVirtualClip();
}

CameraMoveNode::CameraMoveNode(VideoClipModel& clip)
    : BaseMovieNode(tr("Original Camera Move"), tr("Original Camera Move")),
      mFrameWidth(clip.getFrameWidth()),
      mFrameHeight(clip.getFrameHeight()),
      mFps(usableFrameRate(0.0)) {
  CameraMove* move = clip.getCameraMove();
  throwUnless(move != nullptr, "Basis for camera move node must have its own camera model ");
  const float pixelAspect = clip.getPixelAspectRatio();
  if (pixelAspect != 1.0f) {
    // Widens the frame to square pixels and leaves the height alone. A width of 720 with aspect
    // 1.5 becomes 1080, which the rounding below takes to 1072.
    mFrameWidth = static_cast<int>(std::lround(static_cast<double>(pixelAspect) * mFrameWidth));
  }
  mFrameWidth = roundFrameWidth(mFrameWidth);
  const Quaternion origin = rotationOf(move->getOriginTransform());
  const int count = clip.getFrameCount();
  // A negative count would turn into a huge size in the conversion, so it reserves nothing.
  mFrames.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int c = 0; c < count; ++c) {
    // Frame c's orientation: its turn from frame 0, followed by the orientation of frame 0.
    const Quaternion rotation =
        c == 0 ? origin : rotationOf(move->getRelativeTransform(0, c)) * origin;
    // With a count of 1 for each, control frame c stands exactly at frame c.
    mFrames.push_back(FrameInfo{move->getFocalLength(c), rotation, 1});
  }
  // Without a movie the fallback rate from the initializer list stays.
  if (const core::movie::Movie* movie = clip.getMovie()) {
    mFps = usableFrameRate(movie->getVideoTrack().getFrameRate());
  }
  updateExtent();
  createCommands();
  createVirtualClip();
}

// Defined here because the header only declares VirtualClip, and the unique_ptr needs the complete
// type to delete it.
CameraMoveNode::~CameraMoveNode() = default;

void CameraMoveNode::createCommands() {
  // Takes away the frame dropping command before the ones for camera moves are added.
  removeCommands(isOneOf<commands::DropFramesCmd>);
  addCommand(commands::RotateVirtualFrameCmd(*this));
  addCommand(commands::CameraControlFrame(*this));
  addCommand(commands::SmoothCamera(*this));
  addCommand(commands::SetFocalLengthCmd(*this));
  addCommand(commands::SetFrameSizeCmd(*this));
  addCommand(commands::ExtendCameraMove(*this));
  addCommand(commands::CueAction(*this));
  addCommand(commands::CopyFrameGeometryCmd(*this));
  addCommand(commands::PasteFrameGeometryCmd(*this));
  addCommand(commands::CreateOutputClipCmd<OutputClipNode>(*this));
  addCommand(commands::CreateOutputClipCmd<BackgroundClipNode>(*this));
  // There may be no controller; the node then works without the image release that follows
  // finished commands. With this as the receiver, Qt ends the connection when the node is
  // destroyed.
  if (framework::Controller* controller = framework::Controller::instance()) {
    connect(controller, &framework::Controller::finished, this,
            &CameraMoveNode::handleCommandFinished);
  }
}

void CameraMoveNode::createVirtualClip() {
  // Destroys the old clip before the new one is built, so the two never exist side by side.
  // Assigning alone would build the new one first.
  mVirtualClip.reset();
  mVirtualClip = std::make_unique<VirtualClip>(*this);
  // Published before the signal, so that listeners asking for images already find the key of the
  // new clip.
  std::atomic_store(&mImageKey, std::make_shared<const std::string>(mVirtualClip->getImageKey()));
  emit clipModelChanged();
}

std::string CameraMoveNode::imageKey() const {
  // The loaded pointer shares ownership, so the text stays valid for this call even if
  // createVirtualClip publishes another key meanwhile.
  const std::shared_ptr<const std::string> key = std::atomic_load(&mImageKey);
  return key ? *key : std::string();
}

VideoClipModel* CameraMoveNode::getVideoClipModel() { return mVirtualClip.get(); }

int CameraMoveNode::getFrameCount() {
  int count = 0;
  for (const FrameInfo& info : mFrames) count += info.mFrameCount;
  return count;
}

// An empty move gives -1, so that no frame number from 0 up lies within the extent.
void CameraMoveNode::updateExtent() { mLastPosition = getFrameCount() - 1; }

void CameraMoveNode::checkControlFrameIndex(int i, const char* operation) const {
  throwUnless(i >= 0 && i < getControlFrameCount(),
              std::string("CameraMoveNode::") + operation + ", invalid index");
}

void CameraMoveNode::checkFrame(int frame, const char* operation) {
  throwUnless(frame >= 0 && frame < getFrameCount(),
              std::string("CameraMoveNode::") + operation + ", invalid index");
}

int CameraMoveNode::getControlFramePosition(int i) const {
  // The position before the first control frame, and the same -1 that the sum below starts from.
  // Counts 1, 4 and 6 therefore give 0, 4 and 10.
  if (i < 0) return -1;
  checkControlFrameIndex(i, "getControlFramePosition");
  int position = -1;
  for (int k = 0; k <= i; ++k) position += mFrames[static_cast<std::size_t>(k)].mFrameCount;
  return position;
}

int CameraMoveNode::findControlFrame(int frame) const {
  int position = -1;
  for (int i = 0; i < getControlFrameCount(); ++i) {
    position += mFrames[static_cast<std::size_t>(i)].mFrameCount;
    if (position == frame) return i;
    // Positions ascend, so once one has passed the frame no later one can match.
    if (position > frame) return -1;
  }
  return -1;
}

double CameraMoveNode::getControlFrameFocalLength(int i) const {
  checkControlFrameIndex(i, "getControlFrameFocalLength");
  return mFrames[static_cast<std::size_t>(i)].mFocalLength;
}

Quaternion CameraMoveNode::getControlFrameRotation(int i) {
  checkControlFrameIndex(i, "getControlFrameRotation");
  return mFrames[static_cast<std::size_t>(i)].mRotation;
}

int CameraMoveNode::getPrevious(int frame, int& position) {
  checkFrame(frame, "getPrevious");
  int found = -1;
  position = -1;
  int p = -1;
  for (int i = 0; i < getControlFrameCount(); ++i) {
    p += mFrames[static_cast<std::size_t>(i)].mFrameCount;
    // Stops at the frame itself too, so the result lies strictly before it. With control frames at
    // 0, 4 and 10, frame 4 gives index 0 at position 0, and frame 0 gives -1.
    if (p >= frame) break;
    found = i;
    position = p;
  }
  return found;
}

int CameraMoveNode::getNext(int frame, int& position) {
  checkFrame(frame, "getNext");
  int p = -1;
  for (int i = 0; i < getControlFrameCount(); ++i) {
    p += mFrames[static_cast<std::size_t>(i)].mFrameCount;
    // Strictly after the frame: for control frames at 0, 4 and 10, frame 4 gives index 2 at
    // position 10, and frame 10 gives -1 with position 11.
    if (p > frame) {
      position = p;
      return i;
    }
  }
  position = getFrameCount();
  return -1;
}

Quaternion CameraMoveNode::getRotation(int frame) {
  const int at = findControlFrame(frame);
  // A control frame returns its stored rotation, untouched by interpolation. A frame outside the
  // move is not found here and makes getPrevious throw.
  if (at >= 0) return mFrames[static_cast<std::size_t>(at)].mRotation;
  int previousPosition = 0;
  int nextPosition = 0;
  const int previous = getPrevious(frame, previousPosition);
  const int next = getNext(frame, nextPosition);
  if (previous < 0 || next < 0) return Quaternion();
  // The neighbours lie strictly on either side of the frame, so the divisor is at least 2. Frame 7
  // between 4 and 10 gives 3 / 6 = 0.5.
  const double t = static_cast<double>(frame - previousPosition) /
                   static_cast<double>(nextPosition - previousPosition);
  return core::geometry::slerp(mFrames[static_cast<std::size_t>(previous)].mRotation,
                               mFrames[static_cast<std::size_t>(next)].mRotation, t);
}

double CameraMoveNode::getFocalLength(int frame) {
  const int at = findControlFrame(frame);
  if (at >= 0) return mFrames[static_cast<std::size_t>(at)].mFocalLength;
  int previousPosition = 0;
  int nextPosition = 0;
  const int previous = getPrevious(frame, previousPosition);
  const int next = getNext(frame, nextPosition);
  // Only a move whose first control frame does not stand at 0 lacks a neighbour here.
  if (previous < 0 && next < 0) return 0.0;
  if (previous < 0) return mFrames[static_cast<std::size_t>(next)].mFocalLength;
  if (next < 0) return mFrames[static_cast<std::size_t>(previous)].mFocalLength;
  const long double from = mFrames[static_cast<std::size_t>(previous)].mFocalLength;
  const long double to = mFrames[static_cast<std::size_t>(next)].mFocalLength;
  // Multiplies before dividing, in long double, to keep the rounding error small. From 3.0 at 4 to
  // 4.0 at 10, frame 7 gives 3.0 + 1.0 * 3 / 6 = 3.5.
  return static_cast<double>(from + ((to - from) * (frame - previousPosition)) /
                                        (nextPosition - previousPosition));
}

Quaternion CameraMoveNode::getRotationBetween(int a, int b) {
  return core::geometry::relativeRotation(getRotation(a), getRotation(b));
}

SceneNode& CameraMoveNode::getScene() {
  SceneNode* scene = findAncestor<SceneNode>();
  throwUnless(scene != nullptr, "CameraMoveNode::getScene has no scene");
  return *scene;
}

StreamsNode& CameraMoveNode::getActionStreams() {
  // Called for its exception alone: outside a scene the caller gets the message about the scene,
  // not the one about action streams.
  getScene();
  StreamsNode* group = findActionStreams();
  throwUnless(group != nullptr, "CameraMoveNode::getActionStreams has no action streams ");
  return *group;
}

StreamsNode* CameraMoveNode::findActionStreams() {
  SceneNode* scene = findAncestor<SceneNode>();
  if (scene == nullptr) return nullptr;
  std::vector<framework::BaseNode*> found;
  scene->findDescendants(
      [](const framework::BaseNode& node) {
        const auto* group = dynamic_cast<const StreamsNode*>(&node);
        return group != nullptr && group->getStreamType() == StreamsNode::Action;
      },
      found);
  // Two groups count as none, since nothing here could choose between them. The static_cast holds
  // because the filter let only StreamsNode objects through.
  return found.size() == 1 ? static_cast<StreamsNode*>(found.front()) : nullptr;
}

void CameraMoveNode::getActionStreamNodes(std::vector<StreamNode*>& streams) {
  std::vector<framework::BaseNode*> found;
  getActionStreams().findDescendants(
      [](const framework::BaseNode& node) { return dynamic_cast<const StreamNode*>(&node); },
      found);
  // Adds to what the caller's vector already holds; it is not cleared first.
  for (framework::BaseNode* node : found) streams.push_back(static_cast<StreamNode*>(node));
}

bool CameraMoveNode::canAttach(const framework::BaseNodePtr& child) {
  // A null child fails both casts and is refused.
  return dynamic_cast<OutputClipNode*>(child.get()) != nullptr ||
         dynamic_cast<BackgroundClipNode*>(child.get()) != nullptr;
}

CameraMoveNode* findCameraMoveAncestor(framework::BaseNode& node) {
  return node.findAncestor<CameraMoveNode>();
}

}  // namespace marquelle::app::models
