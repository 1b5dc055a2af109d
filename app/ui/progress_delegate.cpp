/*
 * Draws a cell through the application style if its data holds a percent in 0..100, and leaves it
 * to QStyledItemDelegate otherwise. The bar is drawn first because both texts go on top of it.
 */
#include "app/ui/progress_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QVariantList>

namespace marquelle::app::ui {

ProgressDelegate::ProgressDelegate(int column, QObject* parent)
    : QStyledItemDelegate(parent), mColumn(column) {}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QVariant value = index.data(Qt::DisplayRole);
  // Outside 0..100 on purpose: a cell of another column or without a two-item list keeps it and
  // gets the default painting.
  int percent = -1;
  QString text;
  if (value.isValid() && index.column() == mColumn) {
    const QVariantList list = value.toList();
    if (list.size() >= 2) {
      text = list.at(0).toString();
      percent = list.at(1).toInt();
    }
  }
  if (percent < 0 || percent > 100) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }

  QStyle* style = QApplication::style();
  QStyleOptionProgressBar bar;
  bar.rect = option.rect;
  bar.state |= QStyle::State_Horizontal;
  bar.minimum = 0;
  bar.maximum = 100;
  bar.progress = percent;
  bar.text = QString::number(percent) + QLatin1Char('%');
  // Styles centre a bar's own text over the whole bar, across the command's text: the percent
  // goes in the room kept for it instead.
  bar.textVisible = false;
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter);

  const QRect textRect = option.rect.adjusted(0, 0, -kPercentTextWidth, 0);
  const QString elided =
      QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideMiddle, textRect.width());
  // The last 48 pixels: in a cell 120 wide at x 10 the percent covers 82 to 129 and the text 10 to
  // 81, so they never overlap.
  const QRect percentRect = option.rect.adjusted(option.rect.width() - kPercentTextWidth, 0, 0, 0);
  style->drawItemText(painter, percentRect, Qt::AlignCenter, QApplication::palette(), true,
                      bar.text, QPalette::NoRole);
  style->drawItemText(painter, textRect, Qt::AlignCenter, QApplication::palette(), true, elided,
                      QPalette::NoRole);
}

}  // namespace marquelle::app::ui
