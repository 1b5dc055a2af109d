#pragma once

// BaseMovieNode: the base of every project-tree node that shows a clip (imported movies, clips,
// analyses, streams, scenes, camera moves, output clips). It answers the node's clip model, which
// it hands to the views (announcing a new clip object by clipModelChanged); it validates the
// clip's movie frame by frame on a core::movie::MovieValidator thread; it offers the clip's
// margins as an editable rectangle (MarginsSubject); it exports the clip as numbered images or a
// movie file through the writers; and it registers the playback and frame-selection prototypes
// that every clip node offers (kinds remove those that do not suit them). It also keeps the
// process-wide frame selection: a getter, set by the main window, that returns the frame
// selector's QItemSelectionModel, which selects rows of one clip model at a time.
//
// At most one image export, one movie export and one validation exist at a time: each check
// refuses while any of them runs. A validation ends with handleMovieValidated or
// cancelMovieValidation, which wait for its thread and delete it.
//
// Threads: everything runs in the GUI thread except the progress functions of the validator and
// the writers, which run on their threads and only emit the progress signals (queued to their
// receivers). mMutex guards the validator and the writers and is held by the checks and by the
// ends of a validation; it is never held while emitting or calling out to the controller.
//
// Archived in project files (class version 1, no export key) as its Node part under "Node"; no
// member of its own is saved. Another class version is refused with "incorrect serialization
// class version BaseMovieNode". The archiving functions are instantiated in
// app/models/persistence/archived_forms.cpp.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QItemSelectionModel>
#include <QString>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/node.h"
#include "app/models/writers/writer_parameters.h"
#include "app/models/writers/writer_progress.h"
#include "core/movie/movie_validator.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {

class ImageWriter;
class MarginsSubject;
class MovieWriter;
class VideoClipModel;

class BaseMovieNode : public framework::Node {
  Q_OBJECT

 public:
  // Returns the frame selector's selection, or null.
  using FrameSelectionGetter = std::function<std::shared_ptr<QItemSelectionModel>()>;

  BaseMovieNode(const QString& typeName, const QString& name);
  // The name is empty.
  explicit BaseMovieNode(const QString& typeName);
  // Ends a validation still running (its thread joined) and drops the exports.
  ~BaseMovieNode() override;

  // The clip models' frame selection (VideoClipModel::setFrameSelectionGetter and
  // getFrameSelection, which hold it). Replaces the getter; an empty one unregisters it.
  static void setFrameSelectionGetter(FrameSelectionGetter getter);
  // The getter's answer; null without a getter.
  static std::shared_ptr<QItemSelectionModel> getFrameSelection();

  // While an export or a validation runs: the node must stay in the tree (and alive) until its
  // worker has reported its end, or the command waiting for that end would never finish. Also
  // while the node is marked busy.
  bool isBusy() const override;
  // Marks the node busy while something outside the node's own work holds a copy of its state
  // that it will write back (a modeless dialog's live preview: the rolling-shutter properties, the
  // action timing), so that the commands on it, their undo and the removal of the tree around it
  // refuse to run meanwhile. False after construction. GUI thread; read from any.
  void setBusy(bool busy) { mMarkedBusy = busy; }
  bool isMarkedBusy() const { return mMarkedBusy; }

  // The clip the node shows; null without one.
  virtual VideoClipModel* getVideoClipModel() = 0;
  // The clip whose movie the export and validation checks look at; getVideoClipModel here.
  virtual VideoClipModel* getVideoClip();
  // The clip that commands copy when they make a clip node from this one; getVideoClip here.
  virtual VideoClipModel* getSourceClip();

  virtual void relayWriteMovieProgress(const MovieWriterProgress& progress);
  // As canWriteImages, and the movie is made of numbered images: movie files are written only
  // from numbered images.
  virtual bool canWriteMovie();
  virtual void writeMovie(const MovieWriterParameters& parameters,
                          const std::shared_ptr<framework::BaseSubject>& importSubject);
  virtual void relayWriteImagesProgress(const ImageWriterProgress& progress);
  // getVideoClip has a movie, and no export or validation runs.
  virtual bool canWriteImages();
  virtual void writeImages(const ImageWriterParameters& parameters,
                           const std::shared_ptr<framework::BaseSubject>& importSubject);
  // The clip's margins as a rectangle to edit, made on the first call and refreshed from the
  // clip on each; its changes are this node's changes. Null without a clip or when the clip has
  // no margins of its own.
  virtual std::shared_ptr<MarginsSubject> connectSubject();
  // As canWriteImages.
  virtual bool canValidateMovie();
  // When canValidateMovie: validates the clip's frame sequence on a thread of the validator's,
  // relaying every progress record by movieValidationProgressed. Otherwise nothing.
  virtual void validateMovie();
  virtual bool isValidatingMovie();
  // Asks a running validation to stop; it then reports and ends as usual.
  virtual void stopMovieValidation();
  // The validation ended with these frames failed (0-based frame indexes of the movie): they
  // leave the clip's frame sequence and the node is renamed after the clip and its remaining
  // frames; then the validator's thread is waited for and the validator deleted.
  virtual void handleMovieValidated(const core::sequence::Sequence& failedFrames);
  // The node is renamed after the clip and " not validated"; then as handleMovieValidated.
  virtual void cancelMovieValidation();

  using framework::BaseNode::handleChanged;

 signals:
  // The node's clip model object changed.
  void clipModelChanged();
  void writeMovieProgressed(const marquelle::app::models::MovieWriterProgress& progress);
  void writeImagesProgressed(const marquelle::app::models::ImageWriterProgress& progress);
  // From the validator's thread.
  void movieValidationProgressed(const marquelle::core::movie::MovieValidator::Progress& progress);

 public slots:
  // The end of an export: after a success the result is imported when the parameters ask for
  // it and an import subject was given; the import subject is let go and the writer deleted.
  void handleMovieWritten(QString movieFile);
  void handleMovieWriteFailed(QString clipName, QString message);
  void handleImagesWritten(QString directory);
  void handleImagesWriteFailed(QString clipName, QString message);
  // A change of the margins rectangle is a change of this node: subjectChanged(*this, undone).
  void handleChanged(const framework::BaseSubject& subject, bool undone);

 protected:
  // Ends a validation still running (its thread joined) and the exports (an image export's
  // worker waited for, a running encoder killed): kinds that own their clip call it in their
  // destructor before the clip goes, since the validator's thread reads the clip's movie.
  void endMovieWork();

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  void addClipCommands();
  // Under mMutex: the clip has a movie, and no export or validation exists.
  bool isIdleWithMovie(bool needsImageSequence);
  // Lets the import subject go and deletes the writers once control is back in the event loop
  // (the end slots run inside the writers' own calls).
  void endExport();
  // After a successful export asking for it: the import subject's first import prototype of the
  // kind, cloned for the file, run through the application controller when it accepts it.
  void importResult(bool import, const std::string& file, bool movieFile);
  // Under mMutex: waits for the validator's run to end and deletes it.
  void finishValidation();

  // The exports in progress.
  std::unique_ptr<MovieWriter> mMovieWriter;
  std::unique_ptr<ImageWriter> mImageWriter;
  std::shared_ptr<framework::BaseSubject> mImportSubject;
  std::shared_ptr<MarginsSubject> mMarginsSubject;
  std::unique_ptr<core::movie::MovieValidator> mMovieValidator;
  mutable std::mutex mMutex;
  std::atomic<bool> mMarkedBusy{false};
};

}  // namespace marquelle::app::models

BOOST_SERIALIZATION_ASSUME_ABSTRACT(marquelle::app::models::BaseMovieNode)
BOOST_CLASS_VERSION(marquelle::app::models::BaseMovieNode, 1)
