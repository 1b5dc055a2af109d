/*
 * Makes the nodes for the commands that create streams and control frames, and swaps a stream's
 * interpolation method for the one that configures it. The creating commands supply their node
 * through makeChild and leave the rest to CreateChildNodeCmd, whose execution CreateStreamCmd
 * extends to fill a new stream. Commands hold plain pointers to their stream or group and clones
 * share them, so those nodes must outlive any use of either.
 */
#include "app/models/commands/stream_commands.h"

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"

namespace marquelle::app::models::commands {

StreamCommand::StreamCommand(StreamNode& stream) : mStream(&stream) {}

framework::BaseSubject* StreamCommand::subject() const { return mStream; }

CreateStreamCmd::CreateStreamCmd(StreamsNode& group) : CreateChildNodeCmd(group), mStreams(&group) {}

CreateStreamCmd::CreateStreamCmd(const CreateStreamCmd& other)
    : CreateChildNodeCmd(other), mStreams(other.mStreams) {}

framework::CommandPtr CreateStreamCmd::clone() const {
  return std::make_shared<CreateStreamCmd>(*this);
}

QString CreateStreamCmd::name() const { return QObject::tr("Create Stream"); }

framework::BaseNodePtr CreateStreamCmd::makeChild() {
  return std::make_shared<StreamNode>(StreamNode::Linear);
}

int CreateStreamCmd::doExecute() {
  // Read before the base call, which sets mChild: afterwards a redo would look like a first run
  // and add the contents again.
  const bool first = !mChild;
  const int state = CreateChildNodeCmd::doExecute();
  if (!first) return state;
  // The cast holds because makeChild makes nothing but a StreamNode.
  auto& stream = static_cast<StreamNode&>(*mChild);
  VideoClipModel* clip = stream.getVideoClipModel();
  if (clip == nullptr) return state;
  const int width = clip->getFrameWidth();
  const int height = clip->getFrameHeight();
  if (width <= 0 || height <= 0) return state;
  // Frame indexes start at 0: a clip of 100 frames gets control frames at 0 and 99.
  const int last = clip->getFrameCount() - 1;
  stream.addChild(std::make_shared<ControlFrameNode>(0));
  // A frame holds one control frame at most: a single-frame clip gets one.
  if (last > 0) stream.addChild(std::make_shared<ControlFrameNode>(last));
  // Integer division: a 640 by 480 frame gives a 320 by 240 rectangle at (160, 120).
  stream.addShape(RectangleSubject(
      core::geometry::Rectangle<int>(width / 4, height / 4, width / 2, height / 2)));
  return state;
}

CreateControlFrameCmd::CreateControlFrameCmd(StreamNode& stream)
    : CreateChildNodeCmd(stream), mStream(&stream) {}

CreateControlFrameCmd::CreateControlFrameCmd(const CreateControlFrameCmd& other)
    : CreateChildNodeCmd(other), mStream(other.mStream) {}

int CreateControlFrameCmd::currentFrame() const {
  VideoClipModel* clip = mStream->getVideoClipModel();
  Playable* player = clip == nullptr ? nullptr : clip->getPlayable();
  return player == nullptr ? -1 : player->getCurrentIndex();
}

bool CreateControlFrameCmd::canExecute() {
  const int frame = currentFrame();
  // The order matters: -1 is turned away before the stream is asked about it.
  if (frame < 0 || mStream->hasControlFrameAt(frame)) return false;
  return NodeCommand::canExecute();
}

framework::CommandPtr CreateControlFrameCmd::clone() const {
  return std::make_shared<CreateControlFrameCmd>(*this);
}

QString CreateControlFrameCmd::name() const { return QObject::tr("Create Control Frame"); }

framework::BaseNodePtr CreateControlFrameCmd::makeChild() {
  // Read anew, so the node gets the player's frame at the time it is made, not the one canExecute
  // saw.
  const int frame = currentFrame();
  if (frame < 0) return nullptr;
  return std::make_shared<ControlFrameNode>(frame);
}

framework::CommandPtr ConfigureStreamCmd::clone() const {
  return std::make_shared<ConfigureStreamCmd>(*this);
}

QString ConfigureStreamCmd::name() const {
  return QObject::tr("%1 Properties...").arg(getStream().name());
}

framework::BaseSubject* ConfigureStreamCmd::subject() const { return mStream; }

// A swap is its own inverse: with the stream at 1 and 2 held, executing leaves 2 and holds 1, and
// undoing restores both.
void ConfigureStreamCmd::exchange() {
  const int previous = mStream->getInterpolationMethod();
  mStream->setInterpolationMethod(mMethod);
  mMethod = previous;
}

// The method must be set before the first run, or the stream receives the initial 0.
int ConfigureStreamCmd::doExecute() {
  exchange();
  return Executed;
}

// Relies on mMethod still holding what execution took from the stream; setting another method in
// between would lose it.
int ConfigureStreamCmd::doUndo() {
  exchange();
  return Undone;
}

}  // namespace marquelle::app::models::commands
