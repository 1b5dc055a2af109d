#include "app/framework/cut_node_cmd.h"

#include "app/framework/node_clipboard.h"

namespace marquelle::app::framework {

CutNodeCmd::CutNodeCmd(BaseNode& node) : DeleteNodeCmd(node), mCopy(node) {}

CutNodeCmd::CutNodeCmd(const CutNodeCmd& other) : DeleteNodeCmd(other), mCopy(other.mCopy) {}

bool CutNodeCmd::canExecute() {
  return DeleteNodeCmd::canExecute() && mCopy.isExecutable() && nodeClipboard() != nullptr;
}

bool CutNodeCmd::canUndo() {
  return DeleteNodeCmd::canUndo() && mCopy.isExecuted() && nodeClipboard() != nullptr;
}

CommandPtr CutNodeCmd::clone() const { return std::make_shared<CutNodeCmd>(*this); }

QString CutNodeCmd::name() const { return QObject::tr("Cut %1").arg(mNode->typeName()); }

// The copy part runs directly; its state changes announce nothing (a copy is not undoable and
// nobody listens to it).
int CutNodeCmd::doExecute() {
  const int copied = mCopy.setState(mCopy.doExecute());
  if (copied != Executed) return copied;
  try {
    return DeleteNodeCmd::doExecute();
  } catch (...) {
    // A cut that removes nothing leaves the clipboard as it was.
    mCopy.setState(mCopy.doUndo());
    throw;
  }
}

int CutNodeCmd::doUndo() {
  const int restored = mCopy.setState(mCopy.doUndo());
  if (restored != Undone) return restored;
  return DeleteNodeCmd::doUndo();
}

}  // namespace marquelle::app::framework
