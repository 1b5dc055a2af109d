#pragma once

// ClipDimensionsConfigDialog: the modal "Set Clip Dimensions" dialog, in which the user types a
// camera move's frame width and height or picks one of the common video sizes from a tree.
// setCameraMoveProperties runs it; the width that leaves it is a multiple of 16 (at least 16)
// and the height at least 1. GUI thread only.

#include <QDialog>
#include <memory>

class QTreeWidgetItem;

namespace Ui {
class SetClipDimensions;
}

namespace marquelle::app::handlers {

class ClipDimensionsConfigDialog : public QDialog {
  Q_OBJECT

 public:
  ClipDimensionsConfigDialog(int width, int height, QWidget* parent);
  ~ClipDimensionsConfigDialog() override;

  // The field's number; the size the dialog was opened with while the field holds none, or
  // holds what its validator does not accept as finished (a 0 typed over the number).
  int getWidth() const;
  int getHeight() const;

 public slots:
  // A preset's width and height go into the fields as they stand; a group item changes nothing.
  void handleItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);

 private:
  std::unique_ptr<Ui::SetClipDimensions> mForm;
  int mInitialWidth;
  int mInitialHeight;
};

// Runs the dialog modally on the size; on OK writes the chosen size, the width rounded to a
// multiple of 16, back into width and height and returns true. Cancel leaves both unchanged.
bool setCameraMoveProperties(int& width, int& height, QWidget* parent);

}  // namespace marquelle::app::handlers
