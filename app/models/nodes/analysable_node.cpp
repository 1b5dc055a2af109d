/*
 * Sets up a clip node that takes camera analyses as children: each constructor adjusts the
 * inherited commands, and canAttach checks a child's type, then its length against the clip.
 */
#include "app/models/nodes/analysable_node.h"

#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/command_filters.h"

namespace marquelle::app::models {

AnalysableNode::AnalysableNode() { setUpCommands(); }

AnalysableNode::AnalysableNode(std::unique_ptr<VideoClip> clip) : VideoClipNode(std::move(clip)) {
  addChild(AnalysisNodeImpl::create());
  setUpCommands();
}

AnalysableNode::AnalysableNode(VideoClipModel& model) : VideoClipNode(model) {
  addChild(AnalysisNodeImpl::create());
  setUpCommands();
}

AnalysableNode::~AnalysableNode() = default;

void AnalysableNode::setUpCommands() {
  // Runs after the VideoClipNode part is built, so commands added there can be removed.
  removeCommands(isOneOf<commands::CreateSubClipCmd, commands::DropFramesCmd, framework::CutNodeCmd,
                         framework::CopyNodeCmd>);
  addCommand(commands::CreateAnalysisCmd(*this));
}

bool AnalysableNode::canAttach(const framework::BaseNodePtr& child) {
  auto* analysis = dynamic_cast<AnalysisNode*>(child.get());
  // A null child also ends here, since the cast yields null.
  if (analysis == nullptr) return false;
  if (!analysis->isAnalysisComplete()) return true;
  // Only lengths are compared: results for frames 10 to 14 fit a five-frame clip. Without a model,
  // a complete analysis is refused.
  return mModel && analysis->getAnalysisResults().getClipFrameIndexes().size() ==
                       mModel->getFrameCount();
}

}  // namespace marquelle::app::models
