/*
 * Fills the records an export runs with and keeps the movie choices between runs. The image half
 * checks an extension against a list derived from the movie layer. The movie half reads the
 * remembered choices from QSettings in its constructor, and each setter defined here updates the
 * member and then writes the same key, so a record built later starts from the new value. A key
 * that is not stored falls back to the catalogue's first entry or to a constant.
 */
#include "app/models/writers/writer_parameters.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QObject>
#include <QSettings>

#include "app/models/writers/movie_writer.h"
#include "core/exception/exception.h"
#include "core/movie/file_type.h"

namespace marquelle::app::models {
namespace {

constexpr double kDefaultFrameRate = 25.0;

struct SettingsKeys {
  QString videoFormat = QObject::tr("MovieWriterParams/VideoFormat");
  QString videoCodec = QObject::tr("MovieWriterParams/VideoCodec");
  QString frameRate = QObject::tr("MovieWriterParams/FrameRate");
  QString sameQuality = QObject::tr("MovieWriterParams/SameQuality");
  QString bitRate = QObject::tr("MovieWriterParams/BitRate");
};

const SettingsKeys& keys() {
  static const SettingsKeys settingsKeys;
  return settingsKeys;
}

// The QSettings made for each call uses the organisation and application names set on
// QCoreApplication at that moment, so those have to be set before the first record is built.
void store(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }

}  // namespace

QStringList ImageWriterParameters::getImageTypes() {
  std::vector<std::string> extensions = core::movie::getSupportedImageExtensions();
  std::sort(extensions.begin(), extensions.end());
  // std::unique drops only adjacent equals, so the sort has to come first: png, tif, png becomes
  // png, tif.
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  QStringList types;
  for (const std::string& extension : extensions)
    types.append(QStringLiteral(".%1").arg(QString::fromStdString(extension)));
  return types;
}

void ImageWriterParameters::setExtension(const QString& extension) {
  if (!getImageTypes().contains(extension, Qt::CaseSensitive))
    throw core::exception::Exception("unknown image writer type");
  // The match above is case-sensitive, so this changes the text only if the movie layer lists an
  // extension with capitals.
  mExtension = extension.toLower();
}

MovieWriterParameters::MovieWriterParameters() {
  int defaultIndex = 0;
  const QSettings settings;
  // The fallback is evaluated even when a value is stored, so neither catalogue may be empty.
  mVideoFormat =
      settings
          .value(keys().videoFormat, MovieWriter::getVideoFormats(true, defaultIndex).at(0))
          .toString();
  mVideoCodec =
      settings.value(keys().videoCodec, MovieWriter::getVideoCodecs(true, defaultIndex).at(0))
          .toString();
  // Text that is no number converts to 0.0. The negated comparison below also catches NaN, which a
  // test for 0 or less would let through.
  mFrameRate = settings.value(keys().frameRate, kDefaultFrameRate).toDouble();
  // Only a positive rate makes a movie; a hand-edited or damaged value must not reach the encoder.
  if (!(mFrameRate > 0.0)) mFrameRate = kDefaultFrameRate;
  mSameQuality = settings.value(keys().sameQuality, true).toBool();
  // Read as a double and truncated, so a stored 900.9 becomes 900.
  mBitRate = static_cast<int>(settings.value(keys().bitRate, 1800.0).toDouble());
}

QString MovieWriterParameters::getVideoFormat(bool displayText) const {
  return displayText ? mVideoFormat : MovieWriter::getVideoFormatEncoderName(mVideoFormat);
}

QString MovieWriterParameters::getVideoCodec(bool displayText) const {
  return displayText ? mVideoCodec : MovieWriter::getVideoCodecEncoderName(mVideoCodec);
}

void MovieWriterParameters::setVideoFormat(const QString& format) {
  mVideoFormat = format;
  store(keys().videoFormat, format);
}

void MovieWriterParameters::setVideoCodec(const QString& codec) {
  mVideoCodec = codec;
  store(keys().videoCodec, codec);
}

void MovieWriterParameters::setFrameRate(double rate) {
  mFrameRate = rate;
  store(keys().frameRate, rate);
}

void MovieWriterParameters::setSameQuality(bool same) {
  mSameQuality = same;
  store(keys().sameQuality, same);
}

void MovieWriterParameters::setBitRate(int bitRate) {
  mBitRate = bitRate;
  store(keys().bitRate, bitRate);
}

}  // namespace marquelle::app::models
