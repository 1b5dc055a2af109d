#include "app/models/commands/render_commands.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/meta_types.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

RenderCommand::RenderCommand(RenderableNode& node) : mNode(&node) { connectNode(); }

RenderCommand::RenderCommand(const RenderCommand& other) : WorkerCommand(other), mNode(other.mNode) {
  connectNode();
}

void RenderCommand::connectNode() {
  registerMetaTypes();
  // Automatic: direct from the on-screen render, queued from a render thread. The node's own
  // slot was connected first, so the fraction read here already counts the report's frame.
  if (!connect(mNode, &RenderableNode::renderingProgressed, this,
               &RenderCommand::handleProgressed)) {
    throw core::exception::Exception("failed to connect render command progress");
  }
}

framework::CommandPtr RenderCommand::clone() const { return std::make_shared<RenderCommand>(*this); }

bool RenderCommand::canExecute() { return mNode->canRender(frames()); }

QString RenderCommand::refusal() { return mNode->renderRefusal(frames()); }

bool RenderCommand::isCancellable() { return mNode->isRendering(); }

QString RenderCommand::name() const { return tr("Render Clip"); }

QString RenderCommand::progressText() const { return tr("Rendering Clip"); }

framework::BaseSubject* RenderCommand::subject() const { return mNode; }

int RenderCommand::doExecute() {
  // The controller has just asked canExecute, which makes the same test on the same frames.
  mNode->render(frames());
  return beginWork();
}

int RenderCommand::doCancel() {
  mNode->cancelRender();
  return Cancelling;
}

void RenderCommand::handleProgressed(const RenderProgress& progress) {
  // Cut towards zero: 0.666 is 66 per cent.
  const int percent = static_cast<int>(mNode->getProgressFraction() * 100.0);
  handleWorkerRecord(progress.mState, percent, QString::fromLatin1(progress.mError.c_str()));
}

OptionalFrames RenderCommand::frames() const { return std::nullopt; }

framework::CommandPtr RenderSelectedFramesCmd::clone() const {
  return std::make_shared<RenderSelectedFramesCmd>(*this);
}

QString RenderSelectedFramesCmd::name() const { return tr("Render Selected Frames"); }

QString RenderSelectedFramesCmd::progressText() const { return tr("Rendering Selected Frames"); }

OptionalFrames RenderSelectedFramesCmd::frames() const {
  // Over another clip, or without a clip, the list stays empty and the node refuses it.
  core::sequence::Sequence selected;
  if (VideoClipModel* clip = getNode().getVideoClipModel()) clip->getSelectedFrames(selected);
  return selected;
}

}  // namespace marquelle::app::models::commands
