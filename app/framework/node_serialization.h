#pragma once

// Reading nodes from the program's XML reader: the one call through which the node clipboard,
// BaseNode::duplicate and the project files read a node and its subtree.
//
//   std::ifstream file(path);
//   core::archive::XmlInputArchive archive(file);   // checks the header
//   const BaseNodePtr project = readNode(archive, "Project");
//
// The reader bounds the text (core/archive/xml_input_archive.h); the node's own loading refuses
// children that would have two owners or make a node its own descendant, and a parent link on
// the top node; the read runs in a BaseNode::LoadScope, so that whatever fails leaves no node
// behind. GUI thread, like every node.

#include <string>

#include "app/framework/base_node.h"

namespace marquelle::core::archive {
class XmlInputArchive;
}  // namespace marquelle::core::archive

namespace marquelle::app::framework {

// The node (a BaseNode pointer of any exported node kind) stored under the element, or empty
// when the element holds a null pointer. Throws the archive's exceptions
// (boost::archive::archive_exception, core::archive::ArchiveError) and the nodes' own
// (core::exception::Exception) for damaged text; the archive then tells where it stopped.
BaseNodePtr readNode(core::archive::XmlInputArchive& archive, const char* element);

// A node that a node kind's form owns apart from the tree (the camera-move copy a render keeps),
// noted by that form once it holds the node: until the read under way ends, no node of it may
// list the node as a child (it would have two owners).
void noteReadNodeOwnedApart(const BaseNode& node);

// Writes a whole archive file holding the node (as a BaseNode pointer) under the element, whole or
// not at all: the old file stays as it was when anything fails (core::utils::replaceFile), and
// the error propagates (the archive's, the node forms' own, or core::exception::SystemError). The
// text is made before the file is touched, and a number in it that is not finite, which would
// not read back, refuses the write with core::archive::writeArchiveText's message naming its
// element.
void writeNodeFile(BaseNode& node, const std::string& path, const char* element);

// What reading a node file gave: the node, or, when the read failed, the message saying why.
struct NodeFileRead {
  BaseNodePtr node;
  bool failed = false;
  std::string message;
};

// Reads the node under the element of the archive file at path, and the archive's closing root
// tag, so that a file cut anywhere is refused. The failure message: for the archive library's
// errors while reading the node, its text, ": ", the open elements (each followed by "-> "),
// ";\n last start tag: \"...\", last end tag: \"...\""; for a file that does not open or
// whose header is not an archive's, the archive's text alone; for an exception carrying Boost's
// error information, boost::diagnostic_information; for any other, its what(). Relative path
// names in the file are read against the file's folder, made absolute; a folder that cannot be
// the base clears the base (the file then cannot be read either). Nothing of a failed read
// survives it.
NodeFileRead readNodeFile(const std::string& path, const char* element);

// The path made absolute against the working directory (the text unchanged otherwise: no
// normalisation), so that a project file's folder is a folder wherever the process runs.
std::string absoluteFilename(const std::string& path);

}  // namespace marquelle::app::framework
