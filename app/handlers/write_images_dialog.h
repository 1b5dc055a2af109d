#pragma once

// The "Make Images" dialog: where and how a movie clip's frames are written as numbered image
// files, filling a WriteImagesCommand's parameters only when the user accepts. Before it closes
// it makes sure the directory exists (creating it, with its parents, on request; a failure keeps
// it open with the reason), refuses the clip's own source images as target, and asks before
// existing files would be overwritten unless numbering continues after them. GUI thread only.

#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class WriteImagesDialog;
}

namespace marquelle::core::movie {
class Movie;
}

namespace marquelle::app::models {
class ImageWriterParameters;
namespace commands {
class WriteImagesCommand;
}
}  // namespace marquelle::app::models

namespace marquelle::app::handlers {

class WriteImagesDialog : public QDialog {
  Q_OBJECT

 public:
  // Throws core::exception::Exception when its wiring fails or the form has no Apply button.
  WriteImagesDialog(models::commands::WriteImagesCommand* command, int frameCount);
  ~WriteImagesDialog() override;

  void loadParameters(const models::ImageWriterParameters& parameters);
  void storeParameters(models::ImageWriterParameters& parameters) const;
  void saveSettings() const;

 public slots:
  void handleFileBrowse();
  void handleAppendNumbers(int state);
  void handleOkay();

 private:
  // Whether the dialog may close; false after a message or a refusal.
  bool checkTarget();
  const core::movie::Movie* sourceMovie() const;

  std::unique_ptr<Ui::WriteImagesDialog> mUi;
  int mFrameCount;
  models::commands::WriteImagesCommand* mCommand;
  QString mDirectory;
  int mNextNumber = 1;
};

// The images directory offered first: beside a sequence's directory ("<dir>-frames"), else in the
// movie file's directory, after the node name without its extension ("shot12.mov" gives
// "<dir>/shot12-frames").
QString defaultImagesDirectory(const core::movie::Movie& movie, const QString& nodeName);

// True when the user accepted; the command's parameters then hold the dialog's values. Throws
// core::exception::Exception when the command has no movie node.
bool writeImages(models::commands::WriteImagesCommand* command);

}  // namespace marquelle::app::handlers
