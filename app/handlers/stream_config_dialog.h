#pragma once

// StreamConfigDialog: the modal "Stream Properties" dialog, which chooses how a stream's regions
// are interpolated between its control frames: 1 "Linear", 2 "Cubic Splines", 0 neither chosen.
// configureStream runs it for a Configure Stream command; the dialog never changes the stream.
// GUI thread only.

#include <QDialog>
#include <memory>

namespace Ui {
class StreamConfigDialog;
}

namespace marquelle::app::models::commands {
class ConfigureStreamCmd;
}

namespace marquelle::app::handlers {

class StreamConfigDialog : public QDialog {
  Q_OBJECT

 public:
  // Checks the button of method 1 or 2; any other method leaves both unchecked.
  StreamConfigDialog(int interpolationMethod, QWidget* parent);
  ~StreamConfigDialog() override;

  // 1 for "Linear", 2 for "Cubic Splines", 0 for neither; kept as the dialog's method.
  int getInterpolationMethod();

 private:
  std::unique_ptr<Ui::StreamConfigDialog> mForm;
  int mInterpolationMethod;
};

// Runs the dialog modally on the stream's present method; on OK stores the chosen method in the
// command and returns true. Cancel leaves the command as it was.
bool configureStream(models::commands::ConfigureStreamCmd& command, QWidget* parent);

}  // namespace marquelle::app::handlers
