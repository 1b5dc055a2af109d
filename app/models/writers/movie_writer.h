#pragma once

// MovieWriter: one export of a clip made of numbered images as a movie file, encoded by Debian's
// ffmpeg program run as child processes (app::common::ProcessManager). The node that owns the
// writer (BaseMovieNode) connects the two final signals, calls start once and deletes the writer
// (later: the signals come from the runners' hooks) after either signal.
//
// The encoder reads numbered images from 1 until the first missing number; when the clip's
// images are not exactly 1 … n in clip order (another start, a gap, a stray n + 1 beside them),
// start copies them, renumbered, into a fresh "renumbered" directory beside them, which the
// writer removes at the end of the run (or when it is deleted first). An encoder gets a program
// path and an argument list, never a command line, so no file name can add arguments; it is
// killed when it stays silent past the bound (it reports progress about twice a second), and
// the run then fails with the runner's "timed out" text. The movie is written to a temporary
// file beside the movie file, renamed over it only when the run succeeded
// (core::utils::FileReplacement): a failed run, or a writer deleted while it runs, leaves no part
// of the new movie and an old movie file as it was.
//
// An AVI of Motion JPEG at the same quality is made by several encoders at once, each over its
// own range of frames into a segment file of a fresh directory beside the movie, and then joined
// by one more run that copies their packets: every frame of Motion JPEG is coded alone and AVI
// stamps frames by their count, so the joined file is byte for byte the one a single encoder
// writes, while one encoder's feeding thread held a long HD clip to a fraction of the
// processors. Other formats and codecs (inter-coded, rate-controlled or stamped in a time base
// that the join would round) keep one encoder. The segments' directory goes at the end of the
// run, whatever the end.
//
// A run reports a MovieWriterProgress {0, n, 2} from start, one {frames encoded, n, 2} per chunk
// of an encoder's error output (the frames of every segment added up), then one final record
// ({n, n, 5}, or {n, n, 6} with the failure text) followed by exactly one of movieWritten and
// movieWriteFailed. The first encoder that fails ends the run: the others are killed.
//
// Threads: GUI thread only (the runners deliver their hooks there); the clip is the writer's own
// copy.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/models/writers/writer_parameters.h"
#include "app/models/writers/writer_progress.h"
#include "core/utils/file_system.h"

namespace marquelle::app::models {

class VideoClipModel;

class MovieWriter : public QObject {
  Q_OBJECT

 public:
  using ProgressCallback = std::function<void(const MovieWriterProgress&)>;

  // How long an encoder may stay silent before it is taken for hung, in milliseconds.
  static constexpr int kSilenceTimeout = 300000;
  // The fewest frames a segment is given: below it an encoder's start costs more than it saves.
  static constexpr int kSegmentFrames = 25;

  struct Options {
    int silenceTimeout = kSilenceTimeout;
    // How many encoders run at once where the format and codec allow segments (at most one a
    // frame): 0 for one per processor the process may run on, at most one per kSegmentFrames
    // frames.
    int encoders = 0;
  };

  // One encoder's share of the clip: its frames from first (0 for the clip's first) and the
  // threads it may use.
  struct Segment {
    int first = 0;
    int count = 0;
    int threads = 1;
  };

  // Clones the clip. Throws core::exception::Exception "movie writer failed to get video clip
  // movie" without a movie, "movie writer video clip sequence and files mismatch" unless every
  // frame is one image file (a movie file has none) and "movie writer video clip number of
  // frames mismatch" unless the clip shows every image of its sequence.
  MovieWriter(VideoClipModel* clip, const MovieWriterParameters& parameters,
              const Options& options);
  MovieWriter(VideoClipModel* clip, const MovieWriterParameters& parameters)
      : MovieWriter(clip, parameters, Options{}) {}
  ~MovieWriter() override;

  // Prepares the images (renumbering when needed), reports the first record and starts the
  // encoders. A failed copy is thrown (std::filesystem::filesystem_error) with its partial
  // directory removed, and no encoder is started.
  void start(const ProgressCallback& progress);
  const MovieWriterParameters& getParameters() const { return mParameters; }
  // Whether an encoder (or the join) of the run is under way.
  bool isRunning() const;

  // The frame count of the first "frame=" in an encoder's output chunk, 0 without one.
  static int parseProgress(const QString& text);

  // The encoder: ffmpeg on the PATH, else the bare name.
  static QString encoderProgram();
  // The encoder's arguments for numbered images DIRECTORY/PATTERN (both taken literally) of
  // width × height into the output file (made absolute), with the parameters' format and codec.
  // With a segment, only its frames, on its threads.
  static QStringList buildArguments(const MovieWriterParameters& parameters,
                                    const std::string& imageDirectory, const std::string& pattern,
                                    int width, int height, const QString& outputFile,
                                    const std::optional<Segment>& segment = std::nullopt);
  // The frame ranges of the encoders for frameCount frames with the parameters on that many
  // processors, in clip order: one range of every frame unless the format and codec allow
  // segments.
  static std::vector<Segment> planSegments(const MovieWriterParameters& parameters,
                                           int frameCount, int encoders, int processors);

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

 private:
  class Encoder;

  // The segments' directory beside the movie's temporary file with the join's list, and the
  // arguments of each segment's encoder; none (nothing made) where the directory cannot be named
  // in the list.
  std::vector<QStringList> prepareSegments(const std::vector<Segment>& segments,
                                           const std::string& pattern, int width, int height);
  Encoder& addEncoder();
  void encoderOutput();
  void encoderSucceeded();
  void encoderFailed(const Encoder& encoder);
  // The run's last record and signal once the movie file is whole.
  void succeed();
  void report(const MovieWriterProgress& progress);
  void removeImageDirectory();
  void removeSegmentDirectory();
  // Ends every encoder still running and removes what the run made; the movie as it was stays.
  void endEncoders();
  // The final failed record and signal; what the encoders wrote goes.
  void fail(const QString& message);

  int mFrameCount = 0;
  Options mOptions;
  ProgressCallback mProgress;
  MovieWriterParameters mParameters;
  std::unique_ptr<VideoClipModel> mClip;
  QString mMovieFile;
  // The temporary file that the run writes the movie into.
  QString mOutputFile;
  std::string mImageDirectory;
  bool mRemoveImageDirectory = false;
  // The segments' files and the join's list, while the run has them.
  std::string mSegmentDirectory;
  QString mListFile;
  // The encoders of the segments (one where the movie is not segmented), then the join.
  std::vector<std::unique_ptr<Encoder>> mEncoders;
  std::unique_ptr<Encoder> mJoin;
  int mSucceeded = 0;
  bool mEnded = false;
  // The file the run writes, put in the movie file's place once the run has succeeded.
  std::unique_ptr<core::utils::FileReplacement> mReplacement;
};

}  // namespace marquelle::app::models
