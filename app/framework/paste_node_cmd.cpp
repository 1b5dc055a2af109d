/*
 * Runs a paste along one of two paths, chosen by whether the target's paste returned a record.
 * With a record, undo and redo both go through the target's undoPaste; without one, undo falls
 * back to CreateChildNodeCmd and redo pastes the kept child again. mReverser and mChild carry this
 * state from run to run.
 */
#include "app/framework/paste_node_cmd.h"

#include <QClipboard>

#include "app/framework/node_clipboard.h"
#include "app/framework/selection.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

PasteNodeCmd::PasteNodeCmd(BaseNode& target) : CreateChildNodeCmd(target) {}

// mReverser stays null here, so a clone's first run pastes afresh instead of replaying.
PasteNodeCmd::PasteNodeCmd(const PasteNodeCmd& other)
    : EditNodeCommand(other), CreateChildNodeCmd(other) {}

CommandPtr PasteNodeCmd::clone() const { return std::make_shared<PasteNodeCmd>(*this); }

QString PasteNodeCmd::name() const { return QObject::tr("Paste"); }

BaseNodePtr PasteNodeCmd::makeChild() {
  QClipboard* clipboard = nodeClipboard();
  if (!clipboard) return BaseNodePtr();
  return readNodeCopy(clipboard->text());
}

bool PasteNodeCmd::canExecute() {
  // Asked on every enablement check, over whatever text the clipboard holds: the clipboard is
  // read once per change, and any failure only disables the paste.
  try {
    if (!NodeCommand::canExecute()) return false;
    const BaseNodePtr child = clipboardNodeCopy();
    return child && mNode->canPaste(child);
  } catch (...) {
    return false;
  }
}

int PasteNodeCmd::doExecute() {
  if (mReverser) {
    // The flag false asks for a redo; doUndo passes true.
    mNode->undoPaste(mReverser, false, mSelection);
    return Executed;
  }
  if (!mChild) mChild = makeChild();
  if (!mChild)
    throw core::exception::Exception("CreateChildNodeCmd:: make child failed on doExecute ");
  mReverser = mNode->paste(mChild, mSelection);
  return Executed;
}

int PasteNodeCmd::doUndo() {
  if (mReverser) {
    mNode->undoPaste(mReverser, true, mSelection);
    return Undone;
  }
  return CreateChildNodeCmd::doUndo();
}

}  // namespace marquelle::app::framework
