/*
 * Shows an interpolation method as a pair of radio buttons and reads the choice back.
 * configureStream seeds the dialog from the command's stream and, after OK, writes the answer into
 * the command and not into the stream.
 */
#include "app/handlers/stream_config_dialog.h"

#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/stream_node.h"
#include "ui_stream_config_dialog.h"

namespace marquelle::app::handlers {

StreamConfigDialog::StreamConfigDialog(int interpolationMethod, QWidget* parent)
    : QDialog(parent), mForm(std::make_unique<Ui::StreamConfigDialog>()),
      mInterpolationMethod(interpolationMethod) {
  mForm->setupUi(this);
  if (interpolationMethod == models::StreamNode::Linear) {
    mForm->linearRadioButton->setChecked(true);
  } else if (interpolationMethod == models::StreamNode::CubicSplines) {
    mForm->splinesRadioButton->setChecked(true);
  }
}

StreamConfigDialog::~StreamConfigDialog() = default;

int StreamConfigDialog::getInterpolationMethod() {
  // The buttons decide, not the method given at construction: a dialog opened with method 5 and
  // accepted untouched returns 0.
  mInterpolationMethod = mForm->linearRadioButton->isChecked()    ? models::StreamNode::Linear
                         : mForm->splinesRadioButton->isChecked() ? models::StreamNode::CubicSplines
                                                                  : 0;
  return mInterpolationMethod;
}

bool configureStream(models::commands::ConfigureStreamCmd& command, QWidget* parent) {
  StreamConfigDialog dialog(command.getStream().getInterpolationMethod(), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  command.setInterpolationMethod(dialog.getInterpolationMethod());
  return true;
}

}  // namespace marquelle::app::handlers
