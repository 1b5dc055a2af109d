/*
 * Asks where and under what names a clip's frames are to be written as images, and puts the
 * answers into a write command. writeImages drives the dialog: loadParameters fills it from
 * QSettings, the movie and the command, the user accepts through handleOkay, and then
 * storeParameters and saveSettings carry the widgets' values out. checkTarget stands between the
 * button and acceptance; it may create the directory, refuses to overwrite the clip's own images
 * and asks before overwriting others. It also sets mNextNumber, which storeParameters uses when
 * appending.
 */
#include "app/handlers/write_images_dialog.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "app/handlers/clip_files.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/writers/writer_parameters.h"
#include "app/ui/file_filters.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"
#include "ui_write_images_dialog.h"

namespace marquelle::app::handlers {

namespace {

// Window geometries and the last type, prefix and numbering choice are kept in the application's
// settings under these keys; changing a key loses what users have stored under it.
const char* const kDialogGeometry = "WriteImages/DialogGeometry";
const char* const kSaveDialogGeometry = "WriteImages/SaveDialogGeometry";
const char* const kType = "WriteImages/Type";
const char* const kPrefix = "WriteImages/Prefix";
const char* const kUseInputFrameNumbers = "WriteImages/UseInputFrameNumbers";

models::BaseMovieNode* movieNode(models::commands::WriteImagesCommand* command) {
  return command ? dynamic_cast<models::BaseMovieNode*>(command->subject()) : nullptr;
}

}  // namespace

// A movie with a file spec gets its file name plus "-frames". Otherwise the node's name supplies
// the stem: "/clips/holiday.mov" becomes "holiday" and then "holiday-frames" in the movie's
// directory.
QString defaultImagesDirectory(const core::movie::Movie& movie, const QString& nodeName) {
  if (!movie.getFileSpec().empty()) return fromFileText(movie.getFileName() + "-frames");
  // Dropping the directory part matters for the join below, since appending an absolute path would
  // replace the movie's directory.
  std::filesystem::path name = std::filesystem::path(toFileText(nodeName)).filename();
  const std::string stem = name.has_extension() ? name.stem().string() : name.string();
  return fromFileText((std::filesystem::path(movie.getDirectory()) / (stem + "-frames")).string());
}

WriteImagesDialog::WriteImagesDialog(models::commands::WriteImagesCommand* command, int frameCount)
    : QDialog(nullptr), mUi(new Ui::WriteImagesDialog), mFrameCount(frameCount),
      mCommand(command) {
  mUi->setupUi(this);
  core::exception::throwUnless(
      connect(mUi->fileBrowseButton, &QPushButton::clicked, this,
              &WriteImagesDialog::handleFileBrowse) &&
          connect(mUi->appendToExistingCheckBox, &QCheckBox::stateChanged, this,
                  &WriteImagesDialog::handleAppendNumbers),
      "failed to connect make images dialog signals");
  // An Apply button doesn't make the button box emit accepted, so acceptance is left to
  // handleOkay, which can keep the dialog open.
  QPushButton* ok = mUi->buttonBox->button(QDialogButtonBox::Apply);
  core::exception::throwUnless(ok != nullptr, "no okay button found in make images dialog");
  ok->setText(tr("Make Images"));
  core::exception::throwUnless(
      bool(connect(ok, &QPushButton::clicked, this, &WriteImagesDialog::handleOkay)),
      "failed to connect make images ok file dialog signals");
}

WriteImagesDialog::~WriteImagesDialog() = default;

// Null when the command, node, clip or movie is absent; the callers then have no source to compare
// with or to name the directory after.
const core::movie::Movie* WriteImagesDialog::sourceMovie() const {
  models::BaseMovieNode* node = movieNode(mCommand);
  models::VideoClipModel* clip = node ? node->getVideoClip() : nullptr;
  return clip ? clip->getMovie() : nullptr;
}

void WriteImagesDialog::loadParameters(const models::ImageWriterParameters& parameters) {
  const QStringList types = models::ImageWriterParameters::getImageTypes();
  mUi->fileTypeComboBox->addItems(types);
  QSettings settings;
  const QString type = settings.value(kType, ".jpg").toString();
  // The list is filled before this, and a remembered type that it no longer offers is ignored.
  if (!type.isEmpty() && types.contains(type)) mUi->fileTypeComboBox->setCurrentText(type);
  mUi->filePrefixLineEdit->setText(settings.value(kPrefix, "frame-").toString());
  // The directory is derived from the movie on each run and isn't remembered in the settings.
  if (const core::movie::Movie* movie = sourceMovie()) {
    mDirectory = defaultImagesDirectory(*movie, movieNode(mCommand)->name());
  }
  mUi->fileLineEdit->setText(mDirectory);
  mUi->useInputFrameNumbersCheckBox->setChecked(
      settings.value(kUseInputFrameNumbers, false).toBool());
  mUi->importCheckBox->setChecked(parameters.getImportAfterWrite());
}

void WriteImagesDialog::storeParameters(models::ImageWriterParameters& parameters) const {
  parameters.setDirectory(mUi->fileLineEdit->text());
  parameters.setPrefix(mUi->filePrefixLineEdit->text());
  parameters.setExtension(mUi->fileTypeComboBox->currentText());
  // handleAppendNumbers disables this box while appending is ticked, so one of two numberings
  // applies: the box's choice with first number 1, or mNextNumber below.
  if (mUi->useInputFrameNumbersCheckBox->isEnabled()) {
    parameters.setUseFrameNumbers(mUi->useInputFrameNumbersCheckBox->isChecked());
    parameters.setFirstNumber(1);
  }
  if (mUi->appendToExistingCheckBox->isChecked()) parameters.setFirstNumber(mNextNumber);
  parameters.setImportAfterWrite(mUi->importCheckBox->isChecked());
}

void WriteImagesDialog::saveSettings() const {
  QSettings settings;
  settings.setValue(kDialogGeometry, saveGeometry());
  settings.setValue(kType, mUi->fileTypeComboBox->currentText());
  settings.setValue(kPrefix, mUi->filePrefixLineEdit->text());
  settings.setValue(kUseInputFrameNumbers, mUi->useInputFrameNumbersCheckBox->isChecked());
}

void WriteImagesDialog::handleAppendNumbers(int state) {
  mUi->useInputFrameNumbersCheckBox->setEnabled(state != Qt::Checked);
}

void WriteImagesDialog::handleFileBrowse() {
  QFileDialog chooser(this, tr("Save images to"));
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setNameFilter(ui::imageDirectoriesFilter());
  chooser.setViewMode(QFileDialog::Detail);
  chooser.setOption(QFileDialog::HideNameFilterDetails, false);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontConfirmOverwrite);
  QSettings settings;
  chooser.restoreGeometry(settings.value(kSaveDialogGeometry).toByteArray());
  chooser.setDirectory(mDirectory);
  chooser.selectFile(mDirectory);
  // Cancelling keeps both the old directory and the stored chooser geometry.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  settings.setValue(kSaveDialogGeometry, chooser.saveGeometry());
  mDirectory = chooser.selectedFiles().first();
  mUi->fileLineEdit->setText(mDirectory);
}

// Returns true when the dialog may be accepted. The tests run from the directory, through the
// clip's own images, to other existing files, and a refusal leaves the dialog open so that the
// user can change the fields.
bool WriteImagesDialog::checkTarget() {
  // The user may have typed a path instead of browsing, so the field is read afresh.
  mDirectory = mUi->fileLineEdit->text();
  const std::filesystem::path path(toFileText(mDirectory));
  if (!std::filesystem::exists(path)) {
    if (QMessageBox::question(
            this, tr("Create Directory"),
            tr("The directory \"%1\" does not exist. Do you want to create it?").arg(mDirectory),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
      return false;
    }
    std::error_code error;
    // The error_code form doesn't throw, so the reason is at hand for the message below.
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path)) {
      // The writer would only fail the same way later, after the dialog had gone.
      QMessageBox::information(
          this, tr("Create Directory"),
          tr("The directory \"%1\" could not be created. Check whether you have the necessary "
             "permissions.")
                  .arg(mDirectory) +
              (error ? "\n\n" + QString::fromStdString(error.message()) : QString()),
          QMessageBox::Ok);
      return false;
    }
  }
  if (!std::filesystem::is_directory(path)) return true;

  // With prefix "frame-" and type ".jpg" the name passed on is "frame-%d.jpg"; the resulting
  // pattern serves both the search for existing files and the comparison with the source.
  const std::string pattern = core::utils::formatSequenceName(
      toFileText(mUi->filePrefixLineEdit->text() + "%d" + mUi->fileTypeComboBox->currentText()),
      mFrameCount);
  const std::vector<std::string> existing =
      mFrameCount < 1 ? std::vector<std::string>{}
                      : core::utils::findFiles(path.string(), pattern, 1, mFrameCount);

  // Writing into the sequence being read would overwrite or mix with the clip's own images.
  const core::movie::Movie* movie = sourceMovie();
  if (movie) {
    std::error_code error;
    // equivalent compares the directories themselves, so a link or another spelling of the same
    // path counts as the same. If it fails, the error code makes this false instead of throwing.
    const bool sameDirectory =
        std::filesystem::equivalent(std::filesystem::path(movie->getDirectory()), path, error) &&
        !error;
    bool sameImages = false;
    if (sameDirectory && !movie->getFileSpec().empty()) {
      sameImages = core::utils::sameSequencePattern(movie->getFileSpec(), pattern);
    } else if (sameDirectory) {
      // A movie without a file spec is compared file by file. Bare names are enough, because both
      // directories are known to be the same.
      const std::vector<std::string> named =
          core::utils::findFiles(path.string(), core::utils::formatSequenceName(pattern, 0), 1, -1);
      const std::set<std::string> targets(named.begin(), named.end());
      for (const std::string& file : movie->getFileNames()) {
        sameImages = sameImages || targets.count(std::filesystem::path(file).filename().string());
      }
    }
    // This comes before the append case, so adding to the clip's own sequence is refused as well
    // as overwriting it.
    if (sameImages) {
      QMessageBox box;
      box.setWindowTitle(tr("Make Images"));
      box.setText(tr("The images would overwrite the clip's own source images."));
      box.setInformativeText(tr("Please choose a different directory, prefix or type."));
      box.setStandardButtons(QMessageBox::Ok);
      box.exec();
      return false;
    }
  }

  if (existing.empty()) return true;
  if (mUi->appendToExistingCheckBox->isChecked()) {
    int last = 0;
    // If the last file listed yields number 12, writing starts at 13; if no number can be read
    // from it, 5 files make it start at 6.
    mNextNumber = core::utils::parseFrameNumber(existing.back(), last) ? last + 1
                                                                       : int(existing.size()) + 1;
    return true;
  }
  QMessageBox box;
  box.setWindowTitle(tr("Make Images"));
  box.setText(tr("Performing this request will overwrite %1 existing files.").arg(existing.size()));
  box.setInformativeText(tr("Do you want to continue?"));
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // With No as the default, a stray Enter leaves the existing files alone.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void WriteImagesDialog::handleOkay() {
  try {
    if (checkTarget()) accept();
  } catch (const std::exception&) {
    // A file-system error while testing or listing: the dialog stays open for another try.
  }
}

bool writeImages(models::commands::WriteImagesCommand* command) {
  models::BaseMovieNode* node = movieNode(command);
  // Checked before the dialog is built, because its frame count comes from this node's movie.
  core::exception::throwUnless(node != nullptr,
                               "failed to get output clip node from write images command");
  models::VideoClipModel* clip = node->getVideoClip();
  core::movie::Movie* movie = clip ? clip->getMovie() : nullptr;
  core::exception::throwUnless(movie != nullptr,
                               "failed to get output clip node from write images command");
  WriteImagesDialog dialog(command, movie->getVideoTrack().getFrameCount());
  dialog.restoreGeometry(QSettings().value(kDialogGeometry).toByteArray());
  dialog.loadParameters(command->getParameters());
  if (dialog.exec() != QDialog::Accepted) return false;
  // Reached on acceptance alone, so Cancel changes neither the command's parameters nor the stored
  // type, prefix and numbering choice.
  dialog.storeParameters(command->getParameters());
  dialog.saveSettings();
  return true;
}

}  // namespace marquelle::app::handlers
