#pragma once

// The tests of the program's archive reading: real archives of every kind the program reads
// (a node copy as the clipboard holds it, a project file, a Qt string), and the one check every
// text must pass, hostile or not: read as a node copy, as a project file and as a Qt string, it is
// read or refused with a message, and no node of a failed read outlives it.
//
// The trees are made of probe nodes, a node kind of this library that counts its live instances;
// it is exported here, so a test program that links this library exports no node kind of the same
// name. GUI thread, like every node.

#include <cstddef>
#include <string>

#include <QString>

#include "app/framework/base_node.h"

namespace marquelle::testing {

// A tree of probe nodes: "Hafen – Morgen" (a name outside ASCII) holding "a" (which holds "c")
// and "b". Every call makes a new tree.
app::framework::BaseNodePtr makeProbeTree();
// The probe nodes alive now.
int liveProbeNodes();
// The names of the node and everything below it, in order, as "name(child,child(grandchild))".
std::string describeTree(const app::framework::BaseNode& node);

// The clipboard text of a copy of makeProbeTree(), as bytes.
std::string realNodeCopy();
// A project file: makeProbeTree() stored under "Project" in a whole XML archive.
std::string realProjectFile();
// A Qt string with characters outside ASCII stored under "String" in a whole XML archive.
std::string realStringArchive();
// The Qt string realStringArchive holds.
QString realString();

// How one reader took a text: read (with what it read, described), or refused with the message
// of what it threw ("no node copy" for text a node-copy reader does not read at all).
struct ReadOutcome {
  bool read = false;
  std::string message;
};

struct ReadOutcomes {
  ReadOutcome copy;     // app::framework::readNodeCopy of the bytes as Latin-1 text
  ReadOutcome project;  // app::framework::readNode of the element "Project"
  ReadOutcome string;   // a QString from the element "String"
};

// Reads the bytes through the three readers, each from the start.
ReadOutcomes readEverywhere(const std::string& bytes);

// What is wrong with how the three readers took the bytes: a refusal without a message, an
// exception of no known kind, or probe nodes left alive; empty when nothing is. The outcomes of the
// reads go to `outcomes` when it is given. The fuzz target and the test over its corpus ask this of
// every input.
std::string unsoundness(const std::string& bytes, ReadOutcomes* outcomes = nullptr);

}  // namespace marquelle::testing
