#pragma once

// A message box that carries a detailed text behind its "Show Details..." button, at least 500
// pixels wide, whose details button keeps its size when its text changes. GUI thread only.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace marquelle::app::ui {

// Runs the box modally on the parent and returns the result of QDialog::exec (the standard button
// that closed it).
int showDetailsMessageBox(QWidget* parent, const QString& title, const QString& text,
                          const QString& informativeText, const QString& detailedText,
                          QMessageBox::StandardButtons buttons,
                          QMessageBox::StandardButton defaultButton);

}  // namespace marquelle::app::ui
