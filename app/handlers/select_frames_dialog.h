#pragma once

// The "Select Frames" dialog behind Select Frames...: an interval n, and the subset of the clip's
// frames made of one frame in every n from the first, kept up to date with the spin box and
// handed to the command by selectFrames only when the user accepts. The dialog selects nothing
// itself and keeps no settings. GUI thread only.

#include <memory>

#include <QDialog>
#include <QItemSelection>

namespace Ui {
class SelectFramesDialog;
}

namespace marquelle::app::models::commands {
class SelectSubsetCmd;
}

namespace marquelle::app::handlers {

class SelectFramesDialog : public QDialog {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "failed to get movie node from SelectSubsetCmd" when the
  // command's subject is no movie node; the subset for the initial interval 2 is computed here.
  explicit SelectFramesDialog(models::commands::SelectSubsetCmd* command);
  ~SelectFramesDialog() override;

  // Rows 0, n, 2n, ... of the node's clip model; throws "invalid select frames interval value"
  // for n below 2 and "failed to get video clip model" for a node without one.
  void computeSelection(int interval);
  const QItemSelection& getSelection() const { return mSelection; }

 public slots:
  void handleSpinboxValueChanged(int value);

 private:
  std::unique_ptr<Ui::SelectFramesDialog> mUi;
  models::commands::SelectSubsetCmd* mCommand;
  QItemSelection mSelection;
};

// Runs the dialog modally on the command; on acceptance hands it the subset (setFrames) and
// returns true. On Cancel the command is left as it was.
bool selectFrames(models::commands::SelectSubsetCmd* command);

}  // namespace marquelle::app::handlers
