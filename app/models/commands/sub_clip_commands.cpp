#include "app/models/commands/sub_clip_commands.h"

#include <QItemSelectionModel>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/models/clips/video_clip.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/current_frames.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

namespace {

// The frame selection's rows in its clip model, and that model; null without either.
VideoClipModel* selectedRows(core::sequence::Sequence& rows) {
  const std::shared_ptr<QItemSelectionModel> selection = BaseMovieNode::getFrameSelection();
  if (!selection) return nullptr;
  auto* clip = dynamic_cast<VideoClipModel*>(selection->model());
  if (clip == nullptr) return nullptr;
  VideoClipModel::getSelectedFrameRanges(selection->selection(), rows);
  return clip;
}

// The control frames of the node's subtree that stand on rows of the clip (those of nested
// clips of their own excluded).
std::vector<ControlFrameNode*> controlFramesOf(BaseMovieNode& node, VideoClipModel* clip) {
  std::vector<framework::BaseNode*> found;
  node.findDescendants(
      [](const framework::BaseNode& n) { return dynamic_cast<const ControlFrameNode*>(&n); },
      found);
  std::vector<ControlFrameNode*> frames;
  for (framework::BaseNode* n : found) {
    auto* frame = static_cast<ControlFrameNode*>(n);
    VideoClipModel* own = nullptr;
    try {
      own = frame->getVideoClipModel();
    } catch (const std::exception&) {
      // Under a movie node that lacks its clip: on no rows of this one.
    }
    if (own == clip) frames.push_back(frame);
  }
  return frames;
}

// The row each control frame takes when the clip's frames go from `from` to `to`, so that it
// stays on its own frame; a frame `to` lacks is named in `missing`. A control frame outside
// `from` keeps its row.
std::vector<std::pair<ControlFrameNode*, int>> movedRows(
    const std::vector<ControlFrameNode*>& frames, const core::sequence::Sequence& from,
    const core::sequence::Sequence& to, std::optional<int>& missing) {
  std::vector<std::pair<ControlFrameNode*, int>> rows;
  for (ControlFrameNode* frame : frames) {
    const std::optional<int> value = from.findValue(frame->getFrameIndex());
    if (!value) continue;
    const std::optional<int> row = to.findIndex(*value);
    if (!row) {
      if (!missing) missing = *value;
      continue;
    }
    rows.emplace_back(frame, *row);
  }
  return rows;
}

}  // namespace

CreateSubClipCmd::CreateSubClipCmd(framework::BaseNode& parent) : CreateChildNodeCmd(parent) {}

CreateSubClipCmd::CreateSubClipCmd(const CreateSubClipCmd& other) : CreateChildNodeCmd(other) {}

framework::CommandPtr CreateSubClipCmd::clone() const {
  return std::make_shared<CreateSubClipCmd>(*this);
}

QString CreateSubClipCmd::name() const { return QObject::tr("Create Clip"); }

bool CreateSubClipCmd::canExecute() {
  if (mChild) return true;
  auto* parent = dynamic_cast<BaseMovieNode*>(&getNode());
  VideoClipModel* clip = parent != nullptr ? nodeClip(*parent) : nullptr;
  // Without a clip of its own the parent would take a selection over any clip.
  if (clip == nullptr || !hasSelectedFrames(clip)) return false;
  return CreateChildNodeCmd::canExecute();
}

QString CreateSubClipCmd::refusal() {
  auto* parent = dynamic_cast<BaseMovieNode*>(&getNode());
  VideoClipModel* clip = parent != nullptr ? nodeClip(*parent) : nullptr;
  if (mChild || clip == nullptr || hasSelectedFrames(clip)) return {};
  return QObject::tr("Select the frames of the subclip in the frame selector");
}

framework::BaseNodePtr CreateSubClipCmd::makeChild() {
  if (mChild) throw std::logic_error("createsubclipcmd makeChild already made");
  std::unique_ptr<VideoClip> clip = makeSubClip();
  if (!clip) throw std::logic_error("createsubclipcmd no predecessor clip in selection");
  return std::make_shared<VideoClipNode>(std::move(clip));
}

bool CreateSubClipCmd::hasSelectedFrames(VideoClipModel* clip) {
  core::sequence::Sequence rows;
  VideoClipModel* selected = selectedRows(rows);
  if (selected == nullptr || (clip != nullptr && selected != clip)) return false;
  return rows.size() > 0;
}

std::unique_ptr<VideoClip> CreateSubClipCmd::makeSubClip() {
  core::sequence::Sequence rows;
  auto* clip = dynamic_cast<VideoClip*>(selectedRows(rows));
  if (clip == nullptr || rows.size() == 0) return nullptr;
  return std::make_unique<VideoClip>(*clip, rows);
}

DropFramesCmd::DropFramesCmd(const DropFramesCmd& other) : Command(), mNode(other.mNode) {}

framework::CommandPtr DropFramesCmd::clone() const {
  return std::make_shared<DropFramesCmd>(*this);
}

QString DropFramesCmd::name() const { return QObject::tr("Drop Frames"); }

framework::BaseSubject* DropFramesCmd::subject() const { return mNode; }

bool DropFramesCmd::remainingFrames(core::sequence::Sequence& old,
                                    core::sequence::Sequence& remaining) const {
  VideoClipModel* clip = nodeClip(*mNode);
  const std::shared_ptr<QItemSelectionModel> selection = BaseMovieNode::getFrameSelection();
  if (clip == nullptr || !selection || selection->model() != clip || !selection->hasSelection())
    return false;
  core::sequence::Sequence dropped;
  if (!clip->getSelectedFrames(dropped)) return false;
  old = clip->getFrameSequence();
  remaining = old;
  remaining.remove(dropped);
  return true;
}

bool DropFramesCmd::canExecute() { return isExecutable() && refusal().isEmpty(); }

QString DropFramesCmd::refusal() {
  core::sequence::Sequence old = mOldFrames;
  core::sequence::Sequence remaining = mRemainingFrames;
  if (!mComputed) {
    if (!remainingFrames(old, remaining))
      return QObject::tr("Select the frames to drop in the frame selector");
    // A clip without frames is left to no use: every view and player needs one.
    if (remaining.size() == 0) return QObject::tr("A clip cannot lose every frame");
  }
  std::optional<int> missing;
  movedRows(controlFramesOf(*mNode, nodeClip(*mNode)), old, remaining, missing);
  if (!missing) return {};
  return QObject::tr("A control frame stands on frame %1, which would be dropped")
      .arg(*missing + 1);
}

bool DropFramesCmd::canUndo() { return isExecuted() && mComputed; }

int DropFramesCmd::doExecute() {
  if (!mComputed) {
    core::exception::throwUnless(remainingFrames(mOldFrames, mRemainingFrames),
                                 "Drop Frames: no frames of the clip are selected");
    core::exception::throwUnless(mRemainingFrames.size() > 0,
                                 "Drop Frames: the clip cannot lose every frame");
    mComputed = true;
  }
  changeFrames(mOldFrames, mRemainingFrames);
  return Executed;
}

int DropFramesCmd::doUndo() {
  changeFrames(mRemainingFrames, mOldFrames);
  return Undone;
}

void DropFramesCmd::changeFrames(const core::sequence::Sequence& from,
                                 const core::sequence::Sequence& to) {
  VideoClipModel* clip = mNode->getVideoClipModel();
  std::optional<int> missing;
  const auto rows = movedRows(controlFramesOf(*mNode, clip), from, to, missing);
  // A control frame on a dropped frame would name, interpolate and condition a frame the clip
  // no longer has.
  core::exception::throwUnless(
      !missing, "Drop Frames: a control frame stands on frame " +
                    std::to_string(missing.value_or(0) + 1) + ", which would be dropped");
  clip->setFrameSequence(to);
  // A clip that keeps its own frames (a camera move's) leaves its control frames where they are.
  if (clip->getFrameSequence() != to) return;
  for (const auto& [frame, row] : rows) frame->setFrameIndex(row);
}

}  // namespace marquelle::app::models::commands
