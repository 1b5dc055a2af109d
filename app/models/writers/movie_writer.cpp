#include "app/models/writers/movie_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "app/common/process_manager.h"
#include "app/models/clips/video_clip_model.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"
#include "core/sequence/sequence.h"
#include "core/utils/file_system.h"
#include "core/utils/pathname.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::models {
namespace {

// Each catalogue entry: the encoder's name, the text shown, and texts that earlier versions
// showed (still found in users' remembered settings).
struct Catalogue {
  QStringList encoderNames;
  QStringList displayTexts;
  std::vector<QStringList> earlierTexts;

  // The position of a display text, earlier text or encoder name, else -1.
  qsizetype find(const QString& text) const {
    for (qsizetype i = 0; i < encoderNames.size(); ++i) {
      if (text == displayTexts[i] || text == encoderNames[i] ||
          earlierTexts[static_cast<std::size_t>(i)].contains(text))
        return i;
    }
    return -1;
  }
};

const Catalogue& formats() {
  static const Catalogue catalogue{{"avi", "mp4", "flv"},
                                   {QObject::tr("AVI"), QObject::tr("MP4"),
                                    QObject::tr("Adobe Flash Video FLV")},
                                   {{}, {}, {"FLV video"}}};
  return catalogue;
}

const Catalogue& codecs() {
  static const Catalogue catalogue{
      {"mjpeg", "msmpeg4v2", "flv", "libx264"},
      {QObject::tr("Motion JPEG"), QObject::tr("Microsoft MPEG4 V2"),
       QObject::tr("Adobe Flash Video FLV"), QObject::tr("H.264")},
      {{}, {"MPEG-4 part 2, V2"}, {"FLV video"}, {}}};
  return catalogue;
}

// The codecs (encoder names) that Debian's ffmpeg writes into each format of the catalogue, the
// format's default first; writers_test writes and reads back every pair. MP4 takes neither the
// MPEG-4 variant nor FLV's codec, and FLV takes only its own.
const std::vector<QStringList>& codecsOfFormats() {
  static const std::vector<QStringList> lists{
      {"mjpeg", "msmpeg4v2", "flv"}, {"libx264", "mjpeg"}, {"flv"}};
  return lists;
}

// The entry's display text or encoder name for any of its texts; other text as it is.
QString lookUp(const Catalogue& catalogue, const QString& text, const QStringList& answers) {
  const qsizetype at = catalogue.find(text);
  return at < 0 ? text : answers[at];
}

// image2 reads the whole input path as a pattern: a literal "%" must be doubled.
std::string literalForPattern(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

// The length of a number conversion ("%d", "%04d") at position, else 0.
std::size_t conversionLength(const std::string& text, std::size_t position) {
  if (text[position] != '%') return 0;
  std::size_t end = position + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end < text.size() && text[end] == 'd' ? end + 1 - position : 0;
}

// The pattern with its literal text escaped for image2: every "%" but the number's own (the
// last conversion).
std::string escapedPattern(const std::string& pattern) {
  std::size_t position = std::string::npos;
  std::size_t length = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (const std::size_t found = conversionLength(pattern, i)) {
      position = i;
      length = found;
    }
  }
  if (position == std::string::npos)
    throw core::exception::Exception("movie writer image files are not numbered");
  return literalForPattern(pattern.substr(0, position)) + pattern.substr(position, length) +
         literalForPattern(pattern.substr(position + length));
}

// A line of the join's list: the file as a "file:" path in single quotes, each quote of it
// closed, escaped and reopened. Absolute, since the list's own folder is read as a URL (a "?" or
// "#" in it would cut it); the join takes absolute paths once told they are safe.
std::string listedFile(const std::string& path) {
  std::string line = "file 'file:";
  for (const char c : path) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return line + "'\n";
}

}  // namespace

// One ffmpeg run of the writer: hands its output and end to the writer, and keeps its last
// non-empty output chunk for a failure's message.
class MovieWriter::Encoder : public common::ProcessManager {
 public:
  Encoder(MovieWriter& writer, int silenceTimeout)
      : ProcessManager(silenceTimeout, TimeoutKind::Silence), mWriter(writer) {}
  ~Encoder() override { abandonRun(); }

  int framesDone() const { return mFramesDone; }
  // The encoder's last line ("Conversion failed!" ends ffmpeg's) and the runner's failure text.
  QString failureText() const {
    const qsizetype lineBreak = mLastOutput.lastIndexOf(QLatin1Char('\n'), -2);
    QString message = lineBreak < 0 ? mLastOutput : mLastOutput.mid(lineBreak + 1);
    if (!message.isEmpty() && !mErrorText.isEmpty()) message += QLatin1Char('\n');
    return message + mErrorText;
  }
  void abandon() { abandonRun(); }

 protected:
  void handleStdErrText(const QString& text) override {
    keep(text);
    if (const int frames = parseProgress(text)) mFramesDone = frames;
    mWriter.encoderOutput();
  }
  void handleSuccess() override { mWriter.encoderSucceeded(); }
  void handleFailure(int /*exitCode*/) override {
    keep(getStdOutText());
    mWriter.encoderFailed(*this);
  }

 private:
  void keep(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) mLastOutput = trimmed;
  }

  MovieWriter& mWriter;
  int mFramesDone = 0;
  QString mLastOutput;
};

MovieWriter::MovieWriter(VideoClipModel* clip, const MovieWriterParameters& parameters,
                         const Options& options)
    : mOptions(options), mParameters(parameters), mClip(clip->clone()) {
  core::movie::Movie* movie = mClip->getMovie();
  core::exception::throwUnless(movie != nullptr, "movie writer failed to get video clip movie");
  const int trackFrames = movie->getVideoTrack().getFrameCount();
  const std::vector<std::string> files = movie->getFileNames();
  const core::sequence::Sequence& sequence = mClip->getFrameSequence();
  core::exception::throwUnless(static_cast<std::size_t>(sequence.size()) == files.size(),
                               "movie writer video clip sequence and files mismatch");
  core::exception::throwUnless(trackFrames == sequence.size(),
                               "movie writer video clip number of frames mismatch");
}

MovieWriter::~MovieWriter() {
  // The encoders end before their files go, so that none can make them again after them.
  endEncoders();
  mReplacement.reset();
}

bool MovieWriter::isRunning() const {
  return (mJoin && mJoin->isRunning()) ||
         std::any_of(mEncoders.begin(), mEncoders.end(),
                     [](const std::unique_ptr<Encoder>& encoder) { return encoder->isRunning(); });
}

const QStringList& MovieWriter::getVideoFormats(bool displayTexts, int& defaultIndex) {
  defaultIndex = 0;
  return displayTexts ? formats().displayTexts : formats().encoderNames;
}

const QStringList& MovieWriter::getVideoCodecs(bool displayTexts, int& defaultIndex) {
  defaultIndex = 0;
  return displayTexts ? codecs().displayTexts : codecs().encoderNames;
}

QStringList MovieWriter::getVideoFormatNames() { return formats().displayTexts; }

QStringList MovieWriter::getVideoCodecNames() { return codecs().displayTexts; }

QStringList MovieWriter::getVideoCodecNames(const QString& format) {
  const qsizetype at = formats().find(format);
  QStringList names;
  if (at < 0) return names;
  for (const QString& encoder : codecsOfFormats()[static_cast<std::size_t>(at)])
    names << codecs().displayTexts[codecs().encoderNames.indexOf(encoder)];
  return names;
}

QString MovieWriter::getVideoFormatText(const QString& text) {
  return lookUp(formats(), text, formats().displayTexts);
}

QString MovieWriter::getVideoCodecText(const QString& text) {
  return lookUp(codecs(), text, codecs().displayTexts);
}

QString MovieWriter::getVideoFormatEncoderName(const QString& text) {
  return lookUp(formats(), text, formats().encoderNames);
}

QString MovieWriter::getVideoCodecEncoderName(const QString& text) {
  return lookUp(codecs(), text, codecs().encoderNames);
}

QString MovieWriter::encoderProgram() {
  const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  return found.isEmpty() ? QStringLiteral("ffmpeg") : found;
}

QStringList MovieWriter::buildArguments(const MovieWriterParameters& parameters,
                                        const std::string& imageDirectory,
                                        const std::string& pattern, int width, int height,
                                        const QString& outputFile,
                                        const std::optional<Segment>& segment) {
  const std::string directory = std::filesystem::absolute(imageDirectory).string();
  const QString input =
      QString::fromStdString(literalForPattern(directory) + "/" + escapedPattern(pattern));
  const QString codec = parameters.getVideoCodec(false);
  const bool h264 = codec == QLatin1String("libx264");
  QStringList arguments{"-nostdin", "-y"};
  // A segment's reader, decoder and colour conversion keep to its threads, as the encoders of
  // the other segments share the processors.
  const QString threads = segment ? QString::number(segment->threads) : QString();
  if (segment) arguments << "-filter_threads" << threads << "-threads" << threads;
  // "file:" keeps any name a plain file (one starting with "-" or naming a protocol).
  arguments << "-f" << "image2" << "-framerate"
            << QString::number(parameters.getFrameRate(), 'g', 6) << "-start_number"
            << QString::number(segment ? segment->first + 1 : 1) << "-i"
            << QStringLiteral("file:") + input;
  if (segment) arguments << "-frames:v" << QString::number(segment->count) << "-threads" << threads;
  arguments << "-s" << QStringLiteral("%1x%2").arg(width).arg(height) << "-c:v" << codec;
  // H.264 ignores the quantiser scale; its constant-quality factor 18 looks as its input does.
  if (parameters.getSameQuality())
    arguments << (h264 ? QStringList{"-crf", "18"} : QStringList{"-q:v", "2"});
  else
    arguments << "-b:v" << QStringLiteral("%1k").arg(parameters.getBitRate());
  // Colour at half resolution, as video is coded. From RGB images the encoder would choose 4:4:4:
  // for Motion JPEG twice the samples to code (at 1080p a third of the run's processor time, and
  // twice the file), for H.264 a profile few players play. H.264's 4:2:0 needs an even frame
  // size, so an odd one keeps 4:4:4 rather than fail. Motion JPEG takes the standard Huffman
  // tables instead of the ones made for each frame: the same pictures, a file 2% larger, and a
  // fifth less of the encoder's processor time, which the tables' second pass over each frame
  // took (at 1080p 33 ms a frame instead of 42 on one core).
  if (codec == QLatin1String("mjpeg"))
    arguments << "-pix_fmt" << "yuvj420p" << "-huffman" << "default";
  else if (h264 && width % 2 == 0 && height % 2 == 0)
    arguments << "-pix_fmt" << "yuv420p";
  arguments << "-f" << parameters.getVideoFormat(false)
            << QStringLiteral("file:") + QFileInfo(outputFile).absoluteFilePath();
  return arguments;
}

std::vector<MovieWriter::Segment> MovieWriter::planSegments(
    const MovieWriterParameters& parameters, int frameCount, int encoders, int processors) {
  processors = std::max(1, processors);
  const Segment whole{0, frameCount, processors};
  // Each segment's Motion JPEG is the single encoder's, frame for frame, only at a fixed
  // quantiser: a bit rate is kept by rate control, which carries from frame to frame.
  if (parameters.getVideoFormat(false) != QLatin1String("avi") ||
      parameters.getVideoCodec(false) != QLatin1String("mjpeg") || !parameters.getSameQuality())
    return {whole};
  const int count = std::max(1, encoders > 0 ? std::min(encoders, frameCount)
                                             : std::min(processors, frameCount / kSegmentFrames));
  if (count == 1) return {whole};
  std::vector<Segment> segments;
  const int threads = std::max(1, processors / count);
  for (int i = 0; i < count; ++i) {
    const int first = static_cast<int>(static_cast<long long>(frameCount) * i / count);
    const int end = static_cast<int>(static_cast<long long>(frameCount) * (i + 1) / count);
    segments.push_back({first, end - first, threads});
  }
  return segments;
}

void MovieWriter::start(const ProgressCallback& progress) {
  core::movie::Movie* movie = mClip->getMovie();
  mFrameCount = movie->getVideoTrack().getFrameCount();
  mProgress = progress;
  const std::vector<std::string> files = movie->getFileNames();
  const core::sequence::Sequence& sequence = mClip->getFrameSequence();
  // A movie of listed files keeps paths; an image sequence names its files in its directory.
  const std::string movieDirectory = movie->getDirectory();
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (int row = 0; row < mFrameCount; ++row) {
    const std::string& file = files.at(static_cast<std::size_t>(sequence.valueAt(row)));
    paths.push_back(movieDirectory.empty() ? file
                                           : core::utils::prependDirectory(movieDirectory, {file})
                                                 .front());
  }
  mImageDirectory = movieDirectory.empty() && !paths.empty()
                        ? std::filesystem::path(paths.front()).parent_path().string()
                        : movieDirectory;

  bool renumber = false;
  std::vector<std::string> selected;
  for (int row = 0; row < mFrameCount && !renumber; ++row) {
    const std::filesystem::path path(paths[row]);
    selected.push_back(path.filename().string());
    int number = 0;
    if (path.parent_path() != std::filesystem::path(mImageDirectory) ||
        !core::utils::parseFrameNumber(selected.back(), number) || number != row + 1)
      renumber = true;
  }
  if (!renumber && mFrameCount > 0) {
    const std::string pattern =
        core::utils::sequencePatternOfFiles(selected, core::utils::WildcardSuffix::Refused);
    // The encoder would read a file numbered n + 1 too.
    renumber = pattern.empty() ||
               core::utils::sequenceFileExists(mImageDirectory, pattern, mFrameCount + 1);
  }
  if (renumber) {
    const std::string name = core::utils::createUniqueDirectory(mImageDirectory, "renumbered");
    mImageDirectory = (std::filesystem::path(mImageDirectory) / name).string();
    mRemoveImageDirectory = true;
    try {
      paths = core::utils::copySequenceFiles(paths, mImageDirectory, 1);
    } catch (...) {
      // A full disk must not leave half a copy in the user's media folder.
      removeImageDirectory();
      throw;
    }
  }
  mMovieFile = mParameters.getMovieFile();
  std::vector<std::string> names;
  for (const std::string& path : paths)
    names.push_back(std::filesystem::path(path).filename().string());
  const std::string pattern =
      core::utils::sequencePatternOfFiles(names, core::utils::WildcardSuffix::Refused);
  const core::movie::VideoTrack& track = movie->getVideoTrack();
  try {
    // The run writes beside the movie file, which the new movie replaces only once it is
    // whole: a failed or abandoned run leaves an old movie as it was and no part of the new one.
    mReplacement = std::make_unique<core::utils::FileReplacement>(
        QFile::encodeName(QFileInfo(mMovieFile).absoluteFilePath()).toStdString());
    mOutputFile = QFile::decodeName(QByteArray::fromStdString(mReplacement->temporaryPath()));
    const std::vector<Segment> segments = planSegments(
        mParameters, mFrameCount, mOptions.encoders, QThread::idealThreadCount());
    std::vector<QStringList> runs;
    if (segments.size() > 1)
      runs = prepareSegments(segments, pattern, track.getWidth(), track.getHeight());
    if (runs.empty())
      runs.push_back(buildArguments(mParameters, mImageDirectory, pattern, track.getWidth(),
                                    track.getHeight(), mOutputFile));
    report(MovieWriterProgress(0, mFrameCount, MovieWriterProgress::kWriting));
    for (const QStringList& arguments : runs) addEncoder().start(encoderProgram(), arguments);
  } catch (...) {
    endEncoders();
    mReplacement.reset();
    throw;
  }
}

std::vector<QStringList> MovieWriter::prepareSegments(const std::vector<Segment>& segments,
                                                      const std::string& pattern, int width,
                                                      int height) {
  const std::filesystem::path temporary(mReplacement->temporaryPath());
  // The join's list takes one file a line.
  if (temporary.string().find_first_of("\n\r") != std::string::npos) return {};
  mSegmentDirectory = (temporary.parent_path() /
                       core::utils::createUniqueDirectory(temporary.parent_path().string(),
                                                          temporary.filename().string() +
                                                              ".segments"))
                          .string();
  const std::filesystem::path list = std::filesystem::path(mSegmentDirectory) / "segments.txt";
  std::ofstream listed(list, std::ios::binary);
  std::vector<QStringList> runs;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::filesystem::path file =
        std::filesystem::path(mSegmentDirectory) / ("segment-" + std::to_string(i + 1) + ".avi");
    listed << listedFile(file.string());
    runs.push_back(buildArguments(mParameters, mImageDirectory, pattern, width, height,
                                  QFile::decodeName(QByteArray::fromStdString(file.string())),
                                  segments[i]));
  }
  listed.close();
  if (!listed)
    throw std::filesystem::filesystem_error("failed to write the segments' list", list,
                                            std::make_error_code(std::errc::io_error));
  mListFile = QFile::decodeName(QByteArray::fromStdString(list.string()));
  return runs;
}

MovieWriter::Encoder& MovieWriter::addEncoder() {
  mEncoders.push_back(std::make_unique<Encoder>(*this, mOptions.silenceTimeout));
  return *mEncoders.back();
}

void MovieWriter::encoderOutput() {
  if (mEnded) return;
  int frames = 0;
  for (const std::unique_ptr<Encoder>& encoder : mEncoders) frames += encoder->framesDone();
  report(MovieWriterProgress(std::min(frames, mFrameCount), mFrameCount,
                             MovieWriterProgress::kWriting));
}

void MovieWriter::encoderSucceeded() {
  if (mEnded) return;
  if (mJoin || mEncoders.size() == 1) {
    succeed();
    return;
  }
  if (++mSucceeded < static_cast<int>(mEncoders.size())) return;
  // The packets are copied as they are; the header's data rate is the one each encoder had (a
  // fixed quantiser leaves FFmpeg's default rate), and from the rate the AVI writer reserves its
  // index, so that the joined file is the single encoder's to the byte.
  mJoin = std::make_unique<Encoder>(*this, mOptions.silenceTimeout);
  mJoin->start(encoderProgram(),
               {"-nostdin", "-y", "-f", "concat", "-safe", "0", "-i",
                QStringLiteral("file:") + mListFile, "-c", "copy", "-b:v", "200k", "-f",
                mParameters.getVideoFormat(false), QStringLiteral("file:") + mOutputFile});
}

void MovieWriter::encoderFailed(const Encoder& encoder) {
  if (mEnded) return;
  fail(encoder.failureText());
}

void MovieWriter::succeed() {
  mEnded = true;
  endEncoders();
  try {
    if (mReplacement) mReplacement->commit();
  } catch (const std::exception& error) {
    fail(QString::fromLocal8Bit(error.what()));
    return;
  }
  mReplacement.reset();
  report(MovieWriterProgress(mFrameCount, mFrameCount, MovieWriterProgress::kComplete));
  emit movieWritten(mMovieFile);
}

int MovieWriter::parseProgress(const QString& text) {
  if (text.isEmpty()) return 0;
  static const QRegularExpression frameCount(QStringLiteral("frame=([\\s\\d]+)"));
  const QRegularExpressionMatch match = frameCount.match(text);
  int frames = 0;
  if (match.hasMatch()) {
    bool ok = false;
    frames = match.captured(1).trimmed().toInt(&ok);
    if (!ok) frames = 0;
  }
  return frames;
}

void MovieWriter::report(const MovieWriterProgress& progress) {
  if (mProgress) mProgress(progress);
}

void MovieWriter::removeImageDirectory() {
  if (!mRemoveImageDirectory) return;
  mRemoveImageDirectory = false;
  std::error_code error;
  std::filesystem::remove_all(mImageDirectory, error);
}

void MovieWriter::removeSegmentDirectory() {
  if (mSegmentDirectory.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(mSegmentDirectory, error);
  mSegmentDirectory.clear();
}

void MovieWriter::endEncoders() {
  for (const std::unique_ptr<Encoder>& encoder : mEncoders) encoder->abandon();
  if (mJoin) mJoin->abandon();
  removeSegmentDirectory();
  removeImageDirectory();
}

void MovieWriter::fail(const QString& message) {
  mEnded = true;
  endEncoders();
  mReplacement.reset();
  MovieWriterProgress record(mFrameCount, mFrameCount, MovieWriterProgress::kFailed);
  record.setMessage(message);
  report(record);
  emit movieWriteFailed(mMovieFile, message);
}

}  // namespace marquelle::app::models
