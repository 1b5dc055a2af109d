/*
 * Builds a group for one kind of stream and works out the area its streams cover at a frame. The
 * stream type fixed at construction picks the name and decides whether the clip's margins stand in
 * when no stream has a frame. Attaching is checked against the clip's length, while the free
 * function at the end combines streams from separate inclusion and avoidance lists into one
 * region.
 */
#include "app/models/nodes/streams_node.h"

#include "app/framework/copy_node_cmd.h"
#include "app/framework/paste_node_cmd.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/base_stream_frame.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/stream_node.h"
#include "core/geometry/region/boolean_operations.h"

namespace marquelle::app::models {
namespace {

QString groupName(int streamType) {
  switch (streamType) {
    case StreamsNode::Avoidance:
      return QObject::tr("Avoidance Streams");
    case StreamsNode::Action:
      return QObject::tr("Action Streams");
    default:
      return QObject::tr("Inclusion Streams");
  }
}

}  // namespace

StreamsNode::StreamsNode() : StreamsNode(Action) {}

StreamsNode::StreamsNode(int streamType)
    : BaseMovieChildNode(groupName(streamType), groupName(streamType)), mStreamType(streamType) {
  // The filter drops every command not listed, so the create command is added after it; added
  // earlier, it would be dropped too.
  removeCommands(
      isNoneOf<commands::PlayCmd, commands::RewindCmd, commands::FastFwdCmd,
               commands::GoLastFrameCmd, framework::PasteNodeCmd, framework::CopyNodeCmd>);
  addCommand(commands::CreateStreamCmd(*this));
}

StreamsNode::~StreamsNode() = default;

// Adds to whatever the caller's region already holds, but the margins fallback replaces it.
// Without a clip the region stays untouched.
void StreamsNode::getRegion(int frame, core::geometry::region::Region& region) {
  bool found = false;
  const int count = childCount();
  for (int i = 0; i < count; ++i) {
    auto* stream = dynamic_cast<StreamNode*>(child(i).get());
    BaseStreamFrame* streamFrame = stream == nullptr ? nullptr : stream->getStreamFrame(frame);
    if (streamFrame == nullptr) continue;
    region = core::geometry::region::unionOf(region, streamFrame->getRegion());
    found = true;
  }
  if (found || mStreamType != Inclusion) return;
  if (VideoClipModel* clip = getVideoClipModel()) region = clip->getMarginsRegion();
}

bool StreamsNode::canAttach(const framework::BaseNodePtr& child) {
  auto* stream = dynamic_cast<StreamNode*>(child.get());
  if (stream == nullptr) return false;
  if (!BaseMovieChildNode::canAttach(child)) return false;
  const int count = stream->getControlFrameCount();
  if (count == 0) return true;
  VideoClipModel* clip = getVideoClipModel();
  // Frame indexes count from 0: in a clip of 100 frames a last control frame at 99 fits and one at
  // 100 is refused. Without a clip, only a stream with no control frames gets in.
  return clip != nullptr &&
         stream->getControlFrame(count - 1).getFrameIndex() < clip->getFrameCount();
}

core::geometry::region::Region measuredRegion(VideoClipModel& clip,
                                              const std::vector<StreamNode*>& inclusion,
                                              const std::vector<StreamNode*>& avoidance, int row) {
  core::geometry::region::Region region;
  // The margins depend on the list being empty, not on the row: inclusion streams that all lack a
  // frame here give an empty region, unlike in getRegion.
  if (inclusion.empty()) {
    region = clip.getMarginsRegion();
  } else {
    for (StreamNode* stream : inclusion) {
      if (BaseStreamFrame* frame = stream->getStreamFrame(row))
        region = core::geometry::region::unionOf(region, frame->getRegion());
    }
  }
  // Subtracted last, so avoidance wins wherever the two kinds overlap.
  for (StreamNode* stream : avoidance) {
    if (BaseStreamFrame* frame = stream->getStreamFrame(row))
      region = core::geometry::region::differenceOf(region, frame->getRegion());
  }
  return region;
}

}  // namespace marquelle::app::models
