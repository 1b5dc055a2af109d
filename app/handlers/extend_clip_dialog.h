#pragma once

// ExtendClipDialog: the modal "Extend Clip Length" dialog, which asks how many frames to add to
// a camera move, as a count or as a time in seconds kept in step through the move's frame rate,
// and where: at the current frame, at the beginning or at the end. extendClipLength runs it for
// an Extend Camera Move command; the dialog never changes the move. A rate that is not a
// positive number (a hand-edited project) gives no times: the time field is then disabled and
// the count alone is asked. GUI thread only.

#include <QDialog>
#include <memory>

namespace Ui {
class ExtendClip;
}

namespace marquelle::app::models::commands {
class ExtendCameraMove;
}

namespace marquelle::app::handlers {

class ExtendClipDialog : public QDialog {
  Q_OBJECT

 public:
  ExtendClipDialog(double fps, QWidget* parent);
  ~ExtendClipDialog() override;

  int getFrameCount() const;
  bool isAtCurrentPosition() const;
  bool isAtBeginning() const;
  bool isAtEnd() const;

 public slots:
  // The time follows the count.
  void handleFrameCountEdited();
  // The count follows the time, truncated toward zero and held within 1 … 1000000.
  void handleTimeEdited();

 private:
  bool hasUsableRate() const;

  std::unique_ptr<Ui::ExtendClip> mForm;
  double mFps;
};

// Runs the dialog modally for the command's camera move and, on OK, stores the position and the
// count in the command; true when the command was filled in. "At current position" extends the
// span that ends at the control frame at or after the clip player's current frame; false when
// there is no clip, no player or no such control frame.
bool extendClipLength(models::commands::ExtendCameraMove& command, QWidget* parent);

}  // namespace marquelle::app::handlers
