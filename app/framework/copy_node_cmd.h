#pragma once

// Puts an XML copy of a node and its subtree on the system clipboard; not undoable (the cut
// command undoes it directly). The node belongs to its tree. GUI thread only.
//
// The first run writes the node (node_clipboard.h) and keeps the text it replaced; every later
// run or undo swaps the kept text with the clipboard's, so an undo puts the former text back and
// a redo the copy, without writing the node again.

#include <QString>

#include "app/framework/edit_node_command.h"
#include "app/framework/ui_command.h"

class QClipboard;

namespace marquelle::app::framework {

class BaseNode;

class CopyNodeCmd : public EditNodeCommand, public UiCommand {
 public:
  explicit CopyNodeCmd(BaseNode& node);
  // Copies the state and the node, not the saved clipboard text.
  CopyNodeCmd(const CopyNodeCmd& other);

  // Executable, and the application has a clipboard (a QGuiApplication).
  bool canExecute() override;
  // Executed, and the application has a clipboard; only the cut command undoes a copy.
  bool canUndo() override;
  CommandPtr clone() const override;
  // "Copy <type name of the node>".
  QString name() const override;
  // The node.
  BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

 private:
  void swapWithClipboard(QClipboard& clipboard);

  BaseNode* mNode;
  QString mSavedText;
};

}  // namespace marquelle::app::framework
