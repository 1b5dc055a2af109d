#pragma once

// Paints the progress column of a tree model: a progress bar with the percent and, over it, the
// running command's progress text. The cell's display data is a list [text, percent]; any other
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

private:
  int mColumn;
};

}  // namespace marquelle::app::ui
