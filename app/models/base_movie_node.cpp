/*
 * Gives the nodes with a clip their playback and selection commands, their margins subject, and
 * the bookkeeping of long movie work. At most one validation or export counts as allowed at a
 * time: the can... methods refuse while a writer or validator is held, and mMutex guards those
 * three pointers. validateMovie creates and starts the validator, its progress goes out as a
 * signal, and handleMovieValidated or cancelMovieValidation ends the run through finishValidation.
 * The frame selection is not per node: a single getter serves them all.
 */
#include "app/models/base_movie_node.h"

#include "app/models/commands/sub_clip_commands.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/margins_subject.h"
#include "app/models/meta_types.h"
#include "app/models/video_clip_model.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"

namespace marquelle::app::models {
namespace {

// A function-local static is made on first use, so the getter may be registered or asked for
// during static initialisation. Setter and reader share this one object through the reference.
BaseMovieNode::FrameSelectionGetter& frameSelectionGetter() {
  static BaseMovieNode::FrameSelectionGetter getter;
  return getter;
}

}  // namespace

BaseMovieNode::BaseMovieNode(const QString& typeName, const QString& name) : Node(typeName, name) {
  addClipCommands();
}

BaseMovieNode::BaseMovieNode(const QString& typeName) : BaseMovieNode(typeName, QString()) {}

// The validator's progress callback holds a plain this, so the run must end while the node's
// members still exist.
BaseMovieNode::~BaseMovieNode() { endMovieWork(); }

// Runs for each node, since a command is bound to the node it is given. The meta types are
// registered only on the first call, because a static's initialiser runs once.
void BaseMovieNode::addClipCommands() {
  addCommand(commands::DropFramesCmd(*this));
  addCommand(commands::PlayCmd(*this));
  addCommand(commands::RewindCmd(*this));
  addCommand(commands::FastFwdCmd(*this));
  addCommand(commands::GoLastFrameCmd(*this));
  addCommand(commands::SelectAllCmd(*this));
  addCommand(commands::ClearSelectionCmd(*this));
  addCommand(commands::SelectSubsetCmd(*this));
  addCommand(commands::InvertSelectionCmd(*this));
  // The validator's records and sequences travel in queued signals.
  static const bool registered = (registerMetaTypes(), true);
  (void)registered;
}

void BaseMovieNode::setFrameSelectionGetter(FrameSelectionGetter getter) {
  frameSelectionGetter() = std::move(getter);
}

// Null when no getter is set; calling an empty std::function would throw.
std::shared_ptr<QItemSelectionModel> BaseMovieNode::getFrameSelection() {
  const FrameSelectionGetter& getter = frameSelectionGetter();
  return getter ? getter() : std::shared_ptr<QItemSelectionModel>();
}

bool BaseMovieNode::isBusy() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mMovieWriter || mImageWriter || mMovieValidator;
}

VideoClipModel* BaseMovieNode::getVideoClip() { return getVideoClipModel(); }

// Follows getVideoClip, so by default both lead to the clip of getVideoClipModel.
VideoClipModel* BaseMovieNode::getSourceClip() { return getVideoClip(); }

void BaseMovieNode::relayWriteMovieProgress(const MovieWriterProgress& progress) {
  emit writeMovieProgressed(progress);
}

void BaseMovieNode::relayWriteImagesProgress(const ImageWriterProgress& progress) {
  emit writeImagesProgressed(progress);
}

// The caller must hold mMutex. It is not taken here because the callers already have it and
// std::mutex cannot be locked twice by one thread. Without a clip or a movie the answer is false.
bool BaseMovieNode::isIdleWithMovie(bool needsImageSequence) {
  VideoClipModel* clip = getVideoClip();
  const core::movie::Movie* movie = clip == nullptr ? nullptr : clip->getMovie();
  return movie != nullptr && (!needsImageSequence || movie->isImageSequence()) && !mMovieWriter &&
         !mImageWriter && !mMovieValidator;
}

// Asks for an image sequence, while writing images and validating accept any movie.
bool BaseMovieNode::canWriteMovie() {
  const std::lock_guard<std::mutex> lock(mMutex);
  return isIdleWithMovie(true);
}

bool BaseMovieNode::canWriteImages() {
  const std::lock_guard<std::mutex> lock(mMutex);
  return isIdleWithMovie(false);
}

bool BaseMovieNode::canValidateMovie() {
  const std::lock_guard<std::mutex> lock(mMutex);
  return isIdleWithMovie(false);
}

void BaseMovieNode::writeMovie(const MovieWriterParameters& /*parameters*/,
                               const std::shared_ptr<framework::BaseSubject>& /*importSubject*/) {
  if (!canWriteMovie()) return;
  // Refused rather than ignored: a caller must not take the export for done.
  throw core::exception::Exception("BaseMovieNode::writeMovie, movie writing is not available");
}

void BaseMovieNode::writeImages(const ImageWriterParameters& /*parameters*/,
                                const std::shared_ptr<framework::BaseSubject>& /*importSubject*/) {
  if (!canWriteImages()) return;
  throw core::exception::Exception("BaseMovieNode::writeImages, image writing is not available");
}

// Common end of an export, whether it succeeded or failed. The import subject is let go before the
// mutex is taken, so its release does not run under the lock.
void BaseMovieNode::endExport() {
  mImportSubject.reset();
  const std::lock_guard<std::mutex> lock(mMutex);
  mMovieWriter.reset();
  mImageWriter.reset();
}

void BaseMovieNode::handleMovieWritten(QString /*movieFile*/) { endExport(); }

void BaseMovieNode::handleMovieWriteFailed(QString /*clipName*/, QString /*message*/) {
  endExport();
}

void BaseMovieNode::handleImagesWritten(QString /*directory*/) { endExport(); }

void BaseMovieNode::handleImagesWriteFailed(QString /*clipName*/, QString /*message*/) {
  endExport();
}

std::shared_ptr<MarginsSubject> BaseMovieNode::connectSubject() {
  VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr || !clip->hasMargins()) return nullptr;
  // Made on the first call that finds a clip with margins, then kept. Connecting only here
  // matters: a connection made on each call would emit subjectChanged several times for one
  // change.
  if (!mMarginsSubject) {
    mMarginsSubject = std::make_shared<MarginsSubject>(*this);
    connect(mMarginsSubject.get(), &framework::BaseSubject::subjectChanged, this,
            qOverload<const framework::BaseSubject&, bool>(&BaseMovieNode::handleChanged));
  }
  mMarginsSubject->updateFromClip();
  return mMarginsSubject;
}

void BaseMovieNode::handleChanged(const framework::BaseSubject& /*subject*/, bool undone) {
  emit subjectChanged(*this, undone);
}

void BaseMovieNode::validateMovie() {
  if (!canValidateMovie()) return;
  VideoClipModel* clip = getVideoClipModel();
  core::movie::Movie* movie = clip == nullptr ? nullptr : clip->getMovie();
  // The check looked at getVideoClip, which a kind may answer apart from the clip it shows.
  if (movie == nullptr) return;
  const core::sequence::Sequence frames = clip->getFrameSequence();
  const std::lock_guard<std::mutex> lock(mMutex);
  // Stored before it is started, both under the mutex, so that isBusy on another thread already
  // sees the run.
  mMovieValidator = std::make_unique<core::movie::MovieValidator>(
      movie, [this](const core::movie::MovieValidator::Progress& progress) {
        emit movieValidationProgressed(progress);
      });
  mMovieValidator->start(frames);
}

bool BaseMovieNode::isValidatingMovie() {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mMovieValidator != nullptr;
}

// Only asks the run to stop. The validator stays held, and the node busy, until finishValidation
// removes it.
void BaseMovieNode::stopMovieValidation() {
  const std::lock_guard<std::mutex> lock(mMutex);
  if (mMovieValidator) mMovieValidator->cancel();
}

// Takes the failed frames out of the clip: of frames 1 to 10 with 4 and 5 failed, 1 to 3 and 6 to
// 10 remain. With no failures both clip and name stay as they are, and the validator is released
// either way.
void BaseMovieNode::handleMovieValidated(const core::sequence::Sequence& failedFrames) {
  VideoClipModel* clip = getVideoClipModel();
  if (clip != nullptr && failedFrames.size() > 0) {
    core::sequence::Sequence remaining = clip->getFrameSequence();
    remaining.remove(failedFrames);
    clip->setFrameSequence(remaining);
    // Must follow setFrameSequence, so that the range text is asked for after the failed frames
    // are gone.
    setName(clip->getName() + clip->getFrameRangeText());
  }
  finishValidation();
}

void BaseMovieNode::cancelMovieValidation() {
  if (VideoClipModel* clip = getVideoClipModel()) setName(clip->getName() + tr(" not validated"));
  finishValidation();
}

// Waits for the run to end before destroying the validator. Without one it returns at once, so a
// second call changes nothing.
void BaseMovieNode::finishValidation() {
  const std::lock_guard<std::mutex> lock(mMutex);
  if (!mMovieValidator) return;
  mMovieValidator->wait();
  mMovieValidator.reset();
}

void BaseMovieNode::endMovieWork() {
  const std::lock_guard<std::mutex> lock(mMutex);
  // The validator's destructor cancels the run and joins its thread.
  mMovieValidator.reset();
}

}  // namespace marquelle::app::models
