#include "app/models/nodes/renderable_node.h"

#include <QObject>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/meta_types.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/movie_factory.h"
#include "core/movie/video_track.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::models {

namespace {

std::chrono::milliseconds steadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

RenderableNode::RenderableNode(const QString& typeName, const QString& name)
    : BaseMovieChildNode(typeName, name), mClock(steadyNow) {
  registerMetaTypes();
  // Every report is emitted on the GUI thread (deliverReports), so this call is direct: the node
  // has handled a report before any receiver connected later sees it.
  const bool connected =
      static_cast<bool>(connect(this, &RenderableNode::renderingProgressed, this,
                                &RenderableNode::handleRenderProgress)) &&
      static_cast<bool>(connect(&mReportTimer, &QTimer::timeout, this,
                                &RenderableNode::deliverReports));
  core::exception::throwUnless(connected, "renderable node render progress not connected");
  mReportTimer.setInterval(kRecordDeliveryInterval);
  registerCommands();
}

RenderableNode::~RenderableNode() {
  mDestroying = true;
  if (std::unique_ptr<OutputClipGenerator> generator = std::move(mGenerator)) {
    generator->stop();
    generator->wait();
  }
}

void RenderableNode::registerCommands() {
  removeCommands(isOneOf<commands::DropFramesCmd>);
  addCommand(commands::RenderCommand(*this));
  addCommand(commands::RenderSelectedFramesCmd(*this));
  addCommand(commands::WriteMovieCommand(*this));
}

bool RenderableNode::canRender(const OptionalFrames& frames) {
  if (mGenerator || !hasOutputDirectory()) return false;
  // A spec from a project file or a dialog may be any text; the render would name its files by it.
  if (!isRenderableImageFileSpec(getOutputClipProperties().mImageFileSpec)) return false;
  try {
    const std::unique_ptr<OutputClipGenerator> generator = createGenerator(frames);
    if (!generator || !generator->isReady()) return false;
  } catch (...) {
    return false;
  }
  // A file deleted from the folder since the clip listed it is a frame to render again.
  if (!frames) return !isComplete() || hasMissingFiles();
  return hasFrames() && frames->size() > 0;
}

QString RenderableNode::renderRefusal(const OptionalFrames& frames) {
  if (canRender(frames)) return {};
  if (mGenerator) return QObject::tr("The clip is being rendered");
  if (!hasOutputDirectory())
    return QObject::tr("Set the images folder in the clip's properties first");
  if (!isRenderableImageFileSpec(getOutputClipProperties().mImageFileSpec))
    return QObject::tr("Set the names of the image files in the clip's properties first");
  if (frames) return QObject::tr("Select the frames to render in the frame selector");
  if (isComplete()) return QObject::tr("Every frame of the clip is rendered");
  return QObject::tr("The clip's scene and camera move cannot be rendered yet");
}

void RenderableNode::render(const OptionalFrames& frames) {
  if (!canRender(frames)) return;
  // The rows end before the first frame whose file has gone; the render writes it again.
  fitClipToFiles();
  makeCameraMoveCopy();
  std::unique_ptr<OutputClipGenerator> generator = createGenerator(frames);
  core::exception::throwUnless(generator != nullptr, "no renderer in makeOutputVideoClip");
  mGenerator = std::move(generator);
  try {
    makeOutputVideoClip();
  } catch (...) {
    mGenerator.reset();
    throw;
  }
  if (frames) {
    mRenderFrames = *frames;
  } else {
    VideoClipModel* clip = mCameraMoveNodeCopy->getVideoClipModel();
    mRenderFrames = clip != nullptr ? clip->getFrameSequence() : core::sequence::Sequence();
  }
  mLastRenderedFrame = -1;
  mRenderingSelectedFrames = frames.has_value();
  mPendingFrames.clear();
  // What an earlier render queued after its final report does not belong to this one.
  mReports.takeAll();
  mGuiThread = std::this_thread::get_id();
  mReportTimer.start();
  mGenerator->start([this](const core::clip::Renderer::Progress& progress) {
    relayRenderProgress(progress);
  });
}

void RenderableNode::resetClip() {
  mClip.reset();
  emit clipModelChanged();
}

bool RenderableNode::isBusy() const { return isRendering() || BaseMovieChildNode::isBusy(); }

void RenderableNode::cancelRender() {
  if (mGenerator) mGenerator->stop();
}

double RenderableNode::getProgressFraction() const {
  const std::optional<int> index = mRenderFrames.findIndex(mLastRenderedFrame);
  if (!index) return 0.0;
  return static_cast<double>(*index + 1) / mRenderFrames.size();
}

bool RenderableNode::hasFrames() const {
  return mClip && mCameraMoveNodeCopy && mClip->getFrameCount() > 0;
}

bool RenderableNode::isComplete() const {
  return mClip && mCameraMoveNodeCopy &&
         mClip->getFrameCount() == mCameraMoveNodeCopy->getFrameCount();
}

bool RenderableNode::hasMissingFiles() const {
  if (!isImageSequenceClip()) return false;
  const int rows = mClip->getFrameCount();
  return countLeadingRenderedFrames(rows) < rows;
}

bool RenderableNode::isImageSequenceClip() const {
  const core::movie::Movie* movie = mClip ? mClip->getMovie() : nullptr;
  return movie != nullptr && movie->isImageSequence();
}

int RenderableNode::countLeadingRenderedFrames(int count) const {
  int rendered = 0;
  while (rendered < count && isFrameRendered(rendered)) ++rendered;
  return rendered;
}

void RenderableNode::fitClipToFiles() {
  if (!isImageSequenceClip()) return;
  mClip->refreshMovie();
  const int listed = mClip->getMovie()->getVideoTrack().getFrameCount();
  const int rows = countLeadingRenderedFrames(listed);
  if (rows == mClip->getFrameCount()) return;
  mClip->setFrameSequence(rows > 0 ? core::sequence::Sequence(0, rows - 1)
                                   : core::sequence::Sequence());
}

bool RenderableNode::hasOutputDirectory() const {
  return !getOutputClipProperties().mFilename.string().empty();
}

bool RenderableNode::canAttach(const framework::BaseNodePtr&) { return false; }

VideoClipModel* RenderableNode::getVideoClipModel() {
  if (mClip) return mClip.get();
  return BaseMovieChildNode::getVideoClipModel();
}

bool RenderableNode::canWriteMovie() {
  if (!mClip || !mCameraMoveNodeCopy || isRendering()) return false;
  if (mClip->getFrameCount() != mCameraMoveNodeCopy->getFrameCount() && mClip->getFrameCount() < 1) {
    return false;
  }
  return BaseMovieChildNode::canWriteMovie();
}

void RenderableNode::setCameraMoveNodeCopy(std::shared_ptr<CameraMoveNode> copy) {
  mCameraMoveNodeCopy = std::move(copy);
}

void RenderableNode::setLastProgressUpdate(const RenderProgress& progress) {
  mLastProgressUpdate = std::make_unique<RenderProgress>(progress);
}

void RenderableNode::setFrameNotificationInterval(std::chrono::milliseconds interval) {
  mFrameNotificationInterval = interval;
}

void RenderableNode::setClock(Clock clock) { mClock = std::move(clock); }

void RenderableNode::makeCameraMoveCopy() {
  CameraMoveNode* move = findCameraMoveNode();
  core::exception::throwUnless(move != nullptr, "renderable node has no camera move");
  // Childless: the clips below the move (this one among them) are not part of what it renders.
  auto copy = std::dynamic_pointer_cast<CameraMoveNode>(move->duplicateWithoutChildren());
  core::exception::throwUnless(copy != nullptr, "renderable node: camera move not copied");
  mCameraMoveNodeCopy = std::move(copy);
}

void RenderableNode::makeOutputVideoClip() {
  if (mClip) return;
  core::exception::throwUnless(mGenerator != nullptr, "no renderer in makeOutputVideoClip");
  const std::unique_ptr<core::movie::Movie> movie = mGenerator->makeMovie();
  core::exception::throwUnless(movie != nullptr, "failed to make movie");
  std::unique_ptr<VideoClip> clip;
  if (core::movie::isMovieFile(movie->getFileName())) {
    clip = std::make_unique<VideoClip>(movie->getFileName());
  } else {
    clip = std::make_unique<VideoClip>(movie->getDirectory(), movie->getFileSpec());
  }
  core::exception::throwUnless(clip != nullptr, "RenderableNode::render - no VideoClip created ");
  adoptClip(std::move(clip), "render");
  setClipFrameRate();
  emit clipModelChanged();
}

void RenderableNode::adoptClip(std::unique_ptr<VideoClip> clip, const char* where) {
  mClip = std::move(clip);
  const std::string prefix = std::string(where) + ": failed to connect output clip ";
  core::exception::throwUnless(
      static_cast<bool>(connect(this, &RenderableNode::movieFrameAdded, mClip.get(),
                                &VideoClip::movieFrameAdded)),
      prefix + "movieFrameAdded signal to clip model slot");
  core::exception::throwUnless(
      static_cast<bool>(connect(this, &RenderableNode::movieFrameReplaced, mClip.get(),
                                &VideoClip::movieFrameReplaced)),
      prefix + "movieFrameReplaced signal to clip model slot");
}

void RenderableNode::setClipFrameRate() {
  core::movie::Movie* movie = mClip ? mClip->getMovie() : nullptr;
  CameraMoveNode* move = getCameraMove();
  if (movie == nullptr || move == nullptr) return;
  core::movie::VideoDescriptor descriptor = movie->getVideoDescriptor();
  descriptor.mFrameRate = move->getFps();
  // Before the render's first frame the folder has no image to give the size: the side file
  // records the size the render writes (the move's), not 0 × 0.
  if (descriptor.mFrameWidth <= 0 || descriptor.mFrameHeight <= 0) {
    descriptor.mFrameWidth = move->getFrameWidth();
    descriptor.mFrameHeight = move->getFrameHeight();
  }
  movie->setVideoDescriptor(descriptor);
}

void RenderableNode::initialise() {
  if (!mCameraMoveNodeCopy) return;
  const std::string directory = getOutputClipProperties().mFilename.string();
  if (!core::movie::isDirectoryPath(directory)) return;
  try {
    adoptClip(std::make_unique<VideoClip>(directory, getOutputClipProperties().mImageFileSpec),
              "initialise");
    fitClipToFiles();
    setClipFrameRate();
  } catch (...) {
    if (mClip) {
      mClip.reset();
      emit clipModelChanged();
    }
  }
  if (mClip) emit clipModelChanged();
}

void RenderableNode::prepareClip() {
  if (mCameraMoveNodeCopy) return;
  makeCameraMoveCopy();
  std::string& spec = getOutputClipProperties().mImageFileSpec;
  spec = core::utils::formatSequenceName(spec, mCameraMoveNodeCopy->getFrameCount());
  initialise();
  if (!mClip) mCameraMoveNodeCopy.reset();
}

void RenderableNode::relayRenderProgress(const core::clip::Renderer::Progress& progress) {
  if (mDestroying) return;
  // No view shows a frame from the record: the clip announces the frame, its cached image is
  // cleared and the views read the written file. So the record goes without the copy, which
  // cost the render thread an eighth of its time.
  mReports.push(RenderProgress(progress, RenderProgress::Picture::Left));
  // The on-screen renderer reports from inside its own call and expects the report handled when
  // the call returns, as the tests and the dialog's stop do.
  if (std::this_thread::get_id() == mGuiThread) deliverReports();
}

void RenderableNode::deliverReports() {
  // A receiver that runs the event loop (a message box) brings the timer back here: what is
  // queued meanwhile waits for the next call, so the reports keep their order.
  if (mDeliveringReports) return;
  mDeliveringReports = true;
  struct Delivered {
    bool& mFlag;
    ~Delivered() { mFlag = false; }
  } delivered{mDeliveringReports};
  for (const RenderProgress& report : mReports.takeAll()) emit renderingProgressed(report);
  if (mGenerator) return;
  // The final report has been handled and the generator waited for: what it queued after that is
  // the last it gives.
  for (const RenderProgress& report : mReports.takeAll()) emit renderingProgressed(report);
  mReportTimer.stop();
}

void RenderableNode::handleRenderProgress(const RenderProgress& progress) {
  if (!mGenerator || mDestroying) return;
  if (progress.mFrameIsComplete) {
    notifyFrameRendered(progress.mFrameIsSkipped ? -1 : progress.mFrameIndex,
                        progress.mState != core::clip::render_state::kRunning);
  }
  mLastProgressUpdate = std::make_unique<RenderProgress>(progress);
  if (!progress.endsRender()) return;
  // The on-screen generator reports from inside its own call: it touches nothing after this.
  std::unique_ptr<OutputClipGenerator> generator = std::move(mGenerator);
  generator->stop();
  generator->wait();
}

void RenderableNode::notifyFrameRendered(int position, bool force) {
  const std::chrono::milliseconds now = mClock();
  if (position != -1) {
    mPendingFrames.push_back(position);
    mLastRenderedFrame = position;
  }
  if (!force) {
    const bool lastFrame =
        mCameraMoveNodeCopy && position == mCameraMoveNodeCopy->getFrameCount() - 1;
    const bool soon = mLastFrameNotification &&
                      now - *mLastFrameNotification < mFrameNotificationInterval;
    if (soon && !lastFrame) return;
  }
  if (!mPendingFrames.empty()) {
    const std::vector<int> frames = mPendingFrames;
    if (mRenderingSelectedFrames) {
      emit movieFrameReplaced(frames);
    } else {
      emit movieFrameAdded(frames);
      // The clip took every file listed; a gap still to be filled must not shift the rows after
      // it. Called from the progress slot: a failure leaves the rows as the clip made them.
      try {
        fitClipToFiles();
      } catch (...) {
      }
    }
  }
  mLastFrameNotification = now;
  mPendingFrames.clear();
  // The clip may not hold the frame (its files reloaded short): a seek there would throw out of
  // the progress slot.
  if (position != -1 && mClip && position < mClip->getFrameCount()) {
    if (Playable* player = mClip->getPlayable()) player->seek(position, true, false);
  }
}

CameraMoveNode* RenderableNode::findCameraMoveNode() const {
  return findCameraMoveAncestor(const_cast<RenderableNode&>(*this));
}

CameraMoveNode* RenderableNode::getCameraMove() const {
  if (mCameraMoveNodeCopy) return mCameraMoveNodeCopy.get();
  return findCameraMoveNode();
}

}  // namespace marquelle::app::models
