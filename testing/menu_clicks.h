#pragma once

// Clicks on a window's menus, toolbars and context menus, as a user makes them: the menu of the
// menu bar opened by a click on its title, a toolbar's button clicked, a view's context menu
// opened by a context-menu event and its entry (or the submenu holding it) clicked. Header-only;
// links Qt Widgets and Qt Test. GUI thread only.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

namespace marquelle::testing {

// Opens the menu from the window's menu bar (through its parent menus, for a submenu) and clicks
// the action; false when a menu did not open or the action is not enabled in it.
inline bool clickInMenu(QMainWindow& window, QMenu& menu, QAction& action) {
  QMenuBar* bar = window.menuBar();
  auto* parentMenu = qobject_cast<QMenu*>(menu.parentWidget());
  if (parentMenu != nullptr) {
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->actionGeometry(parentMenu->menuAction()).center());
    if (!QTest::qWaitFor([&] { return parentMenu->isVisible(); }, 5000)) return false;
    QTest::mouseClick(parentMenu, Qt::LeftButton, Qt::NoModifier,
                      parentMenu->actionGeometry(menu.menuAction()).center());
  } else {
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->actionGeometry(menu.menuAction()).center());
  }
  if (!QTest::qWaitFor([&] { return menu.isVisible(); }, 5000)) return false;
  if (!action.isEnabled() || !menu.actions().contains(&action)) {
    menu.close();
    if (parentMenu != nullptr) parentMenu->close();
    return false;
  }
  QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(&action).center());
  return true;
}

// Clicks the toolbar's button of the action; false when the toolbar shows none for it.
inline bool clickInToolbar(QToolBar& toolbar, QAction& action) {
  QWidget* button = toolbar.widgetForAction(&action);
  if (button == nullptr || !button->isVisible() || !button->isEnabled()) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// Shows the row of the view (its parents expanded, scrolled to) and clicks it.
inline void clickOnRow(QAbstractItemView& view, const QModelIndex& index) {
  if (auto* tree = qobject_cast<QTreeView*>(&view))
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
      tree->expand(parent);
  view.scrollTo(index);
  QCoreApplication::processEvents();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(index).center());
}

// Opens the view's context menu at the point and clicks the action in it, or in the submenu
// that holds it; false when no menu offered it. The menu is looked for from a timer for as long as
// the view handles the event (it may process events before it shows the menu), and closed when
// it does not offer the action, so that its loop never waits for a click forever.
inline bool clickInContextMenu(QAbstractItemView& view, const QPoint& at, QAction* action) {
  bool clicked = false;
  bool done = false;
  QTimer poller;
  poller.setInterval(20);
  QObject::connect(&poller, &QTimer::timeout, [&] {
    if (done) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    done = true;
    for (QAction* entry : menu->actions()) {
      QMenu* submenu = entry->menu();
      if (entry != action && !(submenu && submenu->actions().contains(action))) continue;
      if (entry != action) {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(entry).center());
        if (!QTest::qWaitFor([&] { return submenu->isVisible(); }, 5000)) break;
        menu = submenu;
      }
      clicked = true;
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                        menu->actionGeometry(action).center());
      return;
    }
    // Not offered: every open level of the menu closed.
    for (int level = 0; level < 8; ++level)
      if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
  });
  poller.start();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &event);
  QApplication::processEvents();
  return clicked;
}

}  // namespace marquelle::testing
