#include "app/ui/details_message_box.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace marquelle::app::ui {

int showDetailsMessageBox(QWidget* parent, const QString& title, const QString& text,
                          const QString& informativeText, const QString& detailedText,
                          QMessageBox::StandardButtons buttons,
                          QMessageBox::StandardButton defaultButton) {
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(title);
  box.setText(text);
  box.setInformativeText(informativeText);
  box.setDetailedText(detailedText);
  box.setStandardButtons(buttons);
  box.setDefaultButton(defaultButton);
  // A spacer in a last row keeps the box at least 500 pixels wide. Added once the texts are set,
  // since setting them lays the box out anew.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(500, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  // The buttons exist once the box is shown.
  box.show();

  if (auto* buttonBox = box.findChild<QDialogButtonBox*>()) {
    const QList<QWidget*> children =
        buttonBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (children.size() > 1) {
      // The details button changes its text between showing and hiding the details.
      QWidget* details = children.last();
      const QSize own = details->sizeHint();
      const QSize widest = QPushButton(QObject::tr("  Show Details... ")).sizeHint();
      details->setFixedSize(std::max(own.width(), widest.width()),
                            std::max(own.height(), widest.height()));
    }
  }
  return box.exec();
}

}  // namespace marquelle::app::ui
