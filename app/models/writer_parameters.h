#pragma once

// What a movie node reads of an export's parameters once the export has succeeded: where the
// result went and whether to import it. ImageWriterParameters name the directory of the numbered
// image files, MovieWriterParameters the movie file; the dialogs fill the rest of each record,
// which the writers read. Plain copyable values.

#include <QString>

namespace marquelle::app::models {

class ImageWriterParameters {
 public:
  const QString& getDirectory() const { return mDirectory; }
  void setDirectory(const QString& directory) { mDirectory = directory; }
  // Import the written images (the directory) into the import tree after the write.
  bool getImportAfterWrite() const { return mImportAfterWrite; }
  void setImportAfterWrite(bool import) { mImportAfterWrite = import; }

 private:
  QString mDirectory;
  bool mImportAfterWrite = false;
};

class MovieWriterParameters {
 public:
  const QString& getMovieFile() const { return mMovieFile; }
  void setMovieFile(const QString& file) { mMovieFile = file; }
  // Import the written movie file into the import tree after the write.
  bool getImportAfterWrite() const { return mImportAfterWrite; }
  void setImportAfterWrite(bool import) { mImportAfterWrite = import; }

 private:
  QString mMovieFile;
  bool mImportAfterWrite = false;
};

}  // namespace marquelle::app::models
