// The running of an analysis: its start for a command, the analyser's progress on the analyser
// thread, and its end in the GUI thread.

#include <optional>
#include <stdexcept>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/render_state.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {

namespace render_state = core::clip::render_state;
using core::clip::CameraGeometryAnalyser;

bool AnalysisNodeImpl::isAnalysing() const {
  // Until the end slot takes the analyser: between the analyser's last record and that slot a
  // new analysis could not start, so the node stays busy and its commands disabled.
  return mAnalyser != nullptr;
}

bool AnalysisNodeImpl::analyse(framework::Command& command) {
  startAnalyser(command, core::sequence::Sequence(), false);
  return true;
}

bool AnalysisNodeImpl::analyseFrames(framework::Command& command,
                                     const core::sequence::Sequence& frames) {
  startAnalyser(command, frames, true);
  return true;
}

bool AnalysisNodeImpl::stopAnalysis() {
  if (mAnalyser) mAnalyser->stop();
  return true;
}

void AnalysisNodeImpl::startAnalyser(framework::Command& command,
                                     const core::sequence::Sequence& selection,
                                     bool selectedFrames) {
  if (mAnalyser) throw std::logic_error("camera analyser already running");
  AnalysableNode& analysable = getParentAnalysable();
  VideoClipModel* clip = analysable.getVideoClipModel();
  core::movie::Movie* movie = clip == nullptr ? nullptr : clip->getMovie();
  core::exception::throwUnless(movie != nullptr, "analysis clip has no movie");
  // The analysed clip is made here, in the GUI thread, rather than on the analyser thread by
  // the first progress record; the callback reads only this copy of the clip's frames, which
  // the GUI may change meanwhile.
  getVideoClipModel();
  const core::sequence::Sequence sequence = clip->getFrameSequence();
  const std::vector<CameraGeometryAnalyser::FrameSpec> specs = makeFrameSpecs(selection, analysable);

  // Everything is built aside, so that a failure leaves no analyser and the results as they are.
  core::clip::AnalysisResults results = mAnalysisResults;
  CameraGeometryAnalyser::ToolSet tools = mToolSet.mToolSet;
  if (selectedFrames) {
    results.reassignFrameNumbers(sequence);
    tools.mPreliminaryFlowAnalysis = false;
  } else {
    results.getFailures().clear();
  }
  std::unique_ptr<core::movie::Movie> analyserMovie = movie->clone();
  auto analyser = std::make_unique<CameraGeometryAnalyser>(*analyserMovie, sequence, specs, tools);
  analyser->setPairAnalysis(mPairAnalysis);
  if (!selectedFrames) analyser->setPreviousResults(results);
  analyser->setInitialEstimates(results.getStepRotations());

  framework::Command* const owner = &command;
  auto callback = [this, owner, sequence](const core::analyser::RotationProgress& record) {
    relayAnalyserProgress(*owner, sequence, record);
  };

  mAnalyser = std::move(analyser);
  mAnalyserMovie = std::move(analyserMovie);
  {
    // What an earlier run kept after its end does not belong to this one.
    const std::lock_guard<std::mutex> lock(mKeptMutex);
    mKept.reset();
  }
  try {
    mAnalyser->start(callback);
  } catch (...) {
    mAnalyser.reset();
    mAnalyserMovie.reset();
    throw;
  }
  mProgressTimer.start();
  mAnalysisResults = std::move(results);
  mAnalysingSelectedFrames = selectedFrames;
}

void AnalysisNodeImpl::relayAnalyserProgress(framework::Command& command,
                                             const core::sequence::Sequence& clipFrames,
                                             const core::analyser::RotationProgress& record) {
  const int count = clipFrames.size();
  std::optional<int> percent;
  if (record.mTotalSteps > 0 && count > 1) {
    if (const std::optional<int> position =
            clipFrames.findIndex(record.mRotation.mFrameNumber2 - 1))
      percent = *position * 100 / (count - 1);
  }
  int end = -1;
  switch (record.mState) {
    case render_state::kComplete:
      end = framework::Command::Executed;
      break;
    case render_state::kFailed:
      end = framework::Command::ExecuteFailed;
      break;
    case render_state::kStopped:
      end = framework::Command::Cancelled;
      break;
    default:
      break;
  }
  {
    const std::lock_guard<std::mutex> lock(mKeptMutex);
    std::optional<core::analyser::RotationProgress> diagnosed;
    if (mKept && mKept->mCommand == &command) {
      if (!percent) percent = mKept->mPercent;
      diagnosed = std::move(mKept->mDiagnosed);
      // The sample points shown are those of the newest record that has them: one replaced by a
      // record without them is handed on as well.
      if (mKept->mRecord.getSampleDiagnostics() && !record.getSampleDiagnostics())
        diagnosed = std::move(mKept->mRecord);
    }
    if (record.getSampleDiagnostics()) diagnosed.reset();
    mKept = KeptRecord{&command, percent, record, std::move(diagnosed)};
  }
  if (end >= 0) announceAnalyserEnd(command, end);
}

// Only emits, so that the sanitizer's suppression of Qt's queued argument copies
// (qt_queued_calls.supp) can name it without hiding what the relay reads. Not inlined, and no
// call in tail position, so that its frame stays in the stacks.
[[gnu::noinline]] bool AnalysisNodeImpl::announceAnalyserEnd(framework::Command& command,
                                                             int end) {
  emit analysisFinished(&command, end);
  return true;
}

void AnalysisNodeImpl::deliverAnalyserProgress() {
  std::optional<KeptRecord> kept;
  {
    const std::lock_guard<std::mutex> lock(mKeptMutex);
    kept.swap(mKept);
  }
  if (!kept) return;
  if (kept->mPercent) kept->mCommand->reportProgress(*kept->mPercent);
  if (kept->mDiagnosed) emit analysisProgressed(kept->mCommand, *kept->mDiagnosed);
  emit analysisProgressed(kept->mCommand, kept->mRecord);
}

std::vector<CameraGeometryAnalyser::FrameSpec> AnalysisNodeImpl::makeFrameSpecs(
    const core::sequence::Sequence& selection, AnalysableNode& analysable) {
  std::vector<StreamNode*> excluded;
  std::vector<StreamNode*> included;
  getStreamNodesByType(excluded, included);
  VideoClipModel* analysableClip = analysable.getVideoClipModel();
  VideoClipModel* clip = getVideoClipModel();
  std::vector<CameraGeometryAnalyser::FrameSpec> specs;
  if (analysableClip == nullptr || clip == nullptr) return specs;
  const std::vector<int> values = analysableClip->getFrameSequence().values();
  const bool everyFrame = selection.size() <= 1;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (!everyFrame && !selection.findIndex(v)) continue;
    CameraGeometryAnalyser::FrameSpec spec;
    spec.mFrame = v + 1;
    spec.mArea.getRegion() = measuredRegion(*clip, included, excluded, static_cast<int>(i));
    specs.push_back(spec);
  }
  return specs;
}

void AnalysisNodeImpl::handleAnalysisProgressed(
    framework::Command* /*command*/, const core::analyser::RotationProgress& progress) {
  const int frame = progress.mRotation.mFrameNumber1 - 1;
  if (frame < 0) return;
  VideoClipModel* clip = getVideoClipModel();
  Playable* player = findPlayable(clip);
  if (player == nullptr) return;
  if (const std::optional<int> row = clip->getFrameSequence().findIndex(frame))
    player->seek(*row, true, true);
}

void AnalysisNodeImpl::handleAnalysisFinished(framework::Command* command, int state) {
  // The last record is handed on while the command still runs: the controller hears of no
  // progress after its end.
  mProgressTimer.stop();
  deliverAnalyserProgress();
  // Released on every path, so that a failure here does not block every later run; the movie
  // after the analyser that reads it.
  std::unique_ptr<core::movie::Movie> movie = std::move(mAnalyserMovie);
  std::unique_ptr<CameraGeometryAnalyser> analyser = std::move(mAnalyser);
  if (!analyser || command == nullptr) return;
  QString error;
  // The run's own failures: the node's results still hold those of earlier runs after a
  // selected-frames run, which merges only rotations.
  std::string runFailures;
  try {
    runFailures = analyser->getResults().getFailuresText();
    if (mAnalysingSelectedFrames) {
      mAnalysisResults.replaceInterFrameRotations(analyser->getCollectedRotations(), true);
    } else {
      mAnalysisResults = analyser->getResults();
      updatePreviewFrames();
    }
    mAnalysisIsComplete = mAnalysisResults.isComplete();
    setToolSetModified(false);
    analyser.reset();
    if (mVideoClipModel) mVideoClipModel->setAnalysisResults(mAnalysisResults);
  } catch (const std::exception& failure) {
    error = QString::fromStdString(failure.what());
  }
  if (state == framework::Command::ExecuteFailed) {
    // A failed command always says why.
    error = runFailures.empty() ? tr("camera analysis failed") : QString::fromStdString(runFailures);
  }
  if (!error.isEmpty()) {
    command->fail(error);
    return;
  }
  if (auto* selected = dynamic_cast<commands::AnalyseCameraSelectedFramesCmd*>(command))
    selected->reselectFrames();
  command->setStateAndNotify(state, true);
}

}  // namespace marquelle::app::models
