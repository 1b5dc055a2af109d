#pragma once

// The node clipboard: a copied node travels through the system clipboard's plain text as an XML
// archive holding one "NodeCopy" record (the copied node's own treat-as-root flag, then the node
// and its subtree through a polymorphic node pointer). The text is taken before the archive is
// closed, so it ends with the record's closing tag, without the closing root tag; the reader
// accepts it with or without that tag.
//
// Clipboard text is outside input: readNodeCopy refuses text that does not look like a node copy
// or is too large, and reports damaged text by throwing, never by ending the program.
// GUI thread only (the clipboard and the path-name base are the application's).

#include <QString>

#include "app/framework/base_node.h"

class QClipboard;

namespace marquelle::app::framework {

// The application's clipboard, or null when the application is not a QGuiApplication.
QClipboard* nodeClipboard();

// The clipboard text of the node and its subtree, written while the node is treated as root (so
// its parent link stays out); the node gets its flag back whatever happens. The archive's
// exceptions propagate.
QString writeNodeCopy(BaseNode& node);

// The node that the text holds, with the copied node's own flag, or empty when the text is not a
// node copy (no XML declaration, no archive root, no "NodeCopy" record, larger than
// kMaxNodeCopySize characters, elements nested deeper than kMaxNodeCopyDepth, class or object
// identities out of the archive's sequence, or a collection count larger than the text could
// hold) or holds a null node. Damaged text throws the archive's exception or core::exception::Exception; nothing is
// leaked.
BaseNodePtr readNodeCopy(const QString& text);

// The largest clipboard text that is parsed at all.
constexpr int kMaxNodeCopySize = 64 * 1024 * 1024;
// The deepest nesting of elements that is parsed at all. The archive reads nested nodes by
// recursion, so text nested far deeper than any real tree would exhaust the stack; a node level
// takes three element levels.
constexpr int kMaxNodeCopyDepth = 1024;

// Registers the clipboard record with the archive library, with the node pointer load it needs.
// The program's main and the tests call it; calling it again does nothing more.
void registerNodeClipboard();

}  // namespace marquelle::app::framework
