#pragma once

// ImageWriter: one export of a clip as numbered image files in a directory, written on a worker
// thread of the writer's own. The node that owns the writer (BaseMovieNode) connects the two
// final signals, calls start once and deletes the writer in its slot for either signal; the
// writer has no cancel.
//
// A run reports an ImageWriterProgress {0, n, 2} from start, one {done, n, 2} per written file
// from the worker, then exactly one of imagesWritten and imagesWriteFailed followed by one final
// record ({n, n, 5}, or {n, n, 6} with the failure text), so that a queued owner is done with
// the writer before a queued listener of the records sees the end. Every failure on the worker,
// of whatever type, ends that way. Frames without a picture are skipped and named in the failure
// text; they take no file number.
//
// Threads: the constructor and start run on the caller's (GUI) thread, the frames are read and
// written on the worker from the writer's own copy of the clip, so later edits of the node's
// clip do not reach a running export. The progress callback runs on the worker for every record
// but start's; both final signals are emitted from the worker (queued to a GUI-thread owner).
// The destructor waits for the worker to end.

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include <boost/thread/thread.hpp>

#include "app/models/writers/writer_parameters.h"
#include "app/models/writers/writer_progress.h"
#include "core/movie/output_movie.h"

namespace marquelle::app::models {

class VideoClipModel;

class ImageWriter : public QObject {
  Q_OBJECT

 public:
  using ProgressCallback = std::function<void(const ImageWriterProgress&)>;

  // Copies the parameters and clones the clip.
  ImageWriter(VideoClipModel* clip, const ImageWriterParameters& parameters);
  ~ImageWriter() override;

  // Makes the directory (with missing parents), reports the first record and starts the worker.
  // Throws core::exception::Exception "failed to create images directory" when the directory
  // cannot be made and "image writer first number below 1" for such a first number (the output
  // would give such files the numbers of others); no thread is started then.
  void start(const ProgressCallback& progress);
  const ImageWriterParameters& getParameters() const { return mParameters; }

 signals:
  void imagesWritten(QString directory);
  void imagesWriteFailed(QString clipName, QString message);

 private:
  void writeFrames();
  // The failure text, or empty when every frame was written.
  QString writeAllFrames();
  // The final record and signal. Only copies the text, reports and emits (qt_queued_calls.supp
  // names it for the queued copies of the signal's arguments); not inlined, so that it keeps its
  // frame.
  [[gnu::noinline]] void announceEnd(const QString& text);
  core::movie::OutputMovie::Configuration makeOutputConfiguration();

  int mFrameCount = 0;
  ProgressCallback mProgress;
  ImageWriterParameters mParameters;
  std::unique_ptr<VideoClipModel> mClip;
  QString mClipName;
  std::string mDirectory;
  std::unique_ptr<boost::thread> mThread;
};

}  // namespace marquelle::app::models
