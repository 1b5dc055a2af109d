/*
 * Asks the user how a movie is to be written and carries the answers back into the command.
 * writeMovie builds the dialog, fills it from the command's parameters, runs it modally and copies
 * the fields back after acceptance, so a cancelled dialog stores nothing. While it is open, a
 * change of format refills the codec list and swaps the extension in the file field, with mSuffix
 * telling which extension to replace. handleOkay reads that field into mMovieFile, checks it and
 * closes the dialog.
 */
#include "app/handlers/write_movie_dialog.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "app/handlers/clip_files.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/writers/movie_writer.h"
#include "app/models/writers/writer_parameters.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "ui_write_movie_dialog.h"

namespace marquelle::app::handlers {

namespace {

const char* const kMovieDialogGeometry = "MakeMovie/MakeMovieDialogGeometry";
const char* const kMovieSaveDialogGeometry = "MakeMovie/MovieSaveDialogGeometry";

std::filesystem::path toPath(const QString& text) { return std::filesystem::path(toFileText(text)); }

// Null for a null command, a missing subject and a subject that is no movie node, so callers test
// one result.
models::BaseMovieNode* movieNode(models::commands::WriteMovieCommand* command) {
  return command ? dynamic_cast<models::BaseMovieNode*>(command->subject()) : nullptr;
}

}  // namespace

QString defaultMovieFile(const core::movie::Movie& movie, const QString& name,
                         const QString& suffix) {
  std::filesystem::path file;
  if (!movie.getFileSpec().empty()) {
    // For a sequence getFileName serves as the directory itself: /shots/a with name clip and
    // suffix mov gives /shots/a/clip.mov.
    file = std::filesystem::path(movie.getFileName()) / toPath(name + "." + suffix);
  } else {
    // filename() drops directories from the name and stem() its last extension: shot12.mov with
    // suffix mp4 gives shot12_copy.mp4.
    const std::filesystem::path stem = toPath(name).filename().stem();
    file = std::filesystem::path(movie.getDirectory()) /
           (stem.string() + "_copy." + QFile::encodeName(suffix).toStdString());
  }
  return fromFileText(file.generic_string());
}

QString replaceMovieSuffix(const QString& file, const QString& from, const QString& to) {
  const qsizetype slash = std::max(file.lastIndexOf('/'), file.lastIndexOf('\\'));
  const QString last = file.mid(slash + 1);
  // With no old suffix, clip becomes clip.mov, while clip.avi stays. An empty text stays empty
  // too, which matters while loadParameters fills the format box before the file field.
  if (from.isEmpty()) return last.contains('.') || last.isEmpty() ? file : file + "." + to;
  if (!last.endsWith("." + from)) return file;
  // The dot stays, as just the letters after it are cut: from mov to mp4, /a.b/clip.mov becomes
  // /a.b/clip.mp4.
  return file.left(file.size() - from.size()) + to;
}

bool isSameFile(const QString& a, const QString& b) {
  const std::filesystem::path first = toPath(a);
  const std::filesystem::path second = toPath(b);
  std::error_code error;
  // equivalent needs existing files, so a target not yet written is compared by its spelling
  // below, as is a pair for which equivalent reports an error.
  if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error)) {
    const bool same = std::filesystem::equivalent(first, second, error);
    if (!error) return same;
  }
  // Relative paths are taken from the current directory and dots are folded by text alone:
  // /a/b/../c.mov and /a/c.mov both give /a/c.mov.
  const auto normal = [](const std::filesystem::path& path) {
    std::error_code absoluteError;
    std::filesystem::path absolute = std::filesystem::absolute(path, absoluteError);
    return (absoluteError ? path : absolute).lexically_normal().generic_string();
  };
  return normal(first) == normal(second);
}

// setupUi comes first because it creates the widgets connected here. The slots are connected
// before loadParameters runs, so the values it sets already pass through them.
WriteMovieDialog::WriteMovieDialog(models::commands::WriteMovieCommand* command)
    : QDialog(nullptr), mUi(new Ui::WriteMovieDialog), mCommand(command) {
  mUi->setupUi(this);
  core::exception::throwUnless(
      bool(connect(mUi->browseButton, &QPushButton::clicked, this,
                   &WriteMovieDialog::handleSaveOutputClipMovieAs)),
      "failed to connect make movie save as file dialog signals");
  QPushButton* ok = mUi->buttonBox->button(QDialogButtonBox::Ok);
  core::exception::throwUnless(ok != nullptr, "no okay button found in make movie dialog");
  ok->setText(tr("Make Movie"));
  core::exception::throwUnless(
      bool(connect(ok, &QPushButton::clicked, this, &WriteMovieDialog::handleOkay)),
      "failed to connect make movie ok file dialog signals");
  core::exception::throwUnless(
      connect(mUi->qualityCheckBox, &QCheckBox::stateChanged, this,
              &WriteMovieDialog::handleSameQualityPressed) &&
          connect(mUi->videoFormatComboBox, &QComboBox::editTextChanged, this,
                  &WriteMovieDialog::handleMovieFormatChanged),
      "failed to connect make movie check box signals");
}

// Defined here, where the generated form class is complete, as the unique_ptr needs for deleting
// it.
WriteMovieDialog::~WriteMovieDialog() = default;

// Null when the node, its clip or the clip's movie is missing. loadParameters then takes no frame
// rate or file name from a source, and handleOkay skips the comparison with it.
const core::movie::Movie* WriteMovieDialog::sourceMovie() const {
  models::BaseMovieNode* node = movieNode(mCommand);
  models::VideoClipModel* clip = node ? node->getVideoClip() : nullptr;
  return clip ? clip->getMovie() : nullptr;
}

void WriteMovieDialog::loadParameters(models::MovieWriterParameters& parameters) {
  mUi->videoFormatComboBox->addItems(models::MovieWriter::getVideoFormatNames());
  mUi->videoFormatComboBox->setEditText(
      models::MovieWriter::getVideoFormatText(parameters.getVideoFormat(true)));
  // A remembered pair that the encoder cannot write (an earlier version offered MP4 with the
  // MPEG-4 variant) opens with the format's default codec.
  offerCodecs(parameters.getVideoCodec(true));
  mUi->qualityCheckBox->setChecked(parameters.getSameQuality());
  // setChecked signals nothing when the state stays the same, so this call makes sure the bit rate
  // fields match the box.
  handleSameQualityPressed(mUi->qualityCheckBox->checkState());
  mUi->bitrateSpinBox->setValue(parameters.getBitRate());
  const core::movie::Movie* movie = sourceMovie();
  if (movie) mUi->frameRateSpinBox->setValue(movie->getVideoDescriptor().mFrameRate);
  // Set after the format box, whose changes also write mSuffix, so that it matches the extension
  // given to the file name below; a later format change looks for exactly this text.
  mSuffix = parameters.getVideoFormat(false);
  if (movie) {
    models::BaseMovieNode* node = movieNode(mCommand);
    mMovieFile = defaultMovieFile(*movie, node->name(), mSuffix);
  }
  mUi->movieFilenameLineEdit->setText(mMovieFile);
  mUi->importMovieCheckBox->setChecked(parameters.getImportAfterWrite());
}

void WriteMovieDialog::storeParameters(models::MovieWriterParameters& parameters) {
  parameters.setMovieFile(mUi->movieFilenameLineEdit->text());
  parameters.setVideoCodec(mUi->videoCodecComboBox->currentText());
  parameters.setVideoFormat(mUi->videoFormatComboBox->currentText());
  parameters.setFrameRate(mUi->frameRateSpinBox->value());
  parameters.setBitRate(mUi->bitrateSpinBox->value());
  parameters.setSameQuality(mUi->qualityCheckBox->isChecked());
  parameters.setImportAfterWrite(mUi->importMovieCheckBox->isChecked());
}

void WriteMovieDialog::handleSameQualityPressed(int state) {
  const bool bitRate = state != Qt::Checked;
  mUi->bitrateSpinBox->setEnabled(bitRate);
  mUi->bitrateLabel->setEnabled(bitRate);
}

void WriteMovieDialog::offerCodecs(const QString& wanted) {
  const QStringList offered =
      models::MovieWriter::getVideoCodecNames(mUi->videoFormatComboBox->currentText());
  const QString codec = models::MovieWriter::getVideoCodecText(wanted);
  // A catalogue codec the format cannot take gives way to the format's default; a codec of the
  // user's own, or any codec with a format of the user's own, stays as typed.
  const bool refused = !offered.isEmpty() && !offered.contains(codec) &&
                       models::MovieWriter::getVideoCodecNames().contains(codec);
  QComboBox* box = mUi->videoCodecComboBox;
  // Clearing and refilling changes the box's text, so the codec is worked out before and put back
  // last.
  box->clear();
  box->addItems(offered);
  box->setEditText(refused ? offered.front() : codec);
}

void WriteMovieDialog::handleMovieFormatChanged(const QString& text) {
  offerCodecs(mUi->videoCodecComboBox->currentText());
  const QString name = models::MovieWriter::getVideoFormatEncoderName(text);
  // A name with a space is not used as an extension. mSuffix then keeps its value, so the next
  // usable format still finds the old extension: with mov kept, clip.mov later becomes clip.mp4.
  if (name.contains(' ')) return;
  mUi->movieFilenameLineEdit->setText(
      replaceMovieSuffix(mUi->movieFilenameLineEdit->text(), mSuffix, name));
  mSuffix = name;
}

void WriteMovieDialog::handleSaveOutputClipMovieAs() {
  QFileDialog chooser(this, tr("Save movie as"));
  chooser.setFileMode(QFileDialog::AnyFile);
  chooser.setDefaultSuffix(QFileInfo(mMovieFile).suffix());
  chooser.setViewMode(QFileDialog::Detail);
  QSettings settings;
  chooser.restoreGeometry(settings.value(kMovieSaveDialogGeometry).toByteArray());
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  // handleOkay asks about overwriting, so asking here too would put the question twice.
  chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
  chooser.setDirectory(QFileInfo(mMovieFile).absolutePath());
  chooser.selectFile(mMovieFile);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  settings.setValue(kMovieSaveDialogGeometry, chooser.saveGeometry());
  mMovieFile = chooser.selectedFiles().first();
  mUi->movieFilenameLineEdit->setText(mMovieFile);
}

// The clip's own source is refused first, before the overwrite question could offer it. A refusal
// returns without accept(), which leaves the dialog open for another name.
void WriteMovieDialog::handleOkay() {
  mMovieFile = mUi->movieFilenameLineEdit->text();
  const core::movie::Movie* movie = sourceMovie();
  if (movie && isSameFile(mMovieFile, fromFileText(movie->getFileName()))) {
    QMessageBox box;
    box.setWindowTitle(tr("Make Movie File"));
    box.setText(tr("The file \"%1\" is the same as the original movie.").arg(mMovieFile));
    box.setInformativeText(tr("Please choose a different file name, location or type."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return;
  }
  std::error_code error;
  if (mMovieFile.trimmed().isEmpty() || std::filesystem::is_directory(toPath(mMovieFile), error)) {
    QMessageBox box;
    box.setWindowTitle(tr("Make Movie File"));
    box.setText(tr("\"%1\" names no movie file.").arg(mMovieFile));
    box.setInformativeText(tr("Please choose a file name, location and type."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return;
  }
  if (std::filesystem::exists(toPath(mMovieFile), error)) {
    QMessageBox box;
    box.setWindowTitle(tr("Make Movie File"));
    box.setText(tr("The file \"%1\" already exists.").arg(mMovieFile));
    box.setInformativeText(tr("Do you want to overwrite it?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Return keeps the existing file, and an answer other than Yes goes back to the dialog.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;
  }
  accept();
}

bool writeMovie(models::commands::WriteMovieCommand* command) {
  // This also catches a null command, before getParameters is called on it.
  core::exception::throwUnless(movieNode(command) != nullptr,
                               "failed to get output clip node from make output clip command");
  WriteMovieDialog dialog(command);
  QSettings settings;
  dialog.restoreGeometry(settings.value(kMovieDialogGeometry).toByteArray());
  dialog.loadParameters(command->getParameters());
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.storeParameters(command->getParameters());
  settings.setValue(kMovieDialogGeometry, dialog.saveGeometry());
  return true;
}

}  // namespace marquelle::app::handlers
