/*
 * Trades text with the clipboard: the first doExecute fills mSavedText, and from then on doExecute
 * and doUndo both go through swapWithClipboard, which reverses itself when called again. The two
 * checks answer false without a clipboard, while the runs throw.
 */
#include "app/framework/copy_node_cmd.h"

#include <QClipboard>

#include "app/framework/base_node.h"
#include "app/framework/node_clipboard.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

namespace {

QClipboard& requireClipboard() {
  QClipboard* clipboard = nodeClipboard();
  core::exception::throwUnless(clipboard != nullptr, "CopyNodeCmd, the application has no clipboard");
  return *clipboard;
}

}  // namespace

CopyNodeCmd::CopyNodeCmd(BaseNode& node) : mNode(&node) {}

// The clone starts with no kept text, so its first run writes the node afresh.
CopyNodeCmd::CopyNodeCmd(const CopyNodeCmd& other)
    : EditNodeCommand(other), UiCommand(other), mNode(other.mNode) {}

bool CopyNodeCmd::canExecute() { return isExecutable() && nodeClipboard() != nullptr; }

bool CopyNodeCmd::canUndo() { return isExecuted() && nodeClipboard() != nullptr; }

CommandPtr CopyNodeCmd::clone() const { return std::make_shared<CopyNodeCmd>(*this); }

QString CopyNodeCmd::name() const { return QObject::tr("Copy %1").arg(mNode->typeName()); }

BaseSubject* CopyNodeCmd::subject() const { return mNode; }

int CopyNodeCmd::doExecute() {
  QClipboard& clipboard = requireClipboard();
  if (mSavedText.isEmpty()) {
    // Written first: when writing fails, the clipboard keeps its text.
    const QString copy = writeNodeCopy(*mNode);
    mSavedText = clipboard.text();
    clipboard.setText(copy);
  } else {
    swapWithClipboard(clipboard);
  }
  return Executed;
}

int CopyNodeCmd::doUndo() {
  swapWithClipboard(requireClipboard());
  return Undone;
}

void CopyNodeCmd::swapWithClipboard(QClipboard& clipboard) {
  // Read before setText replaces it. With "old" kept and the copy on the clipboard, the swap
  // restores "old" and keeps the copy.
  const QString current = clipboard.text();
  clipboard.setText(mSavedText);
  mSavedText = current;
}

}  // namespace marquelle::app::framework
