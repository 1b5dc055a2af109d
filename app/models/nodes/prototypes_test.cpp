// Which commands each node kind offers, in order: what the menus and the command handler show.

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/framework/base_node.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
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

// The commands a fresh node offers but cannot run: some are not built yet, the others lack what
// they act on (a frame selection, results, a clipboard record). The player commands and Set Frame
// Transparency... run on any node with a player and any analysis.
const QStringList kNotYetRunnable = QStringList{"Drop Frames",
                                                "Select All",
                                                "Clear Selection",
                                                "Select Frames...",
                                                "Invert Selection",
                                                "Open...",
                                                "Save All",
                                                "Save",
                                                "Save As...",
                                                "Create Project",
                                                "Create Clip",
                                                "Create Control Frame",
                                                "Create Rectangle",
                                                "Create Polygon",
                                                "Delete Shape",
                                                "Convert Rectangle to Polygon",
                                                "Insert Vertex",
                                                "Remove Vertex",
                                                "Clear Analysed Camera Geometry",
                                                "Analysis (incomplete) Properties...",
                                                "Rotate Frame  Even",
                                                "Repeat Rotate Frame  Even",
                                                "Set Overall Focal Length",
                                                "Copy Geometry",
                                                "Paste Geometry",
                                                "Set Preview Frame",
                                                "Clear Preview Frames",
                                                "Order Frames by Focal Length",
                                                "Copy Input Clip",
                                                "Create Exposure Balanced Clip",
                                                "Set Analysis",
                                                "Set Rolling Shutter Properties..."};

// What an analysis offers of its own, in order.
const QStringList kAnalysisCommands = {"Clear Analysed Camera Geometry",
                                       "Analyse Camera Geometry",
                                       "Analyse Camera Geometry for Selected Frames",
                                       "Analysis (incomplete) Properties...",
                                       "Rotate Frame  Even",
                                       "Repeat Rotate Frame  Even",
                                       "Set Overall Focal Length",
                                       "Copy Geometry",
                                       "Paste Geometry",
                                       "Create Rolling Shutter",
                                       "Set Preview Frame",
                                       "Clear Preview Frames",
                                       "Order Frames by Focal Length",
                                       "Set Frame Transparency...",
                                       "Copy Input Clip"};

// One row of the table below. The nodes come from a function because the rows are built before a
// test has made its directory of frames, and because each test needs nodes of its own.
struct NodeKind {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores, as GoogleTest requires.
  const char* name;
  // The node first, then whatever it needs alive (the movie node above it).
  std::function<std::vector<framework::BaseNodePtr>(const std::string& imageDirectory)> make;
  // The complete list in menu order, not a selection: a command that is added, removed or moved in
  // the node's class has to be changed here too. The text of Close is written as "Close <name>".
  QStringList prototypes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NodeKind. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const NodeKind& kind, std::ostream* out) { *out << kind.name; }

// Holds no state: what differs between the runs comes from the parameter, and each TEST_P below
// runs once for each row of the table.
class Prototypes : public ::testing::TestWithParam<NodeKind> {};

// For the kinds that need nothing else alive. It gives them the same form as the rows that return
// a node together with its parent.
std::vector<framework::BaseNodePtr> one(const framework::BaseNodePtr& node) { return {node}; }

TEST_P(Prototypes, AreTheKindsOwnInOrder) {
  // Declared before the nodes and so destroyed after them, which keeps the image files in place
  // for as long as a clip may read them.
  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::writeIndexedFrames(dir.path().string(), 3, 64, 64);
  // The whole vector is kept, not just its first element, because the later elements keep alive
  // what the tested node depends on.
  const std::vector<framework::BaseNodePtr> nodes = GetParam().make(dir.path().string());
  const framework::BaseNodePtr& node = nodes.front();
  // Close names its node.
  QStringList names = prototypeNames(*node);
  for (QString& name : names) {
    // Only the exact text with this node's name is replaced. A fresh project shows "Close
    // Project:Project", which becomes the placeholder, while a Close that named some other node
    // would stay as it is and fail the comparison.
    if (name == "Close " + node->name()) name = "Close <name>";
  }
  // Comparing the joined text checks content, order and number at once, and a failure prints both
  // lists in full instead of a single differing entry.
  EXPECT_EQ(GetParam().prototypes.join(" | ").toStdString(), names.join(" | ").toStdString());
}

// The user interface runs clones: a clone is of the prototype's own class, shows its menu text
// and one that cannot run yet acts on its node and is refused before anything happens.
TEST_P(Prototypes, CloneToTheirOwnKindAndTheUnbuiltNeverRun) {
  marquelle::testing::TemporaryDirectory dir;
  marquelle::testing::writeIndexedFrames(dir.path().string(), 3, 64, 64);
  const std::vector<framework::BaseNodePtr> nodes = GetParam().make(dir.path().string());
  const framework::BaseNode& node = *nodes.front();
  for (int i = 0; i < node.commandCount(); ++i) {
    // A reference to the node's own prototype, not a copy. The checks below depend on that: the
    // clone must be another object with the same class and text.
    framework::Command& prototype = node.command(i);
    const std::string name = prototype.name().toStdString();
    // Adds the command's name to each failure of this round. Without it, a failure in the loop
    // would not say which command it concerns.
    SCOPED_TRACE(name);
    const framework::CommandPtr clone = prototype.clone();
    // An ASSERT and not an EXPECT, because the lines below dereference the clone; a null one has
    // to end the test here.
    ASSERT_TRUE(clone);
    EXPECT_NE(&prototype, clone.get());
    // typeid of a dereferenced polymorphic object gives its dynamic class. A command class that
    // inherits clone from its base without overriding it would yield an object of the base class,
    // which shows up here even when the menu text is the same.
    EXPECT_EQ(typeid(prototype), typeid(*clone));
    EXPECT_EQ(prototype.name(), clone->name());
    // The list is matched by menu text, so an entry applies to every kind that offers a command of
    // that name. "Save" is checked for the project and "Select All" for each movie node, while
    // "Play" is on no such list and gets only the checks above. A command that becomes runnable on
    // a fresh node has to be taken off the list.
    if (kNotYetRunnable.contains(prototype.name())) {
      // Compared by address: a clone has to keep the node its prototype belongs to, since the user
      // interface runs the clone and not the prototype.
      EXPECT_EQ(&node, clone->subject());
      EXPECT_FALSE(prototype.canExecute());
      // The refusal is asked of the clone as well, because a clone that lost the state behind its
      // prototype's answer could otherwise be run.
      EXPECT_FALSE(clone->canExecute());
    }
  }
}

// The table of node kinds. Most rows put their list together from the editing commands, the clip
// commands and the kind's own commands, in the order in which the classes add them.
// kClipCommands.mid(1) leaves out the first entry, "Drop Frames", and keeps the eight from "Play"
// to "Invert Selection", for kinds that do not offer it. Where a kind lacks still more, as Streams
// and ControlFrame do, the player commands are written out. The last argument names each test
// after its row, so a single kind can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(
    NodeKinds, Prototypes,
    ::testing::Values(
        NodeKind{
            "ImportRoot",
            [](const std::string&) { return one(std::make_shared<ImportExportNode>(nullptr)); },
            {"Import Movie File ...", "Import Images from Directory ...", "Import Images ..."}},
        NodeKind{"MovieNode",
                 [](const std::string&) {
                   // The plain case to compare the other movie nodes with: five editing commands,
                   // then all clip commands. The editing texts say "Clip" and not "node", the name
                   // given here. No clip is needed, since the commands are offered whether or not
                   // they could run.
                   return one(std::make_shared<marquelle::testing::ClipNode>(nullptr, "node"));
                 },
                 QStringList{"Rename Clip", "Delete Clip", "Copy Clip", "Cut Clip", "Paste"} +
                     kClipCommands},
        NodeKind{"Project", [](const std::string&) { return one(std::make_shared<Project>()); },
                 kClipCommands.mid(1) + QStringList{"Save", "Save As...", "Close <name>"}},
        NodeKind{
            "ImportedMovie",
            [](const std::string& dir) {
              // The movie is given as a list with one path, the directory of frames. This kind
              // offers no delete, copy or cut; it is taken away with Close, which stands after the
              // clip commands and before the kind's own ones.
              return one(std::make_shared<ImportedMovieNode>(std::vector<std::string>{dir}));
            },
            QStringList{"Rename Imported Movie", "Paste"} + kClipCommands +
                QStringList{"Close <name>", "Create Clip", "Make Movie File...", "Make Images..."}},
        NodeKind{"Streams", [](const std::string&) { return one(std::make_shared<StreamsNode>()); },
                 QStringList{"Copy Action Streams", "Paste", "Play", "Rewind", "Fast Forward",
                             "Go to Last Frame", "Create Stream"}},
        NodeKind{
            "ProjectsRoot",
            [](const std::string&) { return one(std::make_shared<Projects>(nullptr, nullptr)); },
            {"Open...", "Save All"}},
        NodeKind{"Stream", [](const std::string&) { return one(std::make_shared<StreamNode>()); },
                 // The editing commands name the type, "Stream " with its blank.
                 QStringList{"Rename Stream ", "Delete Stream ", "Copy Stream ", "Cut Stream ",
                             "Paste"} +
                     kClipCommands.mid(1) +
                     QStringList{"Create Control Frame", "Create Rectangle", "Create Polygon",
                                 "Delete Shape", "Stream Properties...",
                                 "Convert Rectangle to Polygon", "Insert Vertex", "Remove Vertex"}},
        NodeKind{"VideoClip",
                 [](const std::string& dir) {
                   // The node takes ownership of the clip through the unique_ptr, so nothing else
                   // has to be returned with it.
                   return one(std::make_shared<VideoClipNode>(
                       std::make_unique<VideoClip>(std::vector<std::string>{dir})));
                 },
                 // Unnamed until attached, so the editing commands name the type.
                 QStringList{"Rename Video Clip", "Delete Video Clip", "Copy Video Clip",
                             "Cut Video Clip", "Paste"} +
                     kClipCommands + QStringList{"Create Clip", "Make Images..."}},
        NodeKind{"Analysable",
                 [](const std::string& dir) {
                   // Built from the same clip as the VideoClip row, and its editing commands also
                   // say "Video Clip", but the list differs: there is no copy, cut, "Drop Frames"
                   // or "Create Clip", and "Create Analysis" comes last.
                   return one(std::make_shared<AnalysableNode>(
                       std::make_unique<VideoClip>(std::vector<std::string>{dir})));
                 },
                 QStringList{"Rename Video Clip", "Delete Video Clip", "Paste"} +
                     kClipCommands.mid(1) + QStringList{"Make Images...", "Create Analysis"}},
        NodeKind{"Analysis", [](const std::string&) { return one(AnalysisNodeImpl::create()); },
                 QStringList{"Rename Analysis", "Delete Analysis", "Copy Analysis",
                             "Cut Analysis", "Paste"} +
                     kClipCommands.mid(1) + kAnalysisCommands},
        NodeKind{"AnalysisInAProject",
                 [](const std::string& dir) {
                   // The project makes its own copy of the clip, so the temporary one may go at
                   // the end of this statement.
                   auto project = std::make_shared<Project>(
                       *std::make_unique<VideoClip>(std::vector<std::string>{dir}), "shot");
                   // The first child of the project is the analysable node, and that node's first
                   // child is the analysis under test. The analysis stands first because the tests
                   // look at the front element; the project follows to keep the nodes above it
                   // alive. Compared with the Analysis row, being inside a project adds three
                   // commands at the end, from "Create Scene" to "Create Exposure Balanced Clip".
                   return std::vector<framework::BaseNodePtr>{project->child(0)->child(0),
                                                              project};
                 },
                 QStringList{"Rename Analysis", "Delete Analysis", "Copy Analysis",
                             "Cut Analysis", "Paste"} +
                     kClipCommands.mid(1) + kAnalysisCommands +
                     QStringList{"Create Scene", "Create Scene (transfer transparency)",
                                 "Create Exposure Balanced Clip"}},
        NodeKind{"RollingShutter",
                 [](const std::string&) { return one(RollingShutterNodeImpl::create()); },
                 // Neither delete nor cut: the node's own delete takes their place.
                 QStringList{"Rename Rolling Shutter", "Copy Rolling Shutter", "Paste"} +
                     kClipCommands.mid(1) +
                     QStringList{"Delete Rolling Shutter", "Set Analysis",
                                 "Set Rolling Shutter Properties..."}},
        NodeKind{"ControlFrame",
                 [](const std::string&) {
                   // A control frame is named after its clip's frame.
                   static marquelle::testing::ScriptedClip clip(5, 64, 64);
                   // The parent is given the clip's address. The clip is static, so it still
                   // exists when the tests use the nodes after this function has returned.
                   auto parent = std::make_shared<marquelle::testing::ClipNode>(&clip, "node");
                   auto frame = std::make_shared<ControlFrameNode>(3);
                   // The frame has to be attached before it is returned, because it reaches the
                   // clip that its name depends on through its parent.
                   parent->addChild(frame);
                   // The frame comes first as the node under test, and the parent is returned with
                   // it so that it outlives this function. The expected list has neither rename
                   // nor paste, and of the clip commands only the four player ones.
                   return std::vector<framework::BaseNodePtr>{frame, parent};
                 },
                 {"Delete Control Frame", "Copy Control Frame", "Cut Control Frame", "Play",
                  "Rewind", "Fast Forward", "Go to Last Frame"}},
        NodeKind{"CameraMove",
                 [](const std::string&) {
                   // No name is passed, yet the editing commands are expected to say "New Camera
                   // Move", so that text is the node's own default. A change of the default
                   // changes the first four entries of this row.
                   return one(std::make_shared<CameraMoveNode>(320, 240, 10, 2.0, 25.0));
                 },
                 QStringList{"Rename New Camera Move", "Delete New Camera Move",
                             "Copy New Camera Move", "Cut New Camera Move", "Paste"} +
                     kClipCommands.mid(1) +
                     QStringList{"Rotate frame", "Add Control Frame", "Smooth Camera Move",
                                 "Set focal length", "Camera Move Properties...",
                                 "Extend Camera Move...", "Cue Action...", "Copy Frame Geometry",
                                 "Paste Frame Geometry", "Create Output Clip",
                                 "Create Background Clip"}},
        NodeKind{"Scene", [](const std::string&) { return one(std::make_shared<SceneNode>()); },
                 QStringList{"Rename Scene", "Delete Scene", "Copy Scene", "Cut Scene", "Paste"} +
                     kClipCommands.mid(1) +
                     QStringList{"Create Camera Move", "Create Camera Move from Original",
                                 "Order Frames by Focal Length", "Create Avoidance Stream",
                                 "Create Background Inclusion Stream"}}),
    [](const ::testing::TestParamInfo<NodeKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marquelle::app::models
