#pragma once

// The view of a node tree (the project tree or the import tree). On top of Qt's tree view it
// expands newly inserted rows a few levels deep (setting "ProjectView/ExpandToDepth", default 3)
// and opens, on a right click, a context menu with the commands of the node under the pointer,
// built by the first registered command handler that handles that node. GUI thread only.

#include <memory>
#include <vector>

#include <QTreeView>

class QAction;

namespace marquelle::app::ui {

class CommandHandler;

class TreeView : public QTreeView {
  Q_OBJECT

public:
  explicit TreeView(QWidget* parent = nullptr);
  ~TreeView() override;

  void addCommandHandler(const std::shared_ptr<CommandHandler>& handler);
  // The first registered handler that handles the index's node (the root for an invalid index);
  // empty when the model is not a tree model or no handler does.
  std::shared_ptr<CommandHandler> findCommandHandler(const QModelIndex& index) const;

public slots:
  // Shows the action's status tip in the main window's status bar.
  void handleHovered(QAction* action);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
  void expandInserted(const QModelIndex& parent, int start, int end, int depth);

  std::vector<std::shared_ptr<CommandHandler>> mHandlers;
};

}  // namespace marquelle::app::ui
