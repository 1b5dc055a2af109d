/*
 * Reorders a node's frames by descending focal length, and sets the alpha of one analysis frame.
 * Both kinds of command undo by exchange: after each run the command holds the value it has just
 * replaced in the node, so the same step serves execute, undo and redo. The sorting base class
 * reaches its frames through getFrames, setFrames and hasZoom, which the scene and analysis
 * variants supply.
 */
#include "app/models/commands/focal_sort_commands.h"

#include <algorithm>
#include <memory>

#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/current_frames.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/scene_node.h"

namespace marquelle::app::models::commands {

namespace {

// Going through nodeClip turns a standard exception over a missing clip into null, so canExecute
// can simply answer false.
CameraMove* clipCameraMove(BaseMovieNode& node) {
  VideoClipModel* clip = nodeClip(node);
  return clip != nullptr ? clip->getCameraMove() : nullptr;
}

}  // namespace

FocalSortCmd::FocalSortCmd(BaseMovieNode& node) : mNode(&node) {}

// The frame list is not copied, so a clone works out its order from the node when it first runs.
FocalSortCmd::FocalSortCmd(const FocalSortCmd& other) : Command(other), mNode(other.mNode) {}

bool FocalSortCmd::canExecute() {
  if (!isExecutable() || !hasZoom()) return false;
  std::vector<int> frames;
  getFrames(frames);
  return !frames.empty() && clipCameraMove(*mNode) != nullptr;
}

bool FocalSortCmd::canUndo() { return isExecuted(); }

QString FocalSortCmd::name() const { return QObject::tr("Order Frames by Focal Length"); }

framework::BaseSubject* FocalSortCmd::subject() const { return mNode; }

int FocalSortCmd::doExecute() {
  // An empty list marks the first run. After an undo the list holds the sorted order, which a redo
  // puts back without sorting again.
  if (mFrames.empty()) {
    getFrames(mFrames);
    CameraMove* move = clipCameraMove(*mNode);
    // Stable, so frames of equal focal length keep their relative order: frames 3, 7, 9 at 35, 50,
    // 35 become 7, 3, 9.
    std::stable_sort(mFrames.begin(), mFrames.end(), [move](int a, int b) {
      return move->getFocalLength(a) > move->getFocalLength(b);
    });
  }
  exchange();
  return Executed;
}

int FocalSortCmd::doUndo() {
  exchange();
  return Undone;
}

void FocalSortCmd::exchange() {
  // The node's present list has to be read before it is overwritten, as it becomes what the next
  // exchange restores.
  std::vector<int> present;
  getFrames(present);
  setFrames(mFrames);
  mFrames.swap(present);
}

FocalSortOnSet::FocalSortOnSet(SceneNode& scene) : FocalSortCmd(scene), mScene(&scene) {}

framework::CommandPtr FocalSortOnSet::clone() const {
  return std::shared_ptr<FocalSortOnSet>(new FocalSortOnSet(*this));
}

void FocalSortOnSet::getFrames(std::vector<int>& frames) { mScene->getBackgroundFrames(frames); }

void FocalSortOnSet::setFrames(const std::vector<int>& frames) {
  mScene->setBackgroundFrames(frames);
}

bool FocalSortOnSet::hasZoom() { return mScene->hasZoom(); }

FocalSortOnAnalysis::FocalSortOnAnalysis(AnalysisNodeImpl& analysis)
    : FocalSortCmd(analysis), mAnalysis(&analysis) {}

framework::CommandPtr FocalSortOnAnalysis::clone() const {
  return std::shared_ptr<FocalSortOnAnalysis>(new FocalSortOnAnalysis(*this));
}

void FocalSortOnAnalysis::getFrames(std::vector<int>& frames) {
  frames = mAnalysis->getPreviewFrames();
}

void FocalSortOnAnalysis::setFrames(const std::vector<int>& frames) {
  mAnalysis->setPreviewFrames(frames);
}

bool FocalSortOnAnalysis::hasZoom() {
  return mAnalysis->getToolSet().mToolSet.mRotationAnalyserStrategy.mIncludeZoom;
}

SetAlphaCmd::SetAlphaCmd(AnalysisNodeImpl& analysis) : mAnalysis(&analysis) {}

framework::CommandPtr SetAlphaCmd::clone() const {
  return std::shared_ptr<SetAlphaCmd>(new SetAlphaCmd(*this));
}

bool SetAlphaCmd::canExecute() {
  // Written as a negated range so that a NaN alpha, for which both comparisons are false, is
  // refused too.
  if (!isExecutable() || !(mAlpha >= 0.0 && mAlpha <= 1.0)) return false;
  VideoClipModel* clip = mAnalysis->getVideoClipModel();
  return clip != nullptr && mFrame >= 0 && mFrame < clip->getFrameCount();
}

bool SetAlphaCmd::canUndo() { return isExecuted(); }

QString SetAlphaCmd::name() const { return QObject::tr("Set Frame Transparency..."); }

framework::BaseSubject* SetAlphaCmd::subject() const { return mAnalysis; }

int SetAlphaCmd::doExecute() {
  exchange();
  return Executed;
}

int SetAlphaCmd::doUndo() {
  exchange();
  return Undone;
}

void SetAlphaCmd::setAlpha(int frame, double alpha) {
  mFrame = frame;
  mAlpha = alpha;
}

// With 0.3 requested and the frame at 1.0, execute leaves the frame at 0.3 and mAlpha at 1.0; undo
// swaps them back. Calling setAlpha between the two would replace the value undo needs.
void SetAlphaCmd::exchange() {
  const double present = mAnalysis->getAlpha(mFrame);
  mAnalysis->setAlpha(mFrame, mAlpha);
  mAlpha = present;
}

}  // namespace marquelle::app::models::commands
