/*
 * Assembles the analysis node, reports its state and ties it to the tree above. The constructor
 * installs the commands that need only the node itself, three stream groups and the connections
 * that bring analyser news to its slots. Commands that also need the project wait until
 * restoreLinks runs below one, and are rebuilt on each such run. getVideoClipModel makes the
 * analysed clip on demand from the clip above and mAnalysisResults; restoreLinks renumbers
 * complete results when the frames of the clip above differ from theirs.
 */
#include "app/models/nodes/analysis_node_impl.h"

#include <stdexcept>

#include <QMetaType>

#include "app/models/clips/video_clip.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/clear_analysis_cmd.h"
#include "app/models/commands/clipboard_commands.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/rotate_frame_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/exposure_balancer.h"

namespace marquelle::app::models {
namespace {

// Qt can carry the progress record through a queued connection only once its type is registered.
// The function-local static does this once, at the first node, however many are constructed.
void registerRotationProgress() {
  static const int id = qRegisterMetaType<core::analyser::RotationProgress>(
      "marquelle::core::analyser::RotationProgress");
  (void)id;
}

}  // namespace

AnalysisNodeImpl::AnalysisNodeImpl() : AnalysisNode(tr("Analysis"), tr("Analysis")) {
  registerRotationProgress();
  removeCommands(isOneOf<commands::DropFramesCmd>);
  addCommand(commands::ClearAnalysisCmd(*this));
  addCommand(commands::AnalyseCameraCmd(*this));
  addCommand(commands::AnalyseCameraSelectedFramesCmd(*this));
  addCommand(commands::ConfigureAnalysisCmd(*this));
  addCommand(commands::RotateFrameCmd(*this, commands::RotateFrameCmd::Even));
  addCommand(commands::RepeatRotateFrameCmd(*this, commands::RotateFrameCmd::Even));
  addCommand(commands::SetOverallFocalLengthCmd(*this));
  addCommand(commands::CopyGeometryCmd(*this));
  addCommand(commands::PasteGeometryCmd(*this));
  addCommand(commands::CreateRollingShutterCmd(*this));
  addCommand(commands::SetPreviewFrameCmd(*this));
  addCommand(commands::SetPreviewFramesCmd(*this));
  addCommand(commands::FocalSortOnAnalysis(*this));
  addCommand(commands::SetAlphaCmd(*this));
  addCommand(commands::CopyInputClipCmd(*this));
  // The stream groups are the node's own, whatever canAttach says of other children.
  addChild(std::make_shared<StreamsNode>(StreamsNode::Action));
  addChild(std::make_shared<StreamsNode>(StreamsNode::Avoidance));
  addChild(std::make_shared<StreamsNode>(StreamsNode::Inclusion));
  // The default connection type is resolved at each emit: analysisFinished comes from the analyser
  // thread while the receiver lives in the GUI thread, so Qt queues the slot there.
  connect(this, &AnalysisNodeImpl::analysisFinished, this,
          &AnalysisNodeImpl::handleAnalysisFinished);
  connect(this, &AnalysisNodeImpl::analysisProgressed, this,
          &AnalysisNodeImpl::handleAnalysisProgressed);
  mProgressTimer.setInterval(kAnalysisProgressInterval);
  connect(&mProgressTimer, &QTimer::timeout, this, &AnalysisNodeImpl::deliverAnalyserProgress);
}

// Members are destroyed in reverse order of declaration, so without the explicit reset mKept and
// mKeptMutex, which the callback uses, would go before mAnalyser.
AnalysisNodeImpl::~AnalysisNodeImpl() {
  // The analyser's callback refers to this node: stop and join it while every member lives.
  mAnalyser.reset();
}

std::shared_ptr<AnalysisNodeImpl> AnalysisNodeImpl::create() {
  return std::make_shared<AnalysisNodeImpl>();
}

bool AnalysisNodeImpl::isBusy() const {
  if (isAnalysing() || AnalysisNode::isBusy()) return true;
  // A rolling-shutter node below previews on these results: nothing else may change them.
  std::vector<framework::BaseNode*> found;
  findDescendants(
      [](const framework::BaseNode& node) {
        const auto* rollingShutter = dynamic_cast<const RollingShutterNode*>(&node);
        return rollingShutter != nullptr && rollingShutter->isMarkedBusy();
      },
      found);
  return !found.empty();
}

// With 120 of 250 frames counted and changed settings, a node named "Analysis" reads "Analysis
// (120 of 250)*". Complete results with a non-zero total add no count, and the star does not
// depend on it.
QString AnalysisNodeImpl::name() const {
  QString text = AnalysisNode::name();
  int count = 0;
  int total = 0;
  const bool complete = mAnalysisResults.countAnalysedFrames(count, total);
  if (total == 0)
    text += tr(" (incomplete)");
  else if (!complete)
    text += tr(" (%1 of %2)").arg(count).arg(total);
  if (mToolSetIsModified) text += tr("*");
  return text;
}

bool AnalysisNodeImpl::canAttach(const framework::BaseNodePtr& child) {
  if (dynamic_cast<ConditionedClipNode*>(child.get()) != nullptr) return true;
  if (dynamic_cast<RollingShutterNode*>(child.get()) == nullptr) return false;
  return mAnalysisIsComplete && !hasRollingShutterDescendant();
}

bool AnalysisNodeImpl::hasRollingShutterDescendant() const {
  std::vector<framework::BaseNode*> found;
  findDescendants(
      [](const framework::BaseNode& node) {
        return dynamic_cast<const RollingShutterNode*>(&node) != nullptr;
      },
      found);
  return !found.empty();
}

// Null when the node has no parent or nothing analysable lies above. getParentAnalysable turns
// that into an exception, so restoreLinks, which also runs on detached copies, uses this one.
AnalysableNode* AnalysisNodeImpl::findParentAnalysable() {
  framework::BaseNode* above = parent();
  return above == nullptr ? nullptr : above->findAncestor<AnalysableNode>();
}

AnalysableNode& AnalysisNodeImpl::getParentAnalysable() {
  AnalysableNode* analysable = findParentAnalysable();
  if (analysable == nullptr) throw std::logic_error("no parent analysable for analysis");
  return *analysable;
}

void AnalysisNodeImpl::restoreLinks(framework::BaseNode& root) {
  AnalysisNode::restoreLinks(root);
  // The flag is cleared only once a clip is there, because updatePreviewFrames does nothing
  // without one; until then a later restoration tries again.
  if (mPreviewFramesPending && getVideoClipModel() != nullptr) {
    mPreviewFramesPending = false;
    updatePreviewFrames();
  }
  if (auto* project = dynamic_cast<Project*>(&root)) addProjectCommands(*project);
  // A copy read on its own (the clipboard, duplicate) has no clip above to be renumbered to.
  AnalysableNode* analysable = findParentAnalysable();
  if (!mAnalysisIsComplete || analysable == nullptr) return;
  // Asks the analysable node, not this one: once the analysed clip exists, this node's own
  // getVideoClipModel returns that copy instead of the clip above.
  VideoClipModel* clip = analysable->getVideoClipModel();
  if (clip == nullptr || mAnalysisResults.getClipFrameIndexes() == clip->getFrameSequence())
    return;
  mAnalysisResults.reassignFrameNumbers(clip->getFrameSequence());
  // The analysed clip may already have been built from the old numbers, even by the preview step
  // above. If not, getVideoClipModel builds it later from the renumbered results.
  if (mVideoClipModel) mVideoClipModel->setAnalysisResults(mAnalysisResults);
}

void AnalysisNodeImpl::addProjectCommands(framework::BaseNode& root) {
  // restoreLinks has already established by dynamic_cast that the root is a Project.
  auto& project = static_cast<Project&>(root);
  // Every attach below the project comes here (undo, redo, paste): the prototypes are made once
  // for the project and the analysable of the time, never piled up.
  removeCommands(isOneOf<commands::CreateSceneCmd<false>, commands::CreateSceneCmd<true>,
                         commands::CreateConditionedClipCmd>);
  addCommand(commands::CreateSceneCmd<false>(project, *this));
  addCommand(commands::CreateSceneCmd<true>(project, *this));
  if (AnalysableNode* analysable = findParentAnalysable()) {
    commands::CreateConditionedClipCmd balance(*analysable, *this);
    balance.setConditioner(std::make_shared<core::clip::ExposureBalancer>());
    addCommand(balance);
  }
}

VideoClipModel* AnalysisNodeImpl::getVideoClipModel() {
  if (mVideoClipModel) return mVideoClipModel.get();
  // Nothing is cached on this path, so the first call after steps arrive still builds the analysed
  // clip.
  if (!hasAnalysisResults()) return AnalysisNode::getVideoClipModel();
  auto* clip = dynamic_cast<VideoClip*>(AnalysisNode::getVideoClipModel());
  if (clip == nullptr) return nullptr;
  mVideoClipModel = std::make_unique<VideoClip>(*clip, mAnalysisResults);
  // mVideoClipModel is already set, so a slot that asks for the clip during this signal gets this
  // one instead of building another.
  emit clipModelChanged();
  return mVideoClipModel.get();
}

}  // namespace marquelle::app::models
