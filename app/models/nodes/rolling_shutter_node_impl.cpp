/*
 * Edits and rebuilds the rolling-shutter rotations held in the results of the analysis above the
 * node. Each change is made to a copy of those results, which is then handed back through the
 * analysis's setAnalysisResults; the node itself keeps only its settings and its selected flag.
 * Operations on the results go through analysis(), which throws when there is none, while the
 * state queries and the measuring switch use findAnalysis() and accept null. Starting an analysis
 * also connects the command's finished signal, so that measuring can be switched off after the
 * run.
 */
#include "app/models/nodes/rolling_shutter_node_impl.h"

#include <stdexcept>

#include "app/framework/delete_node_cmd.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/command_filters.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

RollingShutterNodeImpl::RollingShutterNodeImpl()
    : RollingShutterNode(tr("Rolling Shutter"), tr("Rolling Shutter")) {
  // Runs before the node's own commands are added, so the filter sees only those the base classes
  // registered. DeleteRollingShutterCmd then stands in for the general delete.
  removeCommands(isOneOf<commands::DropFramesCmd, framework::DeleteNodeCmd>);
  addCommand(commands::DeleteRollingShutterCmd(*this));
  addCommand(commands::SetAnalysisResultsCmd(*this));
  addCommand(commands::SetRollingShutterPropertiesCmd(*this));
}

RollingShutterNodeImpl::~RollingShutterNodeImpl() = default;

std::shared_ptr<RollingShutterNodeImpl> RollingShutterNodeImpl::create() {
  return std::make_shared<RollingShutterNodeImpl>();
}

AnalysisNode* RollingShutterNodeImpl::findAnalysis() const {
  // findAncestor is not const; the walk changes nothing.
  auto* self = const_cast<RollingShutterNodeImpl*>(this);
  // The search starts at the parent, because this node is not the analysis it looks for. A node
  // out of the tree has no parent and gets null.
  framework::BaseNode* above = self->parent();
  return above == nullptr ? nullptr : above->findAncestor<AnalysisNode>();
}

AnalysisNode& RollingShutterNodeImpl::analysis() const {
  AnalysisNode* found = findAnalysis();
  if (found == nullptr) throw std::logic_error("rolling shutter node has no analysis");
  return *found;
}

bool RollingShutterNodeImpl::isBusy() const {
  // Without an analysis, or with an idle one, the base class's own answer decides.
  const AnalysisNode* found = findAnalysis();
  return (found != nullptr && found->isBusy()) || RollingShutterNode::isBusy();
}

bool RollingShutterNodeImpl::isAnalysing() const {
  const AnalysisNode* found = findAnalysis();
  return found != nullptr && found->isAnalysing();
}

bool RollingShutterNodeImpl::analyse(framework::Command& command) {
  // Looked up before connecting, so that a node without an analysis throws and leaves the command
  // unconnected.
  AnalysisNode& target = analysis();
  // Connected before the analysis starts, so that a finish reported during the call is not missed.
  // The unique connection keeps a command that is run again from calling the slot twice.
  connect(&command, &framework::Command::finished, this,
          &RollingShutterNodeImpl::handleAnalysisFinished, Qt::UniqueConnection);
  return target.analyse(command);
}

bool RollingShutterNodeImpl::analyseFrames(framework::Command& command,
                                           const core::sequence::Sequence& frames) {
  AnalysisNode& target = analysis();
  connect(&command, &framework::Command::finished, this,
          &RollingShutterNodeImpl::handleAnalysisFinished, Qt::UniqueConnection);
  return target.analyseFrames(command, frames);
}

bool RollingShutterNodeImpl::stopAnalysis() { return analysis().stopAnalysis(); }

core::clip::AnalysisResults& RollingShutterNodeImpl::getAnalysisResults() {
  return analysis().getAnalysisResults();
}

const core::clip::AnalysisResults& RollingShutterNodeImpl::getAnalysisResults() const {
  // The cast picks the const overload of the analysis's getter.
  return static_cast<const AnalysisNode&>(analysis()).getAnalysisResults();
}

void RollingShutterNodeImpl::setAnalysisResults(core::clip::AnalysisResults& results) {
  analysis().setAnalysisResults(results);
}

int RollingShutterNodeImpl::frameNumberAt(int row) const {
  VideoClipModel* clip = analysis().getVideoClipModel();
  if (clip == nullptr) throw std::logic_error("rolling shutter node has no analysis");
  // Clip rows map to source indices counted from 0, while the results number frames from 1: a row
  // showing source index 24 gives frame 25.
  return clip->getSourceFrameIndex(row) + 1;
}

core::geometry::Quaternion RollingShutterNodeImpl::getRowRotation(
    int row, int slice, const core::geometry::Quaternion& rotation) {
  AnalysisNode& target = analysis();
  // The model below refers into this copy, so the new rotation reaches the analysis only through
  // setAnalysisResults.
  core::clip::AnalysisResults results = target.getAnalysisResults();
  core::analyser::RollingShutterRotation& model =
      results.getRollingShutterRotation(frameNumberAt(row));
  // Read before the slice is overwritten; the caller can pass it back in to undo the change.
  const core::geometry::Quaternion previous = model.getSliceRotation(slice);
  model.setSliceRotation(slice, rotation);
  target.setAnalysisResults(results);
  return previous;
}

core::geometry::Quaternion RollingShutterNodeImpl::getSliceRotation(int row, int slice) {
  const core::clip::AnalysisResults& results =
      static_cast<const AnalysisNode&>(analysis()).getAnalysisResults();
  return results.getRollingShutterRotation(frameNumberAt(row)).getSliceRotation(slice);
}

void RollingShutterNodeImpl::applyToolSet() {
  AnalysisNode& target = analysis();
  VideoClipModel* clip = target.getVideoClipModel();
  if (clip == nullptr) throw std::logic_error("rolling shutter node has no analysis");
  const int width = clip->getFrameWidth();
  const int height = clip->getFrameHeight();
  // Must come before the division below, which needs a height other than 0. The division is done
  // in floating point: 1920 by 1080 gives about 1.78, where integers would give 1.
  core::exception::throwUnless(width > 0 && height > 0, "rolling shutter clip has no frame size");
  core::clip::AnalysisResults results = target.getAnalysisResults();
  // The engine's rolling-shutter models take the frame's width over its height here.
  results.createRollingShutterRotations(static_cast<double>(width) / height, mToolSet.mRate, true,
                                        mToolSet.mSliceCount);
  target.setAnalysisResults(results);
}

void RollingShutterNodeImpl::clearRollingShutter() {
  AnalysisNode& target = analysis();
  core::clip::AnalysisResults results = target.getAnalysisResults();
  results.clearRollingShutterRotations();
  target.setAnalysisResults(results);
}

void RollingShutterNodeImpl::setToolSet(const ToolSet& toolSet, bool apply) {
  // Stored first because applyToolSet reads mToolSet. Without apply, the existing rotations stay
  // as they are until the settings are next applied.
  mToolSet = toolSet;
  if (apply) applyToolSet();
}

void RollingShutterNodeImpl::setSelected(bool selected) {
  if (selected == mSelected) return;
  // Recorded even when a running analysis makes the switch below do nothing, since
  // handleAnalysisFinished relies on the flag.
  mSelected = selected;
  switchRollingShutterAnalysis(selected);
}

void RollingShutterNodeImpl::handleAnalysisFinished() {
  // Makes up for a deselection during the run, which could not change the settings then.
  if (!mSelected) switchRollingShutterAnalysis(false);
}

void RollingShutterNodeImpl::switchRollingShutterAnalysis(bool on) {
  AnalysisNode* target = findAnalysis();
  // The settings of a running analysis are left alone.
  if (target == nullptr || target->isAnalysing()) return;
  // Changes one setting in a copy of the whole set, so that the analysis keeps its other settings.
  AnalysisNode::ToolSet tools = target->getToolSet();
  tools.mToolSet.mRollingShutterAnalysis = on;
  target->setToolSet(tools);
}

}  // namespace marquelle::app::models
