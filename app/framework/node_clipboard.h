#pragma once

// The node clipboard: a copied node travels through the system clipboard's plain text as an XML
// archive holding one "NodeCopy" record (the copied node's own treat-as-root flag, then the node
// and its subtree through a polymorphic node pointer). The text is taken before the archive is
// closed, so it ends with the record's closing tag, without the closing root tag; the reader
// accepts it with or without that tag.
//
// Clipboard text is outside input: it is read through the program's one reader
// (core::archive::XmlInputArchive), which bounds it inside the reading, and damaged or hostile
// text is reported by throwing, never by ending the program.
// GUI thread only (the clipboard and the path-name base are the application's).

#include <QString>

#include "app/framework/base_node.h"

class QClipboard;

namespace marquelle::app::framework {

// The application's clipboard, or null when the application is not a QGuiApplication.
QClipboard* nodeClipboard();

// The clipboard text of the node and its subtree, written while the node is treated as root (so
// its parent link stays out); the node gets its flag back whatever happens. The archive's
// exceptions propagate, and a number that is not finite is refused as in writeNodeFile.
QString writeNodeCopy(BaseNode& node);

// The node that the text holds, with the copied node's own flag; empty for empty text, for text
// larger than kMaxNodeCopySize characters and for a copy of a null node. Damaged or foreign text
// throws the archive's exceptions (boost::archive::archive_exception, among them
// core::archive::ArchiveError) or core::exception::Exception; nothing is leaked.
BaseNodePtr readNodeCopy(const QString& text);

// The largest clipboard text that is read at all.
constexpr int kMaxNodeCopySize = 64 * 1024 * 1024;

// The node copy on the clipboard now, for the questions of Paste's enablement: the clipboard is
// read once per change of its content and the answer kept (a read that failed as an empty
// pointer), so every question until the next change gets the same node object. Never attach it:
// a paste reads its own node with readNodeCopy. Empty without clipboard.
BaseNodePtr clipboardNodeCopy();

// Registers the clipboard record with the archive library, with the node pointer load it needs.
// The program's main and the tests call it; calling it again does nothing more.
void registerNodeClipboard();

}  // namespace marquelle::app::framework
