/*
 * Runs the long jobs of a clip node one at a time: an export to images or to a movie file, or a
 * validation of the movie's frames. Each job passes a check under mMutex and then puts its worker
 * in a member; that member being set makes the node busy and the checks refuse. An export ends in
 * one of the end slots, which import the result if asked and free the node through endExport. A
 * validation stays until a caller hands its outcome to handleMovieValidated or
 * cancelMovieValidation, or the node goes. Edits of the margins rectangle are passed on as changes
 * of the node.
 */
#include "app/models/nodes/base_movie_node.h"

#include "app/framework/controller.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/margins_subject.h"
#include "app/models/nodes/meta_types.h"
#include "app/models/writers/image_writer.h"
#include "app/models/writers/movie_writer.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"

namespace marquelle::app::models {

BaseMovieNode::BaseMovieNode(const QString& typeName, const QString& name) : Node(typeName, name) {
  // The derived part of the node is not built yet, so getVideoClipModel is still pure virtual and
  // nothing called from here may reach it.
  addClipCommands();
}

BaseMovieNode::BaseMovieNode(const QString& typeName) : BaseMovieNode(typeName, QString()) {}

// The derived part is already gone here. A kind that has called endMovieWork in its own destructor
// loses nothing by this second call: it finds the members empty. The body stands in this file
// because the header only declares the writer classes, and unique_ptr needs them complete to
// delete them.
BaseMovieNode::~BaseMovieNode() { endMovieWork(); }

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
  VideoClipModel::setFrameSelectionGetter(std::move(getter));
}

std::shared_ptr<QItemSelectionModel> BaseMovieNode::getFrameSelection() {
  return VideoClipModel::getFrameSelection();
}

// The mark is atomic and needs no lock, but the worker members do. Since std::mutex cannot be
// locked twice by one thread, this must not be called with mMutex held.
bool BaseMovieNode::isBusy() const {
  if (mMarkedBusy) return true;
  const std::lock_guard<std::mutex> lock(mMutex);
  return mMovieWriter || mImageWriter || mMovieValidator;
}

VideoClipModel* BaseMovieNode::getVideoClip() { return getVideoClipModel(); }

VideoClipModel* BaseMovieNode::getSourceClip() { return getVideoClip(); }

void BaseMovieNode::relayWriteMovieProgress(const MovieWriterProgress& progress) {
  emit writeMovieProgressed(progress);
}

void BaseMovieNode::relayWriteImagesProgress(const ImageWriterProgress& progress) {
  emit writeImagesProgressed(progress);
}

// Takes no lock itself, because its callers already hold mMutex. A missing clip and a clip without
// a movie both answer false. For an idle node over a movie file it gives true when called with
// false, and false when called with true.
bool BaseMovieNode::isIdleWithMovie(bool needsImageSequence) {
  VideoClipModel* clip = getVideoClip();
  const core::movie::Movie* movie = clip == nullptr ? nullptr : clip->getMovie();
  return movie != nullptr && (!needsImageSequence || movie->isImageSequence()) && !mMovieWriter &&
         !mImageWriter && !mMovieValidator;
}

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

void BaseMovieNode::writeMovie(const MovieWriterParameters& parameters,
                               const std::shared_ptr<framework::BaseSubject>& importSubject) {
  // The check lets go of mMutex before the writer is stored below, so the two steps hold together
  // only while jobs are started from a single thread, the GUI thread.
  if (!canWriteMovie()) return;
  MovieWriter* writer = nullptr;
  {
    auto made = std::make_unique<MovieWriter>(getVideoClipModel(), parameters);
    // The plain pointer stays usable after the move into the member, so connecting and starting
    // need no lock.
    writer = made.get();
    const std::lock_guard<std::mutex> lock(mMutex);
    mMovieWriter = std::move(made);
  }
  mImportSubject = importSubject;
  // Connected before the start, so that an end reported early still finds its slot; without it the
  // node would stay busy.
  if (!connect(writer, &MovieWriter::movieWritten, this, &BaseMovieNode::handleMovieWritten) ||
      !connect(writer, &MovieWriter::movieWriteFailed, this,
               &BaseMovieNode::handleMovieWriteFailed))
    throw core::exception::Exception("failed to connect movie writer signals");
  try {
    // Called on the writer's side with this captured, so the node must outlive the writer. The
    // relay is virtual: a kind can act on the record before or instead of emitting it.
    writer->start([this](const MovieWriterProgress& progress) { relayWriteMovieProgress(progress); });
  } catch (...) {
    // Nothing runs: the node is free for the next export.
    endExport();
    throw;
  }
}

void BaseMovieNode::writeImages(const ImageWriterParameters& parameters,
                                const std::shared_ptr<framework::BaseSubject>& importSubject) {
  if (!canWriteImages()) return;
  ImageWriter* writer = nullptr;
  {
    auto made = std::make_unique<ImageWriter>(getVideoClipModel(), parameters);
    writer = made.get();
    const std::lock_guard<std::mutex> lock(mMutex);
    mImageWriter = std::move(made);
  }
  mImportSubject = importSubject;
  if (!connect(writer, &ImageWriter::imagesWritten, this, &BaseMovieNode::handleImagesWritten) ||
      !connect(writer, &ImageWriter::imagesWriteFailed, this,
               &BaseMovieNode::handleImagesWriteFailed))
    throw core::exception::Exception("failed to connect image writer signals");
  try {
    writer->start(
        [this](const ImageWriterProgress& progress) { relayWriteImagesProgress(progress); });
  } catch (...) {
    // A writer that did not start sends no end signal. Left in mImageWriter it would keep the node
    // busy and every later export refused, so it is dropped before the exception goes on to the
    // caller.
    endExport();
    throw;
  }
}

// Serves both kinds of export and both outcomes: at most one of the two pointers is set, and the
// empty one is skipped. The node is free as soon as the members are moved out, although the writer
// object lives on until the event loop deletes it.
void BaseMovieNode::endExport() {
  mImportSubject.reset();
  std::unique_ptr<MovieWriter> movieWriter;
  std::unique_ptr<ImageWriter> imageWriter;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    movieWriter = std::move(mMovieWriter);
    imageWriter = std::move(mImageWriter);
  }
  // The slots run inside the movie writer's hook, before its runner emits processFinished, and
  // while the image writer's worker sends its final record: both go once control returns to the
  // event loop (the image writer's destructor then waits for its worker to end).
  if (movieWriter) movieWriter.release()->deleteLater();
  if (imageWriter) imageWriter.release()->deleteLater();
}

void BaseMovieNode::importResult(bool import, const std::string& file, bool movieFile) {
  // A copy of its own keeps the subject alive while the command runs, even if the member is reset
  // meanwhile.
  const std::shared_ptr<framework::BaseSubject> subject = mImportSubject;
  if (!import || !subject) return;
  // The two import types are separate instantiations of FileImportCmd, so the dynamic_cast tells a
  // movie import from an image directory import.
  framework::Command* prototype = subject->findCommand([movieFile](const framework::Command& c) {
    return movieFile
               ? dynamic_cast<const commands::FileImportCmd<commands::ImportType::MovieFile>*>(&c) !=
                     nullptr
               : dynamic_cast<const commands::FileImportCmd<commands::ImportType::ImageDirectory>*>(
                     &c) != nullptr;
  });
  framework::Controller* controller = framework::Controller::instance();
  if (prototype == nullptr || controller == nullptr) return;
  // The file is set on a clone, which leaves the subject's prototype as it was for the next use.
  // The static_casts below rely on the clone having the type found above.
  framework::CommandPtr command = prototype->clone();
  if (movieFile)
    static_cast<commands::FileImportCmd<commands::ImportType::MovieFile>&>(*command).setFile(file);
  else
    static_cast<commands::FileImportCmd<commands::ImportType::ImageDirectory>&>(*command).setFile(
        file);
  if (controller->checkCanExecute(command)) controller->execute(command);
}

void BaseMovieNode::handleMovieWritten(QString /*movieFile*/) {
  MovieWriter* writer = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    // The lock covers only the reading of the pointer. The import runs without it, since a command
    // may ask isBusy, which locks mMutex itself.
    writer = mMovieWriter.get();
  }
  if (writer) {
    // A reference into the writer, so the import has to come before endExport gives the writer up.
    const MovieWriterParameters& parameters = writer->getParameters();
    importResult(parameters.getImportAfterWrite(), parameters.getMovieFile().toStdString(), true);
  }
  endExport();
}

void BaseMovieNode::handleMovieWriteFailed(QString /*clipName*/, QString /*message*/) {
  endExport();
}

void BaseMovieNode::handleImagesWritten(QString /*directory*/) {
  ImageWriter* writer = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    writer = mImageWriter.get();
  }
  if (writer) {
    const ImageWriterParameters& parameters = writer->getParameters();
    importResult(parameters.getImportAfterWrite(), parameters.getDirectory().toStdString(), false);
  }
  endExport();
}

void BaseMovieNode::handleImagesWriteFailed(QString /*clipName*/, QString /*message*/) {
  endExport();
}

std::shared_ptr<MarginsSubject> BaseMovieNode::connectSubject() {
  VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr || !clip->hasMargins()) return nullptr;
  // Made and connected once; a second connection would report each edit twice. The qOverload picks
  // the slot with two parameters among the handleChanged overloads.
  if (!mMarginsSubject) {
    mMarginsSubject = std::make_shared<MarginsSubject>(*this);
    connect(mMarginsSubject.get(), &framework::BaseSubject::subjectChanged, this,
            qOverload<const framework::BaseSubject&, bool>(&BaseMovieNode::handleChanged));
  }
  // Margins may have been changed on the clip since the last call, so the kept rectangle is
  // refreshed each time.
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

void BaseMovieNode::stopMovieValidation() {
  const std::lock_guard<std::mutex> lock(mMutex);
  // Only a request: the validator stays in its member, and the node stays busy, until the
  // validation is ended.
  if (mMovieValidator) mMovieValidator->cancel();
}

void BaseMovieNode::handleMovieValidated(const core::sequence::Sequence& failedFrames) {
  VideoClipModel* clip = getVideoClipModel();
  // With no failed frames both the sequence and the node's name stay as they are.
  if (clip != nullptr && failedFrames.size() > 0) {
    core::sequence::Sequence remaining = clip->getFrameSequence();
    remaining.remove(failedFrames);
    // Set before the renaming, because the range text is read back from the clip. Frames 0-19
    // without 10-12 leave 0-9 and 13-19, and a clip named "clip" gives "clip[1-10, 14-20]",
    // counted from 1.
    clip->setFrameSequence(remaining);
    setName(clip->getName() + clip->getFrameRangeText());
  }
  finishValidation();
}

void BaseMovieNode::cancelMovieValidation() {
  if (VideoClipModel* clip = getVideoClipModel()) setName(clip->getName() + tr(" not validated"));
  finishValidation();
}

void BaseMovieNode::finishValidation() {
  const std::lock_guard<std::mutex> lock(mMutex);
  // Both ends may be called with no validation in place; then just the renaming takes effect.
  if (!mMovieValidator) return;
  mMovieValidator->wait();
  mMovieValidator.reset();
}

void BaseMovieNode::endMovieWork() {
  std::unique_ptr<ImageWriter> imageWriter;
  std::unique_ptr<MovieWriter> movieWriter;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    // The validator's destructor cancels the run and joins its thread.
    mMovieValidator.reset();
    imageWriter = std::move(mImageWriter);
    movieWriter = std::move(mMovieWriter);
  }
  // Outside the lock: the image writer's worker reports through this node until it ends, which
  // its destructor waits for; the movie writer's runner kills a running encoder.
  imageWriter.reset();
  movieWriter.reset();
}

}  // namespace marquelle::app::models
