#pragma once

// The texts of the context menu a widget opens for a context-menu event at (5, 5): read from a
// zero-time timer, which then closes the menu (exec would wait for the user), separators as "-";
// {"no menu"} when none opened. Header-only; GUI thread, inside a QApplication.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace marquelle::testing {

inline QStringList contextMenuOf(QWidget& widget) {
  QStringList seen{"no menu"};
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    seen.clear();
    for (QAction* action : menu->actions()) seen << (action->isSeparator() ? "-" : action->text());
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&widget, &event);
  QApplication::processEvents();
  return seen;
}

}  // namespace marquelle::testing
