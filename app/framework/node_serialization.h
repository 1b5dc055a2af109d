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

}  // namespace marquelle::app::framework
