// Which commands each node kind offers, in order: what the menus and the command handler show.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QStringList>

#include "app/framework/base_node.h"
#include "app/models/control_frame_node.h"
#include "app/models/import_export_node.h"
#include "app/models/imported_movie_node.h"
#include "app/models/project.h"
#include "app/models/streams_node.h"
#include "testing/indexed_movies.h"
#include "testing/prototype_names.h"
#include "testing/scripted_clip.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using marquelle::testing::prototypeNames;

// The clip commands every movie node adds, in their order.
const QStringList kClipCommands = {
    "Drop Frames",      "Play",       "Rewind",          "Fast Forward",
    "Go to Last Frame", "Select All", "Clear Selection", "Select Frames...",
    "Invert Selection"};

struct NodeKind {
  // Becomes the last part of the test's name in gtest, so it must be unique among the kinds and
  // hold only letters, digits and underscores.
  const char* name;
  // The node first, then whatever it needs alive (the movie node above it).
  std::function<std::vector<framework::BaseNodePtr>(const std::string& imageDirectory)> make;
  // The expected command names in order, with a command that closes the node written as "Close
  // <name>", whatever the node is called.
  QStringList prototypes;
};

// gtest finds this by argument-dependent lookup; without it, a failing test would describe its
// parameter by the raw bytes of the struct.
void PrintTo(const NodeKind& kind, std::ostream* out) { *out << kind.name; }

class Prototypes : public ::testing::TestWithParam<NodeKind> {};

// For kinds that need nothing else kept alive: the node is the whole list.
std::vector<framework::BaseNodePtr> one(const framework::BaseNodePtr& node) { return {node}; }

TEST_P(Prototypes, AreTheKindsOwnInOrder) {
  // Declared before the nodes, so that it is destroyed after them.
  marquelle::testing::TemporaryDirectory dir;
  // Written for each kind, though only the ImportedMovie factory uses the path.
  marquelle::testing::writeIndexedFrames(dir.path().string(), 3, 64, 64);
  // The whole list stays in scope until the test ends: keeping just the front node would let go of
  // the parent that a control frame needs.
  const std::vector<framework::BaseNodePtr> nodes = GetParam().make(dir.path().string());
  const framework::BaseNodePtr& node = nodes.front();
  // Close names its node.
  QStringList names = prototypeNames(*node);
  // Only an exact match is replaced. For a node named "a", "Close a" becomes "Close <name>", while
  // "Close b" stays as it is and fails the comparison, so the node's name is tested too.
  for (QString& name : names) {
    if (name == "Close " + node->name()) name = "Close <name>";
  }
  // Joining gives one comparison that catches a missing, extra or misplaced command, and a failure
  // prints both lists in full.
  EXPECT_EQ(GetParam().prototypes.join(" | ").toStdString(), names.join(" | ").toStdString());
}

// Each entry holds a factory, not a node, so the nodes are made inside the running test. The
// expected lists build on kClipCommands: mid(1) in Project's skips its first entry, "Drop Frames",
// and keeps the other eight.
INSTANTIATE_TEST_SUITE_P(
    NodeKinds, Prototypes,
    ::testing::Values(
        NodeKind{
            "ImportRoot",
            [](const std::string&) { return one(std::make_shared<ImportExportNode>(nullptr)); },
            {"Import Movie File ...", "Import Images from Directory ...", "Import Images ..."}},
        NodeKind{"MovieNode",
                 [](const std::string&) {
                   // The clip is null: the commands are expected to be there without one.
                   return one(std::make_shared<marquelle::testing::ClipNode>(nullptr, "node"));
                 },
                 QStringList{"Rename Clip", "Delete Clip", "Copy Clip", "Cut Clip", "Paste"} +
                     kClipCommands},
        NodeKind{"Project", [](const std::string&) { return one(std::make_shared<Project>()); },
                 kClipCommands.mid(1) + QStringList{"Save", "Save As...", "Close <name>"}},
        NodeKind{
            "ImportedMovie",
            [](const std::string& dir) {
              // The movie is given as a list of paths, here with the image directory as its single
              // entry.
              return one(std::make_shared<ImportedMovieNode>(std::vector<std::string>{dir}));
            },
            QStringList{"Rename Imported Movie", "Paste"} + kClipCommands +
                QStringList{"Close <name>", "Create Clip", "Make Movie File...", "Make Images..."}},
        NodeKind{"Streams", [](const std::string&) { return one(std::make_shared<StreamsNode>()); },
                 QStringList{"Copy Action Streams", "Paste", "Play", "Rewind", "Fast Forward",
                             "Go to Last Frame", "Create Stream"}},
        NodeKind{"ControlFrame",
                 [](const std::string&) {
                   // A control frame is named after its clip's frame.
                   static marquelle::testing::ScriptedClip clip(5, 64, 64);
                   // The node gets the clip's address; the clip is static because a local one
                   // would be gone once this factory returned, before the test reads the names.
                   auto parent = std::make_shared<marquelle::testing::ClipNode>(&clip, "node");
                   auto frame = std::make_shared<ControlFrameNode>(3);
                   parent->addChild(frame);
                   // The frame goes first because the test examines the front node; with the
                   // parent first, it would compare the clip node's commands instead.
                   return std::vector<framework::BaseNodePtr>{frame, parent};
                 },
                 {"Delete Control Frame", "Copy Control Frame", "Cut Control Frame", "Play",
                  "Rewind", "Fast Forward", "Go to Last Frame"}}),
    [](const ::testing::TestParamInfo<NodeKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marquelle::app::models
