/*
 * Expands freshly inserted rows and turns a right click into the context menu of the node under
 * the pointer. Insertions arrive in rowsInserted and recurse through expandInserted. A click goes
 * through findCommandHandler, and the handler it returns is given the node as its subject and then
 * fills the menu. Both paths of the click need the model to be a framework::Tree; with another
 * model the event is ignored.
 */
#include "app/ui/tree_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>

#include "app/framework/base_node.h"
#include "app/framework/tree.h"
#include "app/ui/command_handler.h"
#include "app/ui/find_main_window.h"

namespace marquelle::app::ui {

namespace {

const char* const kExpandToDepthKey = "ProjectView/ExpandToDepth";
const int kDefaultExpandToDepth = 3;

// The main window's status bar, without making one where the window has none.
QStatusBar* mainStatusBar() {
  QMainWindow* window = findMainWindow();
  return window ? window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

TreeView::TreeView(QWidget* parent) : QTreeView(parent) {}

TreeView::~TreeView() = default;

void TreeView::addCommandHandler(const std::shared_ptr<CommandHandler>& handler) {
  // The order of registration is the priority, since findCommandHandler stops at the first match.
  mHandlers.push_back(handler);
}

std::shared_ptr<CommandHandler> TreeView::findCommandHandler(const QModelIndex& index) const {
  const auto* tree = qobject_cast<const framework::Tree*>(model());
  if (!tree) return {};
  framework::BaseNode* node = tree->nodeFromIndex(index);
  for (const auto& handler : mHandlers)
    if (handler->handlesSubject(node)) return handler;
  return {};
}

void TreeView::handleHovered(QAction* action) {
  if (QStatusBar* statusBar = mainStatusBar(); statusBar && action)
    statusBar->showMessage(action->statusTip());
}

void TreeView::contextMenuEvent(QContextMenuEvent* event) {
  const auto* tree = qobject_cast<const framework::Tree*>(model());
  if (!tree) {
    event->ignore();
    return;
  }
  const QModelIndex index = indexAt(event->pos());
  const std::shared_ptr<CommandHandler> handler = findCommandHandler(index);
  framework::BaseNode* node = tree->nodeFromIndex(index);
  if (!handler || !node) return;

  QMenu menu(this);
  // The subject is set first so that the menu is filled for the clicked node and not for an
  // earlier subject.
  handler->setSubject(node);
  handler->addActions(&menu, true);
  connect(&menu, &QMenu::hovered, this, &TreeView::handleHovered);
  if (menu.actions().isEmpty()) return;
  menu.exec(event->globalPos());
  // exec blocks until the menu closes, and the tips shown by handleHovered have no timeout, so the
  // last one is cleared here.
  if (QStatusBar* statusBar = mainStatusBar()) statusBar->clearMessage();
}

void TreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
  expandInserted(parent, start, end, 1);
}

void TreeView::expandInserted(const QModelIndex& parent, int start, int end, int depth) {
  QTreeView::rowsInserted(parent, start, end);
  const int expandToDepth = QSettings().value(kExpandToDepthKey, kDefaultExpandToDepth).toInt();
  // With the default of 3, the inserted rows (depth 1) and their children (depth 2) expand, and
  // the grandchildren (depth 3) end the recursion. A setting of 1 or less expands nothing.
  if (depth >= expandToDepth) return;
  for (int row = start; row <= end; ++row) {
    const QModelIndex index = model()->index(row, 0, parent);
    expand(index);
    const int children = model()->rowCount(index);
    if (children > 0) expandInserted(index, 0, children - 1, depth + 1);
  }
}

}  // namespace marquelle::app::ui
