#pragma once

// MovieWriter: one export of a clip made of numbered images as a movie file, encoded by Debian's
// ffmpeg program run as a child process (app::common::ProcessManager). The node that owns the
// writer (BaseMovieNode) connects the two final signals, calls start once and deletes the writer
// (later: the signals come from the runner's hooks) after either signal.
//
// The encoder reads numbered images from 1 until the first missing number; when the clip's
// images are not exactly 1 … n in clip order (another start, a gap, a stray n + 1 beside them),
// start copies them, renumbered, into a fresh "renumbered" directory beside them, which the
// writer removes at the end of the run (or when it is deleted first). The encoder gets a program
// path and an argument list, never a command line, so no file name can add arguments; it is
// killed when it stays silent past the bound (it reports progress about twice a second), and
// the run then fails with the runner's "timed out" text. The encoder writes a temporary file
// beside the movie file, renamed over it only when the encoder succeeded
// (core::utils::FileReplacement): a failed run, or a writer deleted while it runs, leaves no part
// of the new movie and an old movie file as it was.
//
// A run reports a MovieWriterProgress {0, n, 2} from start, one {frames encoded, n, 2} per chunk
// of the encoder's error output, then one final record ({n, n, 5}, or {n, n, 6} with the failure
// text) followed by exactly one of movieWritten and movieWriteFailed.
//
// Threads: GUI thread only (the runner delivers its hooks there); the clip is the writer's own
// copy.

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>

#include "app/common/process_manager.h"
#include "app/models/writer_parameters.h"
#include "app/models/writer_progress.h"
#include "core/utils/file_system.h"

namespace marquelle::app::models {

class VideoClipModel;

class MovieWriter : public common::ProcessManager {
  Q_OBJECT

 public:
  using ProgressCallback = std::function<void(const MovieWriterProgress&)>;

  // How long the encoder may stay silent before it is taken for hung, in milliseconds.
  static constexpr int kSilenceTimeout = 300000;

  // Clones the clip. Throws core::exception::Exception "movie writer failed to get video clip
  // movie" without a movie, "movie writer video clip sequence and files mismatch" unless every
  // frame is one image file (a movie file has none) and "movie writer video clip number of
  // frames mismatch" unless the clip shows every image of its sequence.
  MovieWriter(VideoClipModel* clip, const MovieWriterParameters& parameters,
              int silenceTimeout = kSilenceTimeout);
  ~MovieWriter() override;

  // Prepares the images (renumbering when needed), reports the first record and starts the
  // encoder. A failed copy is thrown (std::filesystem::filesystem_error) with its partial
  // directory removed, and the encoder is not started.
  void start(const ProgressCallback& progress);
  const MovieWriterParameters& getParameters() const { return mParameters; }

  // The frame count of the first "frame=" in the encoder's output chunk, 0 without one; a
  // non-empty chunk becomes the last output.
  int parseProgress(const QString& text);

  // The encoder: ffmpeg on the PATH, else the bare name.
  static QString encoderProgram();
  // The encoder's arguments for numbered images DIRECTORY/PATTERN (both taken literally) of
  // width × height into the output file (made absolute), with the parameters' format and codec.
  static QStringList buildArguments(const MovieWriterParameters& parameters,
                                    const std::string& imageDirectory, const std::string& pattern,
                                    int width, int height, const QString& outputFile);

  // The catalogues of container formats and video codecs: display texts or encoder names, in
  // one order; the default index is 0.
  static const QStringList& getVideoFormats(bool displayTexts, int& defaultIndex);
  static const QStringList& getVideoCodecs(bool displayTexts, int& defaultIndex);
  static QStringList getVideoFormatNames();
  static QStringList getVideoCodecNames();
  // The display texts of the codecs the encoder writes into the catalogue format that the text
  // names (its display text, encoder name or a text earlier versions showed), the format's
  // default first; none for a format of the user's own.
  static QStringList getVideoCodecNames(const QString& format);
  // The catalogue's display text (encoder name) for any of an entry's texts; other text as it is.
  static QString getVideoFormatText(const QString& text);
  static QString getVideoCodecText(const QString& text);
  static QString getVideoFormatEncoderName(const QString& text);
  static QString getVideoCodecEncoderName(const QString& text);

 signals:
  void movieWritten(QString movieFile);
  void movieWriteFailed(QString movieFile, QString message);

 protected:
  void handleStdErrText(const QString& text) override;
  void handleSuccess() override;
  void handleFailure(int exitCode) override;

 private:
  void report(const MovieWriterProgress& progress);
  void removeImageDirectory();
  // The final failed record and signal; what the encoder wrote goes.
  void fail(const QString& message);

  int mFrameCount = 0;
  ProgressCallback mProgress;
  MovieWriterParameters mParameters;
  std::unique_ptr<VideoClipModel> mClip;
  QString mLastOutput;
  QString mMovieFile;
  std::string mImageDirectory;
  bool mRemoveImageDirectory = false;
  // The file the encoder writes, put in the movie file's place once the encoder has succeeded.
  std::unique_ptr<core::utils::FileReplacement> mReplacement;
};

}  // namespace marquelle::app::models
