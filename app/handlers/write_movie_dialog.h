#pragma once

// The "Make Movie" dialog: where and how a node's clip is written as a movie file (container
// format and video codec for ffmpeg, frame rate, quality, import afterwards; the codec list holds
// only the codecs the encoder writes into the chosen format), filling a
// WriteMovieCommand's parameters only when the user accepts. It refuses the clip's own source as
// target by file identity, not by spelling, and asks before an existing file is overwritten. Paths
// go to and from 8-bit text by the file system's encoding (QFile::encodeName), so that names
// outside ASCII survive. GUI thread only.

#include <memory>
#include <string>

#include <QDialog>
#include <QString>

namespace Ui {
class WriteMovieDialog;
}

namespace marquelle::core::movie {
class Movie;
}

namespace marquelle::app::models {
class MovieWriterParameters;
namespace commands {
class WriteMovieCommand;
}
}  // namespace marquelle::app::models

namespace marquelle::app::handlers {

class WriteMovieDialog : public QDialog {
  Q_OBJECT

 public:
  // Throws core::exception::Exception when its wiring fails or the form has no OK button.
  explicit WriteMovieDialog(models::commands::WriteMovieCommand* command);
  ~WriteMovieDialog() override;

  void loadParameters(models::MovieWriterParameters& parameters);
  void storeParameters(models::MovieWriterParameters& parameters);

 public slots:
  void handleSaveOutputClipMovieAs();
  void handleOkay();
  void handleSameQualityPressed(int state);
  void handleMovieFormatChanged(const QString& text);

 private:
  const core::movie::Movie* sourceMovie() const;
  // Lists the codecs the encoder writes into the current format and shows the wanted one, or the
  // format's default in place of a listed codec the format cannot take.
  void offerCodecs(const QString& wanted);

  std::unique_ptr<Ui::WriteMovieDialog> mUi;
  models::commands::WriteMovieCommand* mCommand;
  QString mMovieFile;
  QString mSuffix;
};

// The movie file offered first: for an image sequence (a file spec) NAME.SUFFIX in the images'
// directory, for a movie file STEM_copy.SUFFIX beside it.
QString defaultMovieFile(const core::movie::Movie& movie, const QString& name,
                         const QString& suffix);

// The file name with its last extension replaced when it is ".from" (case-sensitive): directories
// and earlier dots are left alone. Without a from, a name without extension gets ".to".
QString replaceMovieSuffix(const QString& file, const QString& from, const QString& to);

// Whether the two paths name the same file: the same file system entry when both exist (links,
// "." and ".." resolved), else the same lexically normal path.
bool isSameFile(const QString& a, const QString& b);

// True when the user accepted; the command's parameters then hold the dialog's values. Throws
// core::exception::Exception when the command has no movie node.
bool writeMovie(models::commands::WriteMovieCommand* command);

}  // namespace marquelle::app::handlers
