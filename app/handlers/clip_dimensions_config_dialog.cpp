/*
 * Lets the user type a frame size or copy one from a list of presets, then turns it into a usable
 * frame size. Both ways of entry end in the same two text fields, which are read only when a size
 * is asked for; finishedNumber then decides between the text and the size given at opening.
 */
#include "app/handlers/clip_dimensions_config_dialog.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

#include "app/models/nodes/camera_move_node.h"
#include "ui_set_clip_dimensions.h"

namespace marquelle::app::handlers {

namespace {

constexpr int kLargestSize = 1000000;
constexpr int kNarrowestFrame = 16;

// The field's number when its validator accepts it as finished, else the fallback.
int finishedNumber(const QLineEdit& field, int fallback) {
  // The validator takes the text by non-const reference and may alter it, so it works on a copy.
  // With 720 at opening, a field holding 0 is not acceptable and gives 720.
  QString text = field.text();
  int position = 0;
  const QValidator* validator = field.validator();
  if (validator != nullptr && validator->validate(text, position) != QValidator::Acceptable)
    return fallback;
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? value : fallback;
}

}  // namespace

ClipDimensionsConfigDialog::ClipDimensionsConfigDialog(int width, int height, QWidget* parent)
    : QDialog(parent), mForm(std::make_unique<Ui::SetClipDimensions>()), mInitialWidth(width),
      mInitialHeight(height) {
  mForm->setupUi(this);
  mForm->width->setValidator(new QIntValidator(1, kLargestSize, this));
  mForm->height->setValidator(new QIntValidator(1, kLargestSize, this));
  connect(mForm->commonDimensions, &QTreeWidget::currentItemChanged, this,
          &ClipDimensionsConfigDialog::handleItemChanged);
  mForm->width->setText(QString::number(width));
  mForm->height->setText(QString::number(height));
}

ClipDimensionsConfigDialog::~ClipDimensionsConfigDialog() = default;

int ClipDimensionsConfigDialog::getWidth() const { return finishedNumber(*mForm->width, mInitialWidth); }

int ClipDimensionsConfigDialog::getHeight() const {
  return finishedNumber(*mForm->height, mInitialHeight);
}

void ClipDimensionsConfigDialog::handleItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
  if (current == nullptr) return;
  const QString width = current->text(1);
  const QString height = current->text(2);
  bool widthOk = false;
  bool heightOk = false;
  width.toInt(&widthOk, 10);
  height.toInt(&heightOk, 10);
  // Both texts are checked before either field is written, so a row with one bad number cannot
  // leave a mixed size.
  if (!widthOk || !heightOk) return;
  mForm->width->setText(width);
  mForm->height->setText(height);
}

bool setCameraMoveProperties(int& width, int& height, QWidget* parent) {
  ClipDimensionsConfigDialog dialog(width, height, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // A frame of no pixels has no picture: the size the dialog returns always has some.
  width = std::max(kNarrowestFrame, models::roundFrameWidth(dialog.getWidth()));
  // The fallback can be the caller's own height, which no validator has checked, so zero or less
  // is still possible here and becomes 1.
  height = std::max(1, dialog.getHeight());
  return true;
}

}  // namespace marquelle::app::handlers
