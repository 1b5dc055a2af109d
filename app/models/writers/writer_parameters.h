#pragma once

// The parameter records of a clip's two exports, filled by the "Make Images" and "Make Movie"
// dialogs, carried by the write commands and read by the writers (image_writer.h,
// movie_writer.h) and, after a successful export, by the node that decides whether to import the
// result. Plain copyable values, used on the GUI thread.
//
// ImageWriterParameters: the directory of the numbered image files, their prefix and extension
// (which selects the image format) and how they are numbered.
//
// MovieWriterParameters: the movie file and how the encoder makes it. The remembered fields
// (format, codec, frame rate, same quality, bit rate) start from the user's last choices in the
// application's QSettings under "MovieWriterParams", and each of their setters writes the new
// value back at once; constructing a record never writes the settings.

#include <QString>
#include <QStringList>

namespace marquelle::app::models {

class ImageWriterParameters {
 public:
  const QString& getDirectory() const { return mDirectory; }
  void setDirectory(const QString& directory) { mDirectory = directory; }
  const QString& getPrefix() const { return mPrefix; }
  void setPrefix(const QString& prefix) { mPrefix = prefix; }
  // With its leading ".", lower case.
  const QString& getExtension() const { return mExtension; }
  // Throws core::exception::Exception "unknown image writer type", leaving the extension as it
  // was, unless the text is exactly one of getImageTypes; stores it in lower case.
  void setExtension(const QString& extension);
  // Name the files after the clip's source frame numbers (with a first number of 1 only).
  bool getUseFrameNumbers() const { return mUseFrameNumbers; }
  void setUseFrameNumbers(bool use) { mUseFrameNumbers = use; }
  // Import the written images (the directory) into the import tree after the write.
  bool getImportAfterWrite() const { return mImportAfterWrite; }
  void setImportAfterWrite(bool import) { mImportAfterWrite = import; }
  // The number of the first file; the writer refuses one below 1.
  int getFirstNumber() const { return mFirstNumber; }
  void setFirstNumber(int first) { mFirstNumber = first; }

  // ".ext" for every image extension the movie layer writes, each once, in ascending order.
  static QStringList getImageTypes();

 private:
  QString mDirectory;
  QString mPrefix = QStringLiteral("frame-");
  QString mExtension = QStringLiteral(".tif");
  bool mUseFrameNumbers = false;
  bool mImportAfterWrite = false;
  int mFirstNumber = 1;
};

class MovieWriterParameters {
 public:
  // The remembered fields from the settings; a stored frame rate of 0 or below reads as 25.0.
  MovieWriterParameters();

  const QString& getMovieFile() const { return mMovieFile; }
  void setMovieFile(const QString& file) { mMovieFile = file; }
  // Import the written movie file into the import tree after the write.
  bool getImportAfterWrite() const { return mImportAfterWrite; }
  void setImportAfterWrite(bool import) { mImportAfterWrite = import; }

  // With displayText, the stored text; otherwise the encoder's name for it when it is one of the
  // catalogue's display texts (or a text an earlier version showed), else the stored text
  // unchanged.
  QString getVideoFormat(bool displayText) const;
  QString getVideoCodec(bool displayText) const;
  double getFrameRate() const { return mFrameRate; }
  // The encoder keeps its input's quality; otherwise getBitRate (kbit/s) is used.
  bool getSameQuality() const { return mSameQuality; }
  int getBitRate() const { return mBitRate; }

  // Each stores the value and writes it to the settings.
  void setVideoFormat(const QString& format);
  void setVideoCodec(const QString& codec);
  void setFrameRate(double rate);
  void setSameQuality(bool same);
  void setBitRate(int bitRate);

 private:
  QString mMovieFile;
  QString mVideoFormat;
  QString mVideoCodec;
  double mFrameRate = 25.0;
  bool mSameQuality = true;
  int mBitRate = 1800;
  bool mImportAfterWrite = false;
};

}  // namespace marquelle::app::models
