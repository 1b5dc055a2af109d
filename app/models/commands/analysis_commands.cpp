/*
 * Supplies the new child nodes of analysable and analysis nodes, while CreateChildNodeCmd does the
 * adding and removing. The rolling-shutter command wraps that base: it copies the analysis
 * results, lets the base attach the child, then has the child build its rotations, and undo puts
 * the copy back. The conditioned-clip command instead checks its conditioner and the state of the
 * analysis before it runs.
 */
#include "app/models/commands/analysis_commands.h"

#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "core/clip/frame_conditioner.h"

namespace marquelle::app::models::commands {

CreateAnalysisCmd::CreateAnalysisCmd(AnalysableNode& parent) : CreateChildNodeCmd(parent) {}

CreateAnalysisCmd::CreateAnalysisCmd(const CreateAnalysisCmd& other) : CreateChildNodeCmd(other) {}

framework::CommandPtr CreateAnalysisCmd::clone() const {
  return std::make_shared<CreateAnalysisCmd>(*this);
}

QString CreateAnalysisCmd::name() const { return QObject::tr("Create Analysis"); }

framework::BaseNodePtr CreateAnalysisCmd::makeChild() { return AnalysisNodeImpl::create(); }

CreateRollingShutterCmd::CreateRollingShutterCmd(AnalysisNode& parent)
    : CreateChildNodeCmd(parent), mAnalysis(&parent) {}

CreateRollingShutterCmd::CreateRollingShutterCmd(const CreateRollingShutterCmd& other)
    : CreateChildNodeCmd(other), mAnalysis(other.mAnalysis) {}

int CreateRollingShutterCmd::doExecute() {
  // Copied before applyToolSet writes rolling-shutter rotations into the parent's results. A redo
  // copies again, since undo's exchange leaves other results in mResults.
  mResults = mAnalysis->getAnalysisResults();
  const int state = CreateChildNodeCmd::doExecute();
  // The node reaches the results through its parent: only once attached.
  static_cast<RollingShutterNode&>(*mChild).applyToolSet();
  return state;
}

int CreateRollingShutterCmd::doUndo() {
  // Runs while the child is still attached; the base takes it off afterwards.
  if (mResults) mAnalysis->setAnalysisResults(*mResults);
  return CreateChildNodeCmd::doUndo();
}

framework::CommandPtr CreateRollingShutterCmd::clone() const {
  return std::make_shared<CreateRollingShutterCmd>(*this);
}

QString CreateRollingShutterCmd::name() const { return QObject::tr("Create Rolling Shutter"); }

framework::BaseNodePtr CreateRollingShutterCmd::makeChild() {
  return RollingShutterNodeImpl::create();
}

CreateConditionedClipCmd::CreateConditionedClipCmd(AnalysableNode& analysable,
                                                   AnalysisNode& analysis)
    : CreateChildNodeCmd(analysis), mAnalysable(&analysable), mAnalysis(&analysis) {}

// Calls the conditioner's own clone, so that settings changed in one command's conditioner do not
// reach the node another command made. A null pointer has no clone to call and stays null.
CreateConditionedClipCmd::CreateConditionedClipCmd(const CreateConditionedClipCmd& other)
    : CreateChildNodeCmd(other),
      mAnalysable(other.mAnalysable),
      mAnalysis(other.mAnalysis),
      mConditioner(other.mConditioner ? other.mConditioner->clone() : nullptr) {}

bool CreateConditionedClipCmd::canExecute() {
  if (!mConditioner) return false;
  // The results are asked about only when the conditioner needs them. Both tests count: an
  // analysis that was complete can be busy again with selected frames, and its end would replace
  // the results used here.
  if (mConditioner->needsAnalysisResults() &&
      (mAnalysis->isBusy() || !mAnalysis->isAnalysisComplete()))
    return false;
  return NodeCommand::canExecute();
}

framework::CommandPtr CreateConditionedClipCmd::clone() const {
  return std::make_shared<CreateConditionedClipCmd>(*this);
}

QString CreateConditionedClipCmd::name() const {
  return QObject::tr("Create Exposure Balanced Clip");
}

framework::BaseNodePtr CreateConditionedClipCmd::makeChild() {
  if (!mConditioner || !mConditioner->needsAnalysisResults()) return nullptr;
  // The clip comes from the analysable node, although the new node's parent is the analysis.
  VideoClipModel* clip = mAnalysable->getVideoClipModel();
  if (clip == nullptr) return nullptr;
  return std::make_shared<ConditionedClipNode>(*clip, mAnalysis->getAnalysisResults(),
                                               mConditioner);
}

}  // namespace marquelle::app::models::commands
