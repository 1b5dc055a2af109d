/*
 * Lets the user choose where a conditioned clip's images go and, on request, removes files already
 * there. setConditionedClipProperties drives it: it shows the dialog, takes the edited location,
 * hands it to the command and then has the files deleted. handleOkay just asks for consent and
 * closes the dialog; deletion waits for deleteConfirmedFiles, which reads the same widgets again
 * after the dialog has closed. The dialog object must therefore live until that call is done.
 */
#include "app/handlers/conditioned_clip_properties_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "app/handlers/clip_files.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/project.h"
#include "core/exception/exception.h"
#include "core/movie/file_type.h"
#include "core/movie/movie.h"
#include "ui_conditioned_clip_properties_dialog.h"

namespace marquelle::app::handlers {

namespace {

const char* const kDirectorySetting = "ConditionedClipPropertiesDialog/ConditionedClipsDirectory";

}  // namespace

ConditionedClipPropertiesDialog::ConditionedClipPropertiesDialog(
    const models::OutputClipProperties& properties, const QString& conditionerName,
    const QString& projectDirectory, const QString& sourceDirectory)
    : QDialog(nullptr), mUi(new Ui::ConditionedClipDialog), mProperties(properties),
      mProjectDirectory(projectDirectory), mSourceDirectory(sourceDirectory) {
  mUi->setupUi(this);
  setWindowTitle(windowTitle().arg(conditionerName));
  mUi->conditionedClipFileLocationLabel1->setText(
      mUi->conditionedClipFileLocationLabel1->text().arg(conditionerName));
  mUi->conditionedClipFileLocationLabel2->setText(
      mUi->conditionedClipFileLocationLabel2->text().arg(conditionerName));
  // The form's Apply button serves as OK. A QDialogButtonBox does not emit accepted() for Apply,
  // so it is handleOkay that decides whether this button closes the dialog.
  QPushButton* ok = mUi->buttonBox->button(QDialogButtonBox::Apply);
  core::exception::throwUnless(ok != nullptr,
                               "no okay button found in conditioned clip properties dialog");
  ok->setText(tr("OK"));
  connect(mUi->fileBrowseButton, &QPushButton::clicked, this,
          &ConditionedClipPropertiesDialog::selectConditionedClipDirectory);
  connect(ok, &QPushButton::clicked, this, &ConditionedClipPropertiesDialog::handleOkay);
  loadProperties(mProperties);
}

ConditionedClipPropertiesDialog::~ConditionedClipPropertiesDialog() = default;

void ConditionedClipPropertiesDialog::loadProperties(const models::OutputClipProperties& properties) {
  mUi->fileLineEdit->setText(fromFileText(properties.mFilename.string()));
  mUi->filePrefixLineEdit->setText(fromFileText(properties.getPrefix()));
  fillImageTypes(mUi->fileTypeComboBox, properties.getExtension());
}

void ConditionedClipPropertiesDialog::selectConditionedClipDirectory() {
  QSettings settings;
  const QString chosen = chooseClipDirectory(
      this, tr("Choose or create the conditioned clip directory"), mUi->fileLineEdit->text(),
      mProjectDirectory, settings.value(kDirectorySetting).toString());
  if (chosen.isEmpty()) return;
  mUi->fileLineEdit->setText(chosen);
  // The parent is kept, so a later chooser can start beside this clip's directory when nothing is
  // entered and there is no project directory.
  settings.setValue(kDirectorySetting, QFileInfo(chosen).absolutePath());
}

std::vector<std::string> ConditionedClipPropertiesDialog::findImagesToDelete(bool matchImages,
                                                                             bool allFiles) const {
  return findClipFilesToDelete(mUi->fileLineEdit->text(), mUi->filePrefixLineEdit->text(),
                               mUi->fileTypeComboBox->currentText(), matchImages, allFiles);
}

// Closes at once when no box is ticked or no file is found, since there is nothing to confirm.
// Otherwise the source directory is refused and any other needs a Yes; after a refusal or a No the
// dialog stays open with its entries.
void ConditionedClipPropertiesDialog::handleOkay() {
  const bool images = mUi->deleteImagesCheckBox->isChecked();
  const bool all = mUi->deleteAllImagesCheckBox->isChecked();
  if (!images && !all) {
    accept();
    return;
  }
  const std::vector<std::string> names = findImagesToDelete(images, all);
  if (names.empty()) {
    accept();
    return;
  }
  if (isSameDirectory(mUi->fileLineEdit->text(), mSourceDirectory)) {
    QMessageBox box;
    box.setWindowTitle(tr("Delete Conditioned Clip Images"));
    box.setText(tr("The images directory holds the clip's own source images, which are not "
                   "deleted."));
    box.setInformativeText(tr("Please choose a different directory or leave the files."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return;
  }
  QMessageBox box;
  box.setWindowTitle(tr("Delete Conditioned Clip Images"));
  box.setText(tr("Performing this action will delete %1 existing image files.").arg(names.size()));
  box.setInformativeText(tr("Do you want to continue?"));
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // No is the default, so a stray Enter key does not agree to the deletion.
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() == QMessageBox::Yes) accept();
}

// Writes just the directory, prefix and type and leaves the rest of the record alone, so the
// caller passes a copy of the current one. mProperties then follows the result.
void ConditionedClipPropertiesDialog::applyProperties(models::OutputClipProperties& properties) {
  properties.mFilename = toFileText(mUi->fileLineEdit->text());
  properties.setPrefix(toFileText(mUi->filePrefixLineEdit->text()));
  properties.setExtension(toFileText(mUi->fileTypeComboBox->currentText()));
  mProperties = properties;
}

void ConditionedClipPropertiesDialog::deleteConfirmedFiles() {
  const bool images = mUi->deleteImagesCheckBox->isChecked();
  const bool all = mUi->deleteAllImagesCheckBox->isChecked();
  // The source directory is tested again because handleOkay closes without that test when it finds
  // no files to delete.
  if ((images || all) && !isSameDirectory(mUi->fileLineEdit->text(), mSourceDirectory)) {
    removeClipFiles(this, mUi->fileLineEdit->text(), findImagesToDelete(images, all));
  }
}

bool setConditionedClipProperties(models::commands::SetConditionedClipPropertiesCmd* command) {
  auto* node =
      command ? dynamic_cast<models::ConditionedClipNode*>(command->subject()) : nullptr;
  core::exception::throwUnless(node != nullptr,
                               "failed to get conditioned clip node from set properties command");
  // With no source model or no movie this stays empty; isSameDirectory then gives false, so no
  // directory is treated as the source.
  QString sourceDirectory;
  if (models::VideoClipModel* source = node->getSourceVideoClipModel()) {
    if (const core::movie::Movie* movie = source->getMovie()) {
      sourceDirectory = fromFileText(movie->getDirectory());
    }
  }
  // This copy stays untouched for the comparison below, while the dialog's entries go into the
  // other one.
  const models::OutputClipProperties current = command->getProperties();
  models::OutputClipProperties edited = current;
  ConditionedClipPropertiesDialog dialog(edited, node->getFrameConditionerName(),
                                         projectDirectoryOf(node), sourceDirectory);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.applyProperties(edited);
  // The spec carries both prefix and type, so these two fields cover the whole location. When
  // neither differs, the function returns before the command is changed or a file is deleted.
  if (edited.mFilename.string() == current.mFilename.string() &&
      edited.mImageFileSpec == current.mImageFileSpec) {
    return false;
  }
  // The edited record goes in first, so that canExecute is asked with the new location in place.
  command->setProperties(edited);
  // The deletion belongs to the change: the command runs right after this returns, so the files
  // go only with a command the controller will take (one it refuses says so and deletes nothing).
  if (command->canExecute()) dialog.deleteConfirmedFiles();
  return true;
}

}  // namespace marquelle::app::handlers
