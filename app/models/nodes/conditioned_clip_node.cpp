/*
 * Runs a frame conditioner over a source clip on a writing thread and, once all its images are on
 * disk, opens them as a clip that takes the source's place. writeClip reads what belongs to the
 * GUI thread, then starts conditionClip, which hands back progress through a queue and its end
 * through flags under mWriteMutex. A GUI timer calls deliverRecords, which emits the records and,
 * after a complete run, calls refreshClip. Whether the clip counts as written is judged by the
 * files found, not by a stored state.
 */
#include "app/models/nodes/conditioned_clip_node.h"

#include <algorithm>
#include <exception>
#include <limits>


#include "app/models/clips/video_clip.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/render_state.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_descriptor.h"
#include "core/utils/sequence_files.h"

namespace marquelle::app::models {

namespace render_state = core::clip::render_state;
using Progress = core::clip::FrameConditioner::Progress;

// Leaves the node without source or conditioner. setSourceVideoClipModel has to come before
// setFrameConditioner, which throws when there is no source.
ConditionedClipNode::ConditionedClipNode() : BaseMovieNode(QString(), QString()) {
  connectSignals();
  removeCommands(isOneOf<commands::DropFramesCmd>);
  addCommand(commands::SetConditionedClipPropertiesCmd(*this));
  addCommand(commands::WriteConditionedClipCmd(*this));
}

// The node works on its own clone of the source, so its frames do not depend on how long the
// caller keeps the clip. The conditioner is set last because setting it reads the source and the
// results.
ConditionedClipNode::ConditionedClipNode(
    VideoClipModel& source, const core::clip::AnalysisResults& results,
    const std::shared_ptr<core::clip::FrameConditioner>& conditioner)
    : BaseMovieNode(QString(), QString()),
      mSourceVideoClipModel(source.clone()),
      mAnalysisResults(results) {
  connectSignals();
  // Its frames are the ones the conditioner writes and the results cover: a frame dropped from
  // them would leave more files written than frames, so the written clip would never open.
  removeCommands(isOneOf<commands::DropFramesCmd>);
  addCommand(commands::SetConditionedClipPropertiesCmd(*this));
  addCommand(commands::WriteConditionedClipCmd(*this));
  setFrameConditioner(conditioner);
  setName(QString());
}

void ConditionedClipNode::restoreLinks(framework::BaseNode& root) {
  BaseMovieNode::restoreLinks(root);
  auto* project = dynamic_cast<Project*>(&root);
  auto* analysis = findAncestor<AnalysisNode>();
  // The commands below hold references to both the project and the analysis, so a node attached
  // outside such a tree goes without them.
  if (project == nullptr || analysis == nullptr) return;
  // Every attach below the project comes here (undo, redo, paste): never piled up.
  removeCommands(isOneOf<commands::CreateAnalysableCmd, commands::CreateSceneCmd<false>,
                         commands::CreateSceneCmd<true>>);
  addCommand(commands::CreateAnalysableCmd(*project, *this));
  // The scene takes the conditioned clip once made, the clip it conditions before.
  const auto clip = [this] { return getVideoClipModel(); };
  addCommand(commands::CreateSceneCmd<false>(*project, *analysis, clip));
  addCommand(commands::CreateSceneCmd<true>(*project, *analysis, clip));
}

ConditionedClipNode::~ConditionedClipNode() {
  requestStop();
  std::unique_ptr<boost::thread> thread;
  {
    const std::lock_guard<std::mutex> lock(mWriteMutex);
    // Only taken out under the lock and joined after its release: the body needs mWriteMutex to
    // finish, so a join that held it would never return.
    thread = std::move(mWriteThread);
  }
  // The body reads the source clip and emits through this node until it returns.
  if (thread) thread->join();
  endMovieWork();
}

void ConditionedClipNode::connectSignals() {
  // The writing thread's records and its end reach the GUI thread through the node's own queue,
  // which a timer of the GUI thread empties while a write runs: no Qt object or event crosses.
  mDeliveryTimer.setInterval(kRecordDeliveryInterval);
  // A failed connect returns a connection that tests false. Without the timer's link the records
  // would pile up undelivered, so construction fails instead.
  if (!connect(this, &BaseMovieNode::clipModelChanged, this,
               &ConditionedClipNode::handleClipModelChanged) ||
      !connect(&mDeliveryTimer, &QTimer::timeout, this, &ConditionedClipNode::deliverRecords))
    throw core::exception::Exception("failed to connect conditioned clip node signals");
}

VideoClipModel* ConditionedClipNode::getVideoClipModel() {
  if (mVideoClipModel) return mVideoClipModel.get();
  return mSourceVideoClipModel.get();
}

// The written clip alone, null until it has been opened; getVideoClipModel falls back to the
// source in that case.
VideoClipModel* ConditionedClipNode::getVideoClip() { return mVideoClipModel.get(); }

void ConditionedClipNode::setSourceVideoClipModel(std::unique_ptr<VideoClipModel> source) {
  mSourceVideoClipModel = std::move(source);
}

// mWriting falls at the very end of the body, when its last records may still be queued. A node
// that is no longer busy can therefore still have progress to emit.
bool ConditionedClipNode::isBusy() const {
  {
    const std::lock_guard<std::mutex> lock(mWriteMutex);
    if (mWriting) return true;
  }
  return BaseMovieNode::isBusy();
}

QString ConditionedClipNode::getFrameConditionerName() const {
  return mFrameConditioner ? QString::fromStdString(mFrameConditioner->getName()) : QString();
}

// An empty plain name means "not built yet". It is then made from the conditioner's name and,
// while files are missing, a count: 12 of 100 frames written ends in "Clip[12/100]", all 100 in
// "Clip". The result is stored, which spares a file search on each call, so whoever changes the
// count has to clear the name first. Storing it is why constness is cast away.
QString ConditionedClipNode::name() const {
  if (!getPlainName().isEmpty()) return BaseMovieNode::name();
  auto& self = const_cast<ConditionedClipNode&>(*this);
  QString built = getFrameConditionerName() + " " + tr("Clip");
  const int total = self.mSourceVideoClipModel ? self.mSourceVideoClipModel->getFrameCount() : 0;
  const int written = self.countWrittenFrames();
  if (written < total) built += QStringLiteral("[%1/%2]").arg(written).arg(total);
  self.setName(built);
  return BaseMovieNode::name();
}

// The name is rebuilt before observers are told, so they read the new count.
void ConditionedClipNode::handleClipModelChanged() {
  setName(QString());
  name();
  notifyChanged();
}

// Takes avoidance and inclusion lists only, and only for a conditioner that uses frame specs. An
// inclusion list that already holds a stream closes the node to further lists, while an empty one,
// as setFrameConditioner adds, does not.
bool ConditionedClipNode::canAttach(const framework::BaseNodePtr& child) {
  if (!mFrameConditioner || !mFrameConditioner->usesFrameSpecs()) return false;
  for (int i = 0; i < childCount(); ++i) {
    auto* streams = dynamic_cast<StreamsNode*>(this->child(i).get());
    if (streams != nullptr && streams->getStreamType() == StreamsNode::Inclusion &&
        streams->childCount() > 0)
      return false;
  }
  auto* streams = dynamic_cast<StreamsNode*>(child.get());
  return streams != nullptr && (streams->getStreamType() == StreamsNode::Avoidance ||
                                streams->getStreamType() == StreamsNode::Inclusion);
}

// A null conditioner is accepted once the source has passed its checks; the node then has nothing
// to write with. Otherwise the conditioner gets the source and the results before refreshClip
// looks for images already written.
void ConditionedClipNode::setFrameConditioner(
    const std::shared_ptr<core::clip::FrameConditioner>& conditioner) {
  mFrameConditioner = conditioner;
  core::exception::throwUnless(mSourceVideoClipModel != nullptr,
                               "video clip conditioner has no video clip in set-frame-conditioner");
  const core::movie::Movie* movie =
      static_cast<const VideoClipModel&>(*mSourceVideoClipModel).getMovie();
  core::exception::throwUnless(movie != nullptr,
                               "video clip conditioner has no movie in set-frame-conditioner");
  if (!mFrameConditioner) return;
  mFrameConditioner->setSource(*movie, mSourceVideoClipModel->getFrameSequence());
  mFrameConditioner->setAnalysisResults(mAnalysisResults);
  if (mFrameConditioner->usesFrameSpecs()) {
    addChild(std::make_shared<StreamsNode>(StreamsNode::Avoidance));
    addChild(std::make_shared<StreamsNode>(StreamsNode::Inclusion));
  }
  refreshClip();
}

void ConditionedClipNode::setProperties(const OutputClipProperties& properties) {
  mProperties = properties;
  setName(QString());
  mVideoClipModel.reset();
  openWrittenClip();
  // Also needed when openWrittenClip opened nothing: the former clip is gone and the node is back
  // on its source.
  emit clipModelChanged();
}

// Files are numbered one above the source's frame values: for values 10 to 14 the search covers 11
// to 15. No directory, no source or an empty sequence gives 0, the last before valueAt could be
// asked for index -1.
int ConditionedClipNode::countWrittenFrames() {
  if (mProperties.mFilename.string().empty() || !mSourceVideoClipModel) return 0;
  const core::sequence::Sequence& frames = mSourceVideoClipModel->getFrameSequence();
  if (frames.size() == 0) return 0;
  const int first = frames.valueAt(0) + 1;
  const int last = frames.valueAt(frames.size() - 1) + 1;
  return static_cast<int>(
      core::utils::findFiles(mProperties.mFilename.string(), mProperties.mImageFileSpec, first,
                             last)
          .size());
}

void ConditionedClipNode::openWrittenClip() {
  try {
    if (!mSourceVideoClipModel || mProperties.mFilename.string().empty()) return;
    if (countWrittenFrames() != mSourceVideoClipModel->getFrameCount()) return;
    auto written = std::make_unique<VideoClip>(mProperties.mFilename.string(),
                                               mProperties.mImageFileSpec);
    // Renumbering works on a copy. The written images have frame numbers of their own, while
    // mAnalysisResults must keep those of the source for the conditioner.
    core::clip::AnalysisResults results = mAnalysisResults;
    results.reassignFrameNumbers(written->getFrameSequence());
    written->setAnalysisResults(results);
    core::movie::Movie* movie = written->getMovie();
    const core::movie::Movie* source =
        static_cast<const VideoClipModel&>(*mSourceVideoClipModel).getMovie();
    if (movie != nullptr && source != nullptr) {
      // Still images carry no frame rate, so the written clip takes over the source's and plays at
      // the same speed.
      core::movie::VideoDescriptor descriptor = movie->getVideoDescriptor();
      descriptor.mFrameRate = source->getVideoDescriptor().mFrameRate;
      movie->setVideoDescriptor(descriptor);
    }
    // Handed over only when everything above has succeeded, so an exception leaves the node with
    // the clip it had.
    mVideoClipModel = std::move(written);
    emit clipModelChanged();
  } catch (const std::exception&) {
    // Unreadable images leave the node not written.
  }
}

// Brings the node in line with the files: an open clip is dropped when the count no longer
// matches, then a full set is opened. Nothing is thrown to the caller, which may be the timer's
// slot, and Qt does not support exceptions leaving a slot.
void ConditionedClipNode::refreshClip() {
  try {
    setName(QString());
    if (mVideoClipModel && mSourceVideoClipModel &&
        countWrittenFrames() != mSourceVideoClipModel->getFrameCount())
      mVideoClipModel.reset();
    openWrittenClip();
    name();
  } catch (const std::exception&) {
  }
}

bool ConditionedClipNode::canWriteClip() {
  if (mProperties.mFilename.string().empty() || isBusy() || !mFrameConditioner || !mSourceVideoClipModel)
    return false;
  if (mFrameConditioner->needsAnalysisResults() && !mAnalysisResults.isComplete()) return false;
  // A full set is not written again, but a partial one, such as 40 of 100 files, still allows a
  // write.
  return countWrittenFrames() != mSourceVideoClipModel->getFrameCount();
}

core::movie::OutputMovie::Configuration ConditionedClipNode::makeOutputConfiguration() {
  core::movie::OutputMovie::Configuration configuration;
  configuration.mFileSpec = mProperties.mImageFileSpec;
  if (mSourceVideoClipModel) {
    configuration.mFrameWidth = core::clip::FrameConditioner::writtenWidth(
        mSourceVideoClipModel->getFrameWidth(), mSourceVideoClipModel->getPixelAspectRatio());
    configuration.mFrameHeight = mSourceVideoClipModel->getFrameHeight();
  }
  return configuration;
}

// The pointers stay owned by the node tree, so the lists are good only until the tree changes.
void ConditionedClipNode::collectStreams(std::vector<StreamNode*>& avoidance,
                                         std::vector<StreamNode*>& inclusion) {
  for (int i = 0; i < childCount(); ++i) {
    auto* streams = dynamic_cast<StreamsNode*>(child(i).get());
    if (streams == nullptr) continue;
    std::vector<StreamNode*>* list = nullptr;
    if (streams->getStreamType() == StreamsNode::Avoidance)
      list = &avoidance;
    else if (streams->getStreamType() == StreamsNode::Inclusion)
      list = &inclusion;
    else
      throw core::exception::Exception("invalid stream type in VideoClipConditioningNode");
    for (int s = 0; s < streams->childCount(); ++s) {
      if (auto* stream = dynamic_cast<StreamNode*>(streams->child(s).get())) list->push_back(stream);
    }
  }
}

std::vector<core::clip::FrameConditioner::FrameSpec> ConditionedClipNode::makeSampleAreas() {
  std::vector<core::clip::FrameConditioner::FrameSpec> specs;
  std::vector<StreamNode*> avoidance;
  std::vector<StreamNode*> inclusion;
  collectStreams(avoidance, inclusion);
  VideoClipModel& source = *mSourceVideoClipModel;
  const core::sequence::Sequence& frames = source.getFrameSequence();
  int first = 0;
  int last = source.getFrameCount() - 1;
  // Without inclusion streams the whole clip is covered. With them it is one unbroken span:
  // streams over 10 to 20 and 40 to 50 give specs for 10 to 50, the gap included. Avoidance
  // streams do not alter the span and only go into each frame's region.
  if (!inclusion.empty()) {
    // Starting beyond each other lets the first usable stream set both ends. If every inclusion
    // stream has fewer than two control frames, first stays above last and no spec is made.
    first = std::numeric_limits<int>::max();
    last = std::numeric_limits<int>::min();
    for (StreamNode* stream : inclusion) {
      const int count = stream->getControlFrameCount();
      if (count < 2) continue;
      for (const int index : {stream->getControlFrame(0).getFrameIndex(),
                              stream->getControlFrame(count - 1).getFrameIndex()}) {
        first = std::min(first, index);
        last = std::max(last, index);
      }
    }
  }
  for (int index = first; index <= last; ++index) {
    core::clip::FrameConditioner::FrameSpec spec;
    spec.mFrame = frames.valueAt(index) + 1;
    spec.mArea.getRegion() = measuredRegion(source, inclusion, avoidance, index);
    specs.push_back(spec);
  }
  return specs;
}

void ConditionedClipNode::writeClip() {
  core::exception::throwUnless(mFrameConditioner != nullptr && mSourceVideoClipModel != nullptr,
                               "conditioned clip node has nothing to write");
  const core::movie::OutputMovie::Configuration configuration = makeOutputConfiguration();
  const std::string directory = mProperties.mFilename.string();
  // Makes the directory: a failure reaches the command before any thread starts.
  { core::movie::OutputMovie probe(directory, configuration); }
  // The streams belong to the GUI thread: the areas are read here, before the thread starts. A
  // failure to read them ends the write as any failure of the body does.
  std::vector<core::clip::FrameConditioner::FrameSpec> specs;
  std::exception_ptr areasFailure;
  try {
    if (mFrameConditioner->usesFrameSpecs()) specs = makeSampleAreas();
  } catch (...) {
    areasFailure = std::current_exception();
  }
  std::unique_ptr<boost::thread> finished;
  {
    const std::lock_guard<std::mutex> lock(mWriteMutex);
    if (mWriting) throw core::exception::Exception("conditioned clip node is already writing");
    finished = std::move(mWriteThread);
  }
  // An earlier run has ended (it cleared mWriting): its join returns at once. Outside the lock,
  // which the body takes at its end.
  if (finished) finished->join();
  // The timer's slot cannot run before writeClip returns to the event loop, so deliverRecords will
  // not find mWriting still false and stop the timer again.
  mDeliveryTimer.start();
  // Held until the thread object is stored: a body that ends at once waits for this lock, so its
  // clearing of mWriting comes after the flag was set.
  const std::lock_guard<std::mutex> lock(mWriteMutex);
  mWriting = true;
  mWriteComplete = false;
  mStopRequested = false;
  // The captured shared pointer keeps this run's conditioner alive even if the node is given
  // another one.
  mWriteThread = std::make_unique<boost::thread>(
      [this, conditioner = mFrameConditioner, configuration, directory, specs = std::move(specs),
       areasFailure] {
        conditionClip(conditioner, configuration, directory, specs, areasFailure);
      });
}

void ConditionedClipNode::conditionClip(
    std::shared_ptr<core::clip::FrameConditioner> conditioner,
    core::movie::OutputMovie::Configuration configuration, std::string directory,
    std::vector<core::clip::FrameConditioner::FrameSpec> specs, std::exception_ptr areasFailure) {
  int lastState = 0;
  bool complete = false;
  try {
    if (areasFailure) std::rethrow_exception(areasFailure);
    core::movie::OutputMovie output(directory, configuration);
    if (conditioner->usesFrameSpecs()) conditioner->setFrameSpecs(specs);
    // The conditioner clears its stop flag when it starts: a stop asked for before then is
    // passed on at its first report.
    complete = !mStopRequested && conditioner->writeClip(output, [&](Progress progress) {
      if (mStopRequested) conditioner->stop();
      lastState = progress.mState;
      return announceProgress(progress);
    });
    // Covers a stop asked for before writeClip was entered: the callback never ran, and listeners
    // would otherwise hear of no end.
    if (!complete && lastState != render_state::kStopped) {
      announceProgress(Progress(render_state::kStopped, 1, 0, 0));
    }
  } catch (const std::exception& error) {
    // A conditioner may report its failure and then throw; the failure is announced once.
    if (lastState != render_state::kFailed) {
      Progress failed(render_state::kFailed, 0, 0, 0);
      failed.mMessage = error.what();
      announceProgress(failed);
    }
    complete = false;
  } catch (...) {
    // An exception leaving the thread's function would end the program, so types outside
    // std::exception are caught as well.
    if (lastState != render_state::kFailed) {
      Progress failed(render_state::kFailed, 0, 0, 0);
      failed.mMessage = "conditioned clip writing failed";
      announceProgress(failed);
    }
    complete = false;
  }
  // The clip models and the name belong to the GUI thread.
  const std::lock_guard<std::mutex> lock(mWriteMutex);
  mWriteComplete = complete;
  mWriting = false;
}

bool ConditionedClipNode::announceProgress(const Progress& progress) {
  mQueuedRecords.push(progress);
  return true;
}

void ConditionedClipNode::deliverRecords() {
  bool ended = false;
  bool complete = false;
  {
    const std::lock_guard<std::mutex> lock(mWriteMutex);
    ended = !mWriting;
    complete = ended && mWriteComplete;
    // Cleared once read, so one finished write leads to one refresh.
    if (ended) mWriteComplete = false;
  }
  // Taken after the end was read: the body queues its last record before it clears mWriting, so
  // an ended write's records are all here.
  const std::deque<Progress> records = mQueuedRecords.takeAll();
  // Stopped before the records go out: a slot may start the next write, and a later stop would
  // silence that run's timer.
  if (ended) mDeliveryTimer.stop();
  for (const Progress& record : records) emit writeClipProgressed(record);
  if (complete) refreshClip();
}

void ConditionedClipNode::requestStop() {
  mStopRequested = true;
  if (mFrameConditioner) mFrameConditioner->stop();
}

// Blocks until the body has returned, then counts the files it left. Records still queued are not
// lost: the timer keeps running, and its next deliverRecords emits them and stops it.
void ConditionedClipNode::stopWriting() {
  requestStop();
  std::unique_ptr<boost::thread> thread;
  {
    const std::lock_guard<std::mutex> lock(mWriteMutex);
    thread = std::move(mWriteThread);
  }
  if (thread) thread->join();
  refreshClip();
}

}  // namespace marquelle::app::models
