// The editing of an analysis's results, its settings, preview frames, transparencies and stream
// queries. Every change of the results reaches the analysed clip and the clips the movie-node
// children keep for themselves; the node announces nothing itself, the commands do.

#include <algorithm>
#include <optional>

#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/frame_set.h"

namespace marquelle::app::models {
namespace {

// The pixel count of a 1920 × 1080 frame: frames this large get the fewest preview frames.
constexpr int kFullFramePixels = 2073600;

template <class Kind>
bool hasChildOfKind(const framework::BaseNode& node) {
  for (int i = 0; i < node.childCount(); ++i) {
    if (dynamic_cast<const Kind*>(node.child(i).get()) != nullptr) return true;
  }
  return false;
}

}  // namespace

// Exchanges rather than assigns: on success the caller's object comes back holding the previous
// results, so passing it in again reverses the change.
void AnalysisNodeImpl::setAnalysisResults(core::clip::AnalysisResults& results) {
  std::swap(mAnalysisResults, results);
  try {
    passResultsToClips();
  } catch (...) {
    // A clip that cannot take the results (its camera move renumbers them to its own frames)
    // must not leave the node holding results its clips disagree with: everything goes back,
    // the clips that took them first included.
    std::swap(mAnalysisResults, results);
    passResultsToClips();
    throw;
  }
  // Comes after the clips have accepted the results, so a rethrown failure leaves the flag
  // matching the restored ones.
  mAnalysisIsComplete = mAnalysisResults.isComplete();
}

void AnalysisNodeImpl::passResultsToClips() {
  if (mVideoClipModel) mVideoClipModel->setAnalysisResults(mAnalysisResults);
  for (int i = 0; i < childCount(); ++i) {
    auto* movieNode = dynamic_cast<BaseMovieNode*>(child(i).get());
    if (movieNode == nullptr) continue;
    auto* clip = dynamic_cast<VideoClip*>(movieNode->getVideoClipModel());
    // The comparison skips a child that answers with the analysed clip itself, which was served
    // above.
    if (clip != nullptr && clip != mVideoClipModel.get()) clip->setAnalysisResults(mAnalysisResults);
  }
}

bool AnalysisNodeImpl::replaceInterFrameRotation(const core::analyser::InterFrameRotation& rotation,
                                                 bool keepLens, bool weightByFit) {
  core::analyser::InterFrameRotation replacement = rotation;
  if (keepLens) {
    // This copy is a lookup key: its two frames select the stored step, whose contents then
    // overwrite it. The caller's rotation survives in replacement, and only the lens comes from
    // the step. With no such step the caller's lens stays.
    core::analyser::InterFrameRotation step = rotation;
    if (mAnalysisResults.findInterFrameRotation(step)) replacement.mLens = step.mLens;
  }
  const bool replaced = mAnalysisResults.replaceInterFrameRotation(replacement, false, weightByFit);
  if (replaced && mVideoClipModel) mVideoClipModel->setAnalysisResults(mAnalysisResults);
  return replaced;
}

bool AnalysisNodeImpl::findInterFrameRotation(core::analyser::InterFrameRotation& rotation) {
  return mAnalysisResults.findInterFrameRotation(rotation);
}

bool AnalysisNodeImpl::adjustRotations(
    const std::vector<core::analyser::InterFrameRotation>& rotations) {
  // The whole list is checked before the first change, so one unknown pair cannot leave the
  // results half adjusted.
  if (!mAnalysisResults.hasStepRotations(rotations)) return false;
  mAnalysisResults.replaceAnalysedRotations(rotations);
  if (mVideoClipModel) mVideoClipModel->setAnalysisResults(mAnalysisResults);
  return true;
}

// Unlike adjustRotations, this does not check the list against the existing steps and reports
// nothing back.
void AnalysisNodeImpl::setRotationAdjustments(
    const std::vector<core::analyser::InterFrameRotation>& rotations) {
  mAnalysisResults.setInterFrameRotations(rotations);
  if (mVideoClipModel) mVideoClipModel->setAnalysisResults(mAnalysisResults);
}

// One step is enough, so this can be true while mAnalysisIsComplete is false. getVideoClipModel
// builds the analysed clip on this condition.
bool AnalysisNodeImpl::hasAnalysisResults() const {
  return !mAnalysisResults.getStepRotations().empty();
}

// The editing methods do not test this themselves; the caller has to ask first.
bool AnalysisNodeImpl::canEditResults() const {
  return hasAnalysisResults() && !hasRollingShutterNode() && !hasConditionedClipNode();
}

void AnalysisNodeImpl::setToolSetModified(bool modified) {
  if (hasAnalysisResults()) mToolSetIsModified = modified;
}

void AnalysisNodeImpl::getStreamNodesByType(std::vector<StreamNode*>& excluded,
                                            std::vector<StreamNode*>& included) {
  for (int i = 0; i < childCount(); ++i) {
    auto* group = dynamic_cast<StreamsNode*>(child(i).get());
    if (group == nullptr) continue;
    std::vector<StreamNode*>* out = nullptr;
    switch (group->getStreamType()) {
      case StreamsNode::Avoidance:
      case StreamsNode::Action:
        out = &excluded;
        break;
      case StreamsNode::Inclusion:
        out = &included;
        break;
      default:
        // Goes on to the next child in the outer loop, so out is never null below the switch.
        continue;
    }
    for (int k = 0; k < group->childCount(); ++k) {
      if (auto* stream = dynamic_cast<StreamNode*>(group->child(k).get())) out->push_back(stream);
    }
  }
}

void AnalysisNodeImpl::getStreamNodes(std::vector<StreamNode*>& streams) {
  for (int i = 0; i < childCount(); ++i) {
    auto* group = dynamic_cast<StreamsNode*>(child(i).get());
    if (group == nullptr || group->getStreamType() != StreamsNode::Action) continue;
    for (int k = 0; k < group->childCount(); ++k) {
      if (auto* stream = dynamic_cast<StreamNode*>(group->child(k).get()))
        streams.push_back(stream);
    }
  }
}

// Announces even an unchanged list, whereas updatePreviewFrames writes mPreviewFrames directly and
// emits nothing.
void AnalysisNodeImpl::setPreviewFrames(const std::vector<int>& frames) {
  mPreviewFrames = frames;
  emit previewFramesChanged(mPreviewFrames);
}

double AnalysisNodeImpl::getAlpha(int frame) const {
  const auto found = mAlphas.find(frame);
  return found == mAlphas.end() ? 0.5 : found->second;
}

bool AnalysisNodeImpl::hasRollingShutterNode() const {
  return hasChildOfKind<RollingShutterNode>(*this);
}

bool AnalysisNodeImpl::hasConditionedClipNode() const {
  return hasChildOfKind<ConditionedClipNode>(*this);
}

double AnalysisNodeImpl::getMeanFocalLength() const { return mAnalysisResults.getMeanFocalLength(); }

int previewFrameCount(int width, int height) {
  // Widened before multiplying, so large dimensions do not overflow int. The cap on the next line
  // makes the count fit an int again and keeps the result from falling below 20.
  const long long pixels = static_cast<long long>(width) * height;
  const int c = static_cast<int>(std::min<long long>(pixels, kFullFramePixels));
  // For 1280 × 720, c is 921600 and the missing share is 1152000 / 2073600, about 0.556; times 40
  // that is 22.2, cut to 22, which gives 42 frames. The cast to double comes before the division
  // because an integer quotient would be 0 for every c above 0.
  return static_cast<int>(static_cast<double>(kFullFramePixels - c) / kFullFramePixels * 40.0) +
         20;
}

void AnalysisNodeImpl::updatePreviewFrames() {
  VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr) return;
  core::clip::FrameSet::Parameters parameters;
  parameters.mSpacing = 0.1;
  parameters.mFrameCount = previewFrameCount(clip->getFrameWidth(), clip->getFrameHeight());
  const core::clip::FrameSet frameSet(parameters, mAnalysisResults);
  const auto& rotations = mAnalysisResults.getFrameRotations();
  const core::sequence::Sequence& clipFrames = mAnalysisResults.getClipFrameIndexes();
  mPreviewFrames.clear();
  for (const int k : frameSet.getFrameIndexes()) {
    // Here k indexes the frame rotations, not the clip. A mFrameNumber2 of 101 means clip frame
    // 100; if the clip's frames run from 90 upward without gaps, row 10 is stored. A frame the
    // clip does not have is dropped, so the list can be shorter than mFrameCount.
    const int frame = rotations[static_cast<std::size_t>(k)].mFrameNumber2 - 1;
    if (const std::optional<int> position = clipFrames.findIndex(frame))
      mPreviewFrames.push_back(*position);
  }
  // Both means come from the frame set itself, so frames dropped in the loop do not change them.
  mMeanFrameAxis = frameSet.getMeanAxis();
  mMeanFrameRotation = frameSet.getMeanRotation();
}

}  // namespace marquelle::app::models
