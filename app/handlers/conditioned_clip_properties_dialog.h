#pragma once

// The "<conditioner> Clip Properties" dialog of a conditioned (exposure- or gamma-balanced) clip:
// its images directory, file prefix and image type, and whether existing images or files there
// are deleted first. Nothing is deleted before the user has confirmed and the dialog closed, and
// never in the directory the clip's source images are read from. GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "app/models/output/output_clip_properties.h"

namespace Ui {
class ConditionedClipDialog;
}

namespace marquelle::app::models::commands {
class SetConditionedClipPropertiesCmd;
}

namespace marquelle::app::handlers {

class ConditionedClipPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // The source directory is where the clip's own images are read from (empty for none). Throws
  // core::exception::Exception "no okay button found in conditioned clip properties dialog".
  ConditionedClipPropertiesDialog(const models::OutputClipProperties& properties,
                                  const QString& conditionerName, const QString& projectDirectory,
                                  const QString& sourceDirectory = QString());
  ~ConditionedClipPropertiesDialog() override;

  void loadProperties(const models::OutputClipProperties& properties);
  std::vector<std::string> findImagesToDelete(bool matchImages, bool allFiles) const;
  // The widgets into the record.
  void applyProperties(models::OutputClipProperties& properties);
  // Deletes the files the accepted dialog's boxes name, never in the source directory; only as
  // part of a change that runs.
  void deleteConfirmedFiles();

 public slots:
  void selectConditionedClipDirectory();
  void handleOkay();

 private:
  std::unique_ptr<Ui::ConditionedClipDialog> mUi;
  models::OutputClipProperties mProperties;
  QString mProjectDirectory;
  QString mSourceDirectory;
};

// True when the user accepted a record that differs from the node's, which the command then
// holds; the confirmed deletion has happened then, when the command can run. An unchanged record
// deletes nothing, whatever the boxes say. Throws core::exception::Exception when the command has
// no conditioned clip node.
bool setConditionedClipProperties(models::commands::SetConditionedClipPropertiesCmd* command);

}  // namespace marquelle::app::handlers
