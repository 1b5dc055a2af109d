#include "app/models/commands/sub_clip_commands.h"

#include <QItemSelectionModel>
#include <stdexcept>

#include "app/models/base_movie_node.h"
#include "app/models/commands/current_frames.h"
#include "app/models/video_clip.h"
#include "app/models/video_clip_model.h"
#include "app/models/video_clip_node.h"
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

bool DropFramesCmd::canExecute() {
  if (!isExecutable()) return false;
  if (mComputed) return true;
  core::sequence::Sequence old;
  core::sequence::Sequence remaining;
  // A clip without frames is left to no use: every view and player needs one.
  return remainingFrames(old, remaining) && remaining.size() > 0;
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
  mNode->getVideoClipModel()->setFrameSequence(mRemainingFrames);
  return Executed;
}

int DropFramesCmd::doUndo() {
  mNode->getVideoClipModel()->setFrameSequence(mOldFrames);
  return Undone;
}

}  // namespace marquelle::app::models::commands
