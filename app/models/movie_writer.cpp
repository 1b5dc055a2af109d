#include "app/models/movie_writer.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/models/video_clip_model.h"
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

}  // namespace

MovieWriter::MovieWriter(VideoClipModel* clip, const MovieWriterParameters& parameters,
                         int silenceTimeout)
    : ProcessManager(silenceTimeout, TimeoutKind::Silence),
      mParameters(parameters),
      mClip(clip->clone()) {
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
  // The encoder ends before its files go, so that it cannot make the movie again after them.
  abandonRun();
  mReplacement.reset();
  removeImageDirectory();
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
                                        const QString& outputFile) {
  const std::string directory = std::filesystem::absolute(imageDirectory).string();
  const QString input =
      QString::fromStdString(literalForPattern(directory) + "/" + escapedPattern(pattern));
  const QString codec = parameters.getVideoCodec(false);
  const bool h264 = codec == QLatin1String("libx264");
  // "file:" keeps any name a plain file (one starting with "-" or naming a protocol).
  QStringList arguments{"-nostdin", "-y", "-f", "image2", "-framerate",
                        QString::number(parameters.getFrameRate(), 'g', 6), "-start_number", "1",
                        "-i", QStringLiteral("file:") + input, "-s",
                        QStringLiteral("%1x%2").arg(width).arg(height), "-c:v", codec};
  // H.264 ignores the quantiser scale; its constant-quality factor 18 looks as its input does.
  if (parameters.getSameQuality())
    arguments << (h264 ? QStringList{"-crf", "18"} : QStringList{"-q:v", "2"});
  else
    arguments << "-b:v" << QStringLiteral("%1k").arg(parameters.getBitRate());
  // Colour at half resolution, as video is coded. From RGB images the encoder would choose 4:4:4:
  // for Motion JPEG twice the samples to code (at 1080p a third of the run's processor time, and
  // twice the file), for H.264 a profile few players play. H.264's 4:2:0 needs an even frame
  // size, so an odd one keeps 4:4:4 rather than fail.
  if (codec == QLatin1String("mjpeg"))
    arguments << "-pix_fmt" << "yuvj420p";
  else if (h264 && width % 2 == 0 && height % 2 == 0)
    arguments << "-pix_fmt" << "yuv420p";
  arguments << "-f" << parameters.getVideoFormat(false)
            << QStringLiteral("file:") + QFileInfo(outputFile).absoluteFilePath();
  return arguments;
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
  QStringList arguments;
  try {
    // The encoder writes beside the movie file, which the new movie replaces only once it is
    // whole: a failed or abandoned run leaves an old movie as it was and no part of the new one.
    mReplacement = std::make_unique<core::utils::FileReplacement>(
        QFile::encodeName(QFileInfo(mMovieFile).absoluteFilePath()).toStdString());
    arguments = buildArguments(mParameters, mImageDirectory, pattern, track.getWidth(),
                               track.getHeight(),
                               QFile::decodeName(QByteArray::fromStdString(
                                   mReplacement->temporaryPath())));
  } catch (...) {
    mReplacement.reset();
    removeImageDirectory();
    throw;
  }
  report(MovieWriterProgress(0, mFrameCount, MovieWriterProgress::kWriting));
  ProcessManager::start(encoderProgram(), arguments);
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
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty()) mLastOutput = trimmed;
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

void MovieWriter::handleStdErrText(const QString& text) {
  const int frames = parseProgress(text);
  report(MovieWriterProgress(frames, mFrameCount, MovieWriterProgress::kWriting));
}

void MovieWriter::handleSuccess() {
  removeImageDirectory();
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

void MovieWriter::handleFailure(int /*exitCode*/) {
  removeImageDirectory();
  parseProgress(getStdOutText());
  // The encoder's last line says why (ffmpeg ends with "Conversion failed!").
  const qsizetype lineBreak = mLastOutput.lastIndexOf(QLatin1Char('\n'), -2);
  QString message = lineBreak < 0 ? mLastOutput : mLastOutput.mid(lineBreak + 1);
  if (!message.isEmpty() && !mErrorText.isEmpty()) message += QLatin1Char('\n');
  message += mErrorText;
  fail(message);
}

void MovieWriter::fail(const QString& message) {
  mReplacement.reset();
  MovieWriterProgress record(mFrameCount, mFrameCount, MovieWriterProgress::kFailed);
  record.setMessage(message);
  report(record);
  emit movieWriteFailed(mMovieFile, message);
}

}  // namespace marquelle::app::models
