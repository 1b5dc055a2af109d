#pragma once

// Paints the progress column of a tree model: a progress bar and, over it, the running command's
// progress text with the percent at its right. The cell's display data is a list [text, percent]; any other
// cell, or a percent outside 0..100, gets the default painting. GUI thread only.

#include <QStyledItemDelegate>

namespace marquelle::app::ui {

class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  // The column to paint; -1 (no progress column) never paints a bar.
  ProgressDelegate(int column, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // Room kept free for the bar's percent text at the right of the cell.
  static constexpr int kPercentTextWidth = 48;
  // A width at which the commands' progress texts ("Rendering Selected Frames", the longest)
  // and their percent read whole in the default fonts.
  static constexpr int kReadableWidth = 260;

private:
  int mColumn;
};

}  // namespace marquelle::app::ui
