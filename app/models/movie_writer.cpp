#include "app/models/movie_writer.h"

#include <filesystem>
#include <system_error>
#include <vector>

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

struct Catalogue {
  QStringList encoderNames;
  QStringList displayTexts;
};

const Catalogue& formats() {
  static const Catalogue catalogue{
      {"avi", "mp4", "flv"}, {QObject::tr("AVI"), QObject::tr("MP4"), QObject::tr("FLV video")}};
  return catalogue;
}

const Catalogue& codecs() {
  static const Catalogue catalogue{
      {"mjpeg", "msmpeg4v2", "flv"},
      {QObject::tr("Motion JPEG"), QObject::tr("MPEG-4 part 2, V2"), QObject::tr("FLV video")}};
  return catalogue;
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

MovieWriter::~MovieWriter() { removeImageDirectory(); }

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

QString MovieWriter::encoderProgram() {
  const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  return found.isEmpty() ? QStringLiteral("ffmpeg") : found;
}

QStringList MovieWriter::buildArguments(const MovieWriterParameters& parameters,
                                        const std::string& imageDirectory,
                                        const std::string& pattern, int width, int height) {
  const std::string directory = std::filesystem::absolute(imageDirectory).string();
  const QString input =
      QString::fromStdString(literalForPattern(directory) + "/" + escapedPattern(pattern));
  // "file:" keeps any name a plain file (one starting with "-" or naming a protocol).
  QStringList arguments{"-nostdin", "-y", "-f", "image2", "-framerate",
                        QString::number(parameters.getFrameRate(), 'g', 6), "-start_number", "1",
                        "-i", QStringLiteral("file:") + input, "-s",
                        QStringLiteral("%1x%2").arg(width).arg(height), "-c:v",
                        parameters.getVideoCodec(false)};
  if (parameters.getSameQuality())
    arguments << "-q:v" << "2";
  else
    arguments << "-b:v" << QStringLiteral("%1k").arg(parameters.getBitRate());
  arguments << "-f" << parameters.getVideoFormat(false)
            << QStringLiteral("file:") + QFileInfo(parameters.getMovieFile()).absoluteFilePath();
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
    arguments = buildArguments(mParameters, mImageDirectory, pattern, track.getWidth(),
                               track.getHeight());
  } catch (...) {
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
  MovieWriterProgress record(mFrameCount, mFrameCount, MovieWriterProgress::kFailed);
  record.setMessage(message);
  report(record);
  emit movieWriteFailed(mMovieFile, message);
}

}  // namespace marquelle::app::models
