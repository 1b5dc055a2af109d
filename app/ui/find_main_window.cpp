/*
 * Returns the first QMainWindow in Qt's list of top-level widgets, whose order decides between
 * several.
 */
#include "app/ui/find_main_window.h"

#include <QApplication>
#include <QMainWindow>

namespace marquelle::app::ui {

QMainWindow* findMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<QMainWindow*>(widget)) return window;
  return nullptr;
}

}  // namespace marquelle::app::ui
