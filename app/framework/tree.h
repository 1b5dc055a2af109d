#pragma once

// The Qt item model over one tree of nodes. Rows are (parent node, position in the parent); the
// internal pointer of an index is its node, and the root, which has no index of its own, stands
// behind the invalid index. Children hang under column 0 only, and every index the model hands
// out or announces is valid and of this tree (changes of nodes of other trees, or of the root,
// which has no row, announce no dataChanged). The model mirrors the nodes' attach and detach
// signals into row insertions and removals, turns subject changes into treeChanged and dataChanged,
// renames nodes edited in place through a rename command run by the controller, and shows the
// progress of the command running on a node in an optional second column. It never changes a node
// itself. Created without a Qt parent by the owner of the tree; GUI thread only.

#include <map>
#include <vector>

#include <QAbstractItemModel>

#include "app/framework/base_node.h"
#include "app/framework/command_ptr.h"

namespace marquelle::app::framework {

class BaseSubject;
class Controller;
class Selection;

class Tree : public QAbstractItemModel {
  Q_OBJECT

public:
  Tree(Controller* controller, bool showProgress);
  ~Tree() override;

  // Takes shared ownership of the root and follows every node of it. Called once, before a view
  // is given the model.
  void setRoot(const BaseNodePtr& root);
  const BaseNodePtr& getRoot() const { return mRoot; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // Never throws (Qt calls it): an index without a node, or a node whose answer throws, gives no
  // data, and the reason goes to the "app.framework.tree" logger.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The node of a valid index, the root otherwise.
  BaseNode* nodeFromIndex(const QModelIndex& index) const;
  // The node's index in that column; invalid for a node without parent and for a node of
  // another tree.
  QModelIndex indexOf(const BaseNode* node, int column) const;
  // Whether the node is the root or below it.
  bool contains(const BaseNode* node) const;
  // 1 when the progress column is shown, else -1.
  int progressColumn() const { return mShowProgress ? 1 : -1; }

  void addSelection(Selection* selection);
  // Throws core::exception::Exception for a selection that is not registered.
  void removeSelection(Selection* selection);
  const std::vector<Selection*>& getSelections() const { return mSelections; }

signals:
  // Something in the subtree under top changed; undone when the change undid a command.
  void treeChanged(const framework::BaseNode* top, bool undone);

public slots:
  void handleProcessing(const framework::CommandPtr& command);
  void handleProgressed(const framework::CommandPtr& command, int percent);
  void handleFinished(const framework::CommandPtr& command);
  void attaching(framework::BaseNode& parent, int row);
  void detaching(framework::BaseNode& parent, int row);
  void attached();
  void detached();
  void changed(const framework::BaseSubject& subject, bool undone);

private:
  void connectNode(BaseNode* node);
  void disconnectNode(BaseNode* node);
  // The node a command runs on, or null when its subject is not a node.
  static BaseNode* commandNode(const CommandPtr& command);

  Controller* mController;
  BaseNodePtr mRoot;
  bool mShowProgress;
  BaseNode* mPendingParent = nullptr;
  int mPendingRow = 0;
  // Percent of each command reported in progress; data() enters a command it does not know yet.
  mutable std::map<CommandPtr, int> mProgress;
  std::vector<Selection*> mSelections;
};

// The node's position among its parent's children; 0 without a parent. Throws std::logic_error
// when the parent does not list the node.
int childNumber(const BaseNode& node);

}  // namespace marquelle::app::framework
