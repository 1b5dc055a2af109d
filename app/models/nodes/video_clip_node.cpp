/*
 * Gives a movie node a clip of its own: a model passed in is cloned, checked and kept in mModel,
 * which the accessors, the tool tip and the first naming read. A node made for reading starts with
 * mModel empty, so the naming and the tool tip test it first, and the accessors return null until
 * then.
 */
#include "app/models/nodes/video_clip_node.h"

#include <QFile>

#include "app/models/clips/video_clip.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/commands/write_commands.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"

namespace marquelle::app::models {
namespace {

std::unique_ptr<VideoClip> cloneClip(VideoClipModel& model) {
  std::unique_ptr<VideoClipModel> copy = model.clone();
  // The cast works on the raw pointer while copy still owns the clone, so a clone of another kind
  // is deleted when the check throws. Ownership passes to the new pointer only after that check.
  auto* clip = dynamic_cast<VideoClip*>(copy.get());
  core::exception::throwUnless(clip != nullptr, "VideoClipNode needs a video clip");
  copy.release();
  return std::unique_ptr<VideoClip>(clip);
}

}  // namespace

VideoClipNode::VideoClipNode() : BaseImportNode(tr("Video Clip"), QString()) { setUpCommands(); }

VideoClipNode::VideoClipNode(std::unique_ptr<VideoClip> clip)
    : BaseImportNode(tr("Video Clip"), QString()), mModel(std::move(clip)) {
  setUpCommands();
}

VideoClipNode::VideoClipNode(VideoClipModel& model) : VideoClipNode(cloneClip(model)) {}

// Members are destroyed after this body has run, so mModel is still alive while the movie work
// ends.
VideoClipNode::~VideoClipNode() { endMovieWork(); }

void VideoClipNode::setUpCommands() {
  addCommand(commands::CreateSubClipCmd(*this));
  addCommand(commands::WriteImagesCommand(*this));
}

VideoClipModel* VideoClipNode::getVideoClipModel() { return mModel.get(); }

VideoClipModel* VideoClipNode::getVideoClip() { return mModel.get(); }

void VideoClipNode::setParent(framework::BaseNode* parent) {
  if (parent != nullptr && getPlainName().isEmpty() && mModel)
    setName(mModel->getName() + mModel->getFrameRangeText());
  BaseImportNode::setParent(parent);
}

QVariant VideoClipNode::data(int role) const {
  const core::movie::Movie* movie = mModel ? mModel->getMovie() : nullptr;
  if (role != Qt::ToolTipRole || movie == nullptr) return BaseImportNode::data(role);
  return QFile::decodeName(sourceNameOf(*movie).c_str());
}

}  // namespace marquelle::app::models
