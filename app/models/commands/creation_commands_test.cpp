// The commands that add one node to a project tree, through the controller: the protocol they
// share (one table over every creator), imports, projects, analyses, conditioned clips, control
// frames, streams and stream groups, camera moves and scenes, and what each refuses.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/exposure_balancer.h"
#include "core/movie/movie_factory.h"
#include "core/utils/sequence_pattern.h"
#include "testing/camera_moves.h"
#include "testing/indexed_clip_directory.h"
#include "testing/indexed_movies.h"
#include "testing/memory_movie.h"
#include "testing/prototype_names.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/test_node_kinds.h"
#include "testing/wait.h"

namespace marquelle::app::models::commands {
namespace {

namespace fs = std::filesystem;
using framework::BaseNode;
using framework::BaseNodePtr;
using framework::Command;
using framework::CommandPtr;
using framework::Controller;
using framework::Selection;
using marquelle::testing::ClipNode;
using marquelle::testing::clonePrototype;
using marquelle::testing::ScriptedClip;

// The length shared by the imported directory, the rendered images and most scripted clips.
// Expectations are written from it, so a stream's last control frame is expected at kFrames - 1,
// which is 5.
constexpr int kFrames = 6;

// The clone of the import node's Create Project, offered last while a projects root lives.
std::shared_ptr<CreateProjectCmd> createProject(const BaseNode& node) {
  // The index counts back from the end, so this holds only while Create Project is the import
  // node's last command; another kind in that place makes the cast give null. The node's own
  // prototype is cloned and never run.
  auto create = std::dynamic_pointer_cast<CreateProjectCmd>(
      node.command(node.commandCount() - 1).clone());
  // The check has to be a non-fatal one: gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one. After a failure the caller therefore still receives the
  // null pointer.
  EXPECT_TRUE(create);
  return create;
}

// The rectangle of the stream's control frame's first shape.
core::geometry::Rectangle<int> rectangleOf(StreamNode& stream, int controlFrame) {
  // A control frame whose first shape is of another kind gives null here. The helper then reports
  // the failure and returns a default rectangle, so the caller's comparison goes on without
  // dereferencing null.
  auto* shape =
      dynamic_cast<RectangleSubject*>(stream.getControlFrame(controlFrame).getShape(0).get());
  EXPECT_NE(nullptr, shape);
  return shape == nullptr ? core::geometry::Rectangle<int>() : shape->getRect();
}

// The node's stream group of that kind, or null.
StreamsNode* findGroup(const BaseNode& node, int streamType) {
  // Children of other kinds cast to null and are passed over, and the first group of the kind
  // wins. The raw pointer holds no share in the node: it is good only while the tree or someone
  // else keeps the group.
  for (int i = 0; i < node.childCount(); ++i) {
    auto* group = dynamic_cast<StreamsNode*>(node.child(i).get());
    if (group != nullptr && group->getStreamType() == streamType) return group;
  }
  return nullptr;
}

// The frame indices in the stream's own order, unsorted, so a comparison with a list such as {0,
// 2, 5} checks the order of the control frames as well as their positions.
std::vector<int> controlFrames(StreamNode& stream) {
  std::vector<int> frames;
  for (int i = 0; i < stream.getControlFrameCount(); ++i)
    frames.push_back(stream.getControlFrame(i).getFrameIndex());
  return frames;
}

// The import tree and the project tree of the main window, with their selections; an imported
// PNG directory, current in the import tree; and a project made from it whose analysis is
// complete, with a scene over it. Public, for the creators' table.
class Creation : public ::testing::Test {
 public:
  // Builds everything by direct calls, without the controller, so each test starts with an empty
  // undo history. Each tree gets its root before a Selection is made on it, and the projects root
  // is handed the import tree's selection, because Create Project asks that selection which movie
  // is current.
  void SetUp() override {
    mFrameDirectory = marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames",
                                                                    kFrames, 64, 64);
    mImportRoot = std::make_shared<ImportExportNode>(&mImportTree);
    mImportTree.setRoot(mImportRoot);
    mImportSelection = std::make_unique<Selection>(&mImportTree);
    mProjects = std::make_shared<Projects>(&mProjectTree, mImportSelection.get());
    mProjectTree.setRoot(mProjects);
    mProjectSelection = std::make_unique<Selection>(&mProjectTree);

    mImported = std::make_shared<ImportedMovieNode>(mFrameDirectory);
    mImportRoot->addChild(mImported);
    // Without this the import tree has no current movie and Create Project refuses to run; the
    // tests that need the refusal select the import root instead.
    mImportSelection->select(mImported.get());

    mProject = std::make_shared<Project>(*mImported->getVideoClipModel(), "shot");
    mProjects->addChild(mProject);
    // A new project already brings its first analysable node, and that one its first analysis.
    // Both are taken by position, so the fixture depends on each of them being child 0 of its
    // parent.
    mAnalysable = std::dynamic_pointer_cast<AnalysableNode>(mProject->child(0));
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(mAnalysable->child(0));
    // Held in a variable because setAnalysisResults exchanges its argument with what the analysis
    // held. The results must be complete before the scene is made and before the creators are
    // asked, since scenes and conditioned clips refuse a partial analysis.
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        mAnalysis->getVideoClipModel()->getFrameSequence());
    mAnalysis->setAnalysisResults(results);
    mScene = std::make_shared<SceneNode>(*mAnalysis, nullptr, false);
    mProject->addChild(mScene);

    // Watched last, so nothing from the set-up is in the log. Only the message is recorded, not
    // the command; an empty log at the end of a test that watches nothing else means the
    // controller reported no error.
    mLog.watch(&mController, &Controller::errorOccured, "errorOccured",
               [](const CommandPtr&, const QString& message) { return message; });
  }

  void execute(const CommandPtr& command) { mController.execute(command); }

  // The camera move the scene starts with.
  CameraMoveNode& originalMove() {
    // The move is found by position, as the first child of the scene. The reference stays good
    // because the scene keeps the node; the shared pointer here ends with the function.
    auto move = std::dynamic_pointer_cast<CameraMoveNode>(mScene->child(0));
    EXPECT_TRUE(move);
    return *move;
  }

  // The images a finished render of the original move leaves in the directory: one per frame,
  // named by the pattern fitted to the frame count.
  std::string writeRenderedImages(const std::string& name, const std::string& pattern) {
    // The frames are first written under the helper's own names and then renamed one by one, so
    // the image at index i keeps its content and becomes file number i + 1. With six frames the
    // files are numbered 1 to 6, not 0 to 5.
    const std::string directory = mDir.file(name);
    fs::create_directories(directory);
    const std::vector<std::string> written =
        marquelle::testing::writeIndexedFrames(directory, kFrames, 64, 64);
    const std::string fitted = core::utils::formatSequenceName(pattern, kFrames);
    for (int i = 0; i < kFrames; ++i) {
      // The formatted number can be longer than the conversion that stands for it in the pattern,
      // so the buffer gets 16 characters beyond the pattern's length for digits and the
      // terminator. snprintf cuts off at the given size and does not write past it.
      std::vector<char> fileName(fitted.size() + 16);
      std::snprintf(fileName.data(), fileName.size(), fitted.c_str(), i + 1);
      fs::rename(written[i], fs::path(directory) / fileName.data());
    }
    return directory;
  }

  // A background clip below the original move whose properties name a directory holding every
  // image of the move: complete, so it takes foreground clips.
  std::shared_ptr<BackgroundClipNode> renderedBackground() {
    // Attached and given its properties directly, so none of this enters the undo history and a
    // test can still compare the controller's newest command. The record is read from the node
    // first, so the fields other than the directory and the pattern keep the node's values.
    auto background = std::make_shared<BackgroundClipNode>();
    originalMove().addChild(background);
    BackgroundClipNode::Properties properties = background->getProperties();
    properties.mFilename = core::utils::Pathname(writeRenderedImages("background", "%04d.png"));
    properties.mImageFileSpec = "%04d.png";
    background->setProperties(properties);
    EXPECT_TRUE(background->isComplete());
    return background;
  }

  // Members are destroyed in reverse order, and the order here relies on it: the log goes first,
  // before the objects it watches; the trees go before the controller whose address they hold; and
  // the directory goes last, after the nodes and movies that read its files.
  marquelle::testing::TemporaryDirectory mDir;
  std::string mFrameDirectory;
  Controller mController{20};
  framework::Tree mImportTree{&mController, false};
  framework::Tree mProjectTree{&mController, false};
  std::shared_ptr<ImportExportNode> mImportRoot;
  std::unique_ptr<Selection> mImportSelection;
  std::shared_ptr<Projects> mProjects;
  std::unique_ptr<Selection> mProjectSelection;
  std::shared_ptr<ImportedMovieNode> mImported;
  std::shared_ptr<Project> mProject;
  std::shared_ptr<AnalysableNode> mAnalysable;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<SceneNode> mScene;
  marquelle::testing::SignalLog mLog;
};

// One row of the protocol table. The table is built before any fixture exists, so a row holds no
// command but a function that makes one; it runs inside the test body, after SetUp, and may use
// the fixture's nodes and add others.
struct Creator {
  const char* name;
  // The clone to run, ready for the controller.
  std::function<std::shared_ptr<framework::CreateChildNodeCmd>(Creation&)> make;
  // Whether the created node takes a child of a foreign kind (a busy test node) below it.
  bool takesForeignChild = true;
};

// gtest finds this by argument-dependent lookup and prints a failing row by its name; without it
// the parameter would be shown as raw bytes.
void PrintTo(const Creator& creator, std::ostream* out) { *out << creator.name; }

// Joins the fixture with the table's parameter, so the one test body below runs once for each row,
// each time on freshly built trees.
class CreationProtocol : public Creation, public ::testing::WithParamInterface<Creator> {
 protected:
  // The tree model looks at the parents, so the test reaches them through it.
  static BaseNode* parentOf(const framework::CreateChildNodeCmd& command) {
    return &command.getNode();
  }
};

// Follows one command through check, run, undo and redo. After the run the new node is the last
// word in the selection, after the undo its parent is, and the redo attaches the very same node.
// The log fixes the order in which the controller and the parent announce all this.
TEST_P(CreationProtocol, AttachesDetachesAndAttachesTheSameNodeAgain) {
  const std::shared_ptr<framework::CreateChildNodeCmd> command = GetParam().make(*this);
  ASSERT_TRUE(command);
  BaseNode* parent = parentOf(*command);
  ASSERT_NE(nullptr, parent);
  // The tree is told by the parent, not by the node that offers the command: Create Project is
  // offered in the import tree but adds to the projects root, so it belongs with the project
  // tree's selection.
  const bool inImportTree = parent == mImportRoot.get();
  Selection* selection = inImportTree ? mImportSelection.get() : mProjectSelection.get();
  // Has to come before the run: the command moves the current node of the selection it was given,
  // to the child when it executes and back to the parent when it is undone.
  command->setSelection(selection);
  ASSERT_TRUE(mController.checkCanExecute(command));
  // Counted after the row's function has run, since several rows add nodes of their own while they
  // prepare the command.
  const int children = parent->childCount();

  // The state is recorded as a number at the moment of the signal. In the expected texts below, 2
  // is what an executed command shows and 5 what an undone one shows.
  mLog.watch(&mController, &Controller::finished, "finished",
             [](const CommandPtr& c) { return QString::number(c->getState()); });
  mLog.watch(&mController, &Controller::undoName, "undoName");
  mLog.watch(parent, &framework::BaseSubject::subjectChanged, "parent.subjectChanged",
             [](const framework::BaseSubject&, bool undone) {
               return marquelle::testing::describeArgument(undone);
             });
  execute(command);
  EXPECT_EQ(Command::Executed, command->getState());
  const BaseNodePtr child = command->getChild();
  ASSERT_TRUE(child);
  EXPECT_EQ(children + 1, parent->childCount());
  EXPECT_EQ(parent, child->parent());
  EXPECT_EQ(child.get(), selection->currentNode());
  // The controller's run announces the menus first, then the command's end, then the change.
  EXPECT_EQ(QString("undoName(\"\") finished(2) undoName(\"%1\") parent.subjectChanged(false)")
                .arg(command->name()),
            mLog.text());

  // A node below that is busy holds the creation.
  if (GetParam().takesForeignChild) {
    // Added directly to the new node, below the command's reach. While this descendant is busy the
    // creation may not be undone, as that would detach a node at work; it is taken off again so
    // that the undo finds the child as it was made.
    auto busy = std::make_shared<marquelle::testing::CountingNode>("busy");
    child->addChild(busy);
    busy->setBusy(true);
    EXPECT_FALSE(command->canUndo());
    busy->setBusy(false);
    child->removeChild(busy);
  }
  ASSERT_TRUE(command->canUndo());

  const std::weak_ptr<BaseNode> kept = child;
  // Drops the entries of the run and of the busy node, so the next comparison sees the undo alone.
  mLog.clear();
  mController.undo();
  EXPECT_EQ(Command::Undone, command->getState());
  EXPECT_EQ(children, parent->childCount());
  EXPECT_EQ(nullptr, child->parent());
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(parent, selection->currentNode());
  // The undo name is empty after the undo as well, because this command was the only one in the
  // history. A row that ran its preparations through the controller would leave another name here.
  EXPECT_EQ("undoName(\"\") finished(5) undoName(\"\") parent.subjectChanged(true)", mLog.text());

  mController.redo();
  EXPECT_EQ(Command::Executed, command->getState());
  // The redo must not make a second node: whatever already refers to the first one would then
  // point at a node outside the tree.
  EXPECT_EQ(child, command->getChild());
  EXPECT_EQ(parent, child->parent());
  EXPECT_EQ(children + 1, parent->childCount());
  // The log was last cleared before the undo, so this covers the undo and the redo together.
  EXPECT_TRUE(mLog.text().contains("errorOccured") == false) << mLog.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryCreator, CreationProtocol,
    ::testing::Values(
        Creator{"ImportDirectory",
                [](Creation& t) {
                  // The three import commands of the root differ only in the ImportType argument,
                  // which picks the prototype to clone. A clone starts without a file and cannot
                  // execute until one is set.
                  auto c = clonePrototype<FileImportCmd<ImportType::ImageDirectory>>(*t.mImportRoot);
                  c->setFile(t.mFrameDirectory);
                  return c;
                }},
        Creator{"ImportMovieFile",
                [](Creation& t) {
                  auto c = clonePrototype<FileImportCmd<ImportType::MovieFile>>(*t.mImportRoot);
                  c->setFile(marquelle::testing::encodeIndexedMovie(
                      t.mDir.path().string(), marquelle::testing::standardMovieFixtures().at(2), 8,
                      64, 64));
                  return c;
                }},
        Creator{"ImportImageFiles",
                [](Creation& t) {
                  auto c = clonePrototype<FileImportCmd<ImportType::ImageFiles>>(*t.mImportRoot);
                  std::vector<std::string> files;
                  for (const auto& entry : fs::directory_iterator(t.mFrameDirectory))
                    files.push_back(entry.path());
                  // directory_iterator gives the entries in no specified order, so the list is
                  // sorted to make the command receive the same order on every run.
                  std::sort(files.begin(), files.end());
                  c->setFiles(files);
                  return c;
                }},
        Creator{"CreateProject",
                [](Creation& t) { return createProject(*t.mImported); }},
        Creator{"CreateAnalysis",
                [](Creation& t) { return clonePrototype<CreateAnalysisCmd>(*t.mAnalysable); }},
        Creator{"CreateConditionedClip",
                [](Creation& t) { return clonePrototype<CreateConditionedClipCmd>(*t.mAnalysis); }},
        Creator{"CreateRollingShutter",
                [](Creation& t) { return clonePrototype<CreateRollingShutterCmd>(*t.mAnalysis); }},
        Creator{"CreateScene",
                [](Creation& t) { return clonePrototype<CreateSceneCmd<false>>(*t.mAnalysis); }},
        Creator{"CreateSceneTransferTransparency",
                [](Creation& t) { return clonePrototype<CreateSceneCmd<true>>(*t.mAnalysis); }},
        Creator{"OpenForAnalysis",
                [](Creation& t) {
                  // Made and its clip written (the frames the directory holds) outside the
                  // controller's history.
                  auto balance = clonePrototype<CreateConditionedClipCmd>(*t.mAnalysis);
                  balance->doExecute();
                  auto node = std::dynamic_pointer_cast<ConditionedClipNode>(balance->getChild());
                  EXPECT_TRUE(node);
                  // Opening for analysis is refused until the conditioned clip has been written.
                  // Pointing the record at the frames of the imported directory stands for that,
                  // without running a render.
                  OutputClipProperties written;
                  written.mFilename = core::utils::Pathname(t.mFrameDirectory);
                  // The pattern has to match the names of the files in that directory; otherwise
                  // the node finds no written clip and the row fails at the controller's check.
                  written.mImageFileSpec = "frame-%04d.png";
                  node->setProperties(written);
                  return clonePrototype<CreateAnalysableCmd>(*node);
                }},
        Creator{"CreateCameraMove",
                [](Creation& t) { return clonePrototype<CreateCameraMove>(*t.mScene); }},
        Creator{"CreateCameraMoveFromSource",
                [](Creation& t) { return clonePrototype<CreateCameraMoveFromSource>(*t.mScene); }},
        Creator{"CreateInclusionStreams",
                [](Creation& t) {
                  // Inclusion and not Avoidance: a scene takes one group of each kind and this one
                  // starts with an avoidance group, so an avoidance creator would be refused.
                  return clonePrototype<CreateStreamsCmd<StreamsNode::Inclusion>>(*t.mScene);
                }},
        Creator{"CreateStream",
                [](Creation& t) {
                  // Uses the group the scene starts with, so the row also checks adding a stream
                  // to a group that is already in the tree. This row and the next leave out the
                  // busy test node, which their created nodes do not take.
                  StreamsNode* avoidance = findGroup(*t.mScene, StreamsNode::Avoidance);
                  EXPECT_NE(nullptr, avoidance);
                  return clonePrototype<CreateStreamCmd>(*avoidance);
                },
                false},
        Creator{"CreateControlFrame",
                [](Creation& t) {
                  // A stream made for this row and attached below the analysis, so it hangs in the
                  // project tree before its command is cloned. The clone's parent is this stream,
                  // which the table's run then counts and watches.
                  auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
                  t.mAnalysable->child(0)->child(0)->addChild(stream);
                  return clonePrototype<CreateControlFrameCmd>(*stream);
                },
                false},
        Creator{"CreateOutputClip",
                [](Creation& t) {
                  return clonePrototype<CreateOutputClipCmd<OutputClipNode>>(t.originalMove());
                }},
        Creator{"CreateBackgroundClip",
                [](Creation& t) {
                  return clonePrototype<CreateOutputClipCmd<BackgroundClipNode>>(t.originalMove());
                }},
        Creator{"CreateForegroundClip", [](Creation& t) {
                  // A background clip takes foreground clips only when every image of its move is
                  // there, so the row prepares a rendered one. The temporary shared pointer may go
                  // at the end of the statement, because the camera move keeps the node.
                  return clonePrototype<CreateOutputClipCmd<ForegroundClipNode>>(
                      *t.renderedBackground());
                }}));

// A creator whose node can be made once only: for the check, not for the run.
class MadeOnce : public framework::CreateChildNodeCmd {
 public:
  using CreateChildNodeCmd::CreateChildNodeCmd;
  CommandPtr clone() const override { return nullptr; }
  BaseNodePtr makeChild() override {
    // The first call returns a node and leaves the counter at 1; from the second call on the
    // result is null. The check before a run uses up the one node, so the run itself gets nothing.
    return mMade++ == 0 ? std::make_shared<marquelle::testing::CountingNode>() : nullptr;
  }

 private:
  int mMade = 0;
};

// Passes the check and fails in the run, which a plain refusal never reaches. The failed command
// must add no child and must not enter the history, as there would be nothing for its undo to
// detach.
TEST_F(Creation, AChildThatCannotBeMadeFailsTheCommandAndLeavesTheTree) {
  auto node = std::make_shared<marquelle::testing::CountingNode>("parent");
  mProject->addChild(node);
  const auto command = std::make_shared<MadeOnce>(*node);
  mController.execute(command);
  EXPECT_EQ("errorOccured(CreateChildNodeCmd:: make child failed on doExecute )", mLog.text());
  EXPECT_EQ(Command::ExecuteFailed, command->getState());
  EXPECT_EQ(0, node->childCount());
  EXPECT_FALSE(mController.canUndo());
}

// Both camera move creators need the camera move of the scene's clip. They are refused at the
// controller's check, so the text is that of a command that can't execute, and the scene's
// children stay untouched.
TEST_F(Creation, ARefusedCreatorLeavesTheTreeAsItWas) {
  // A scene whose clip has no camera move.
  auto scene = std::make_shared<marquelle::testing::ScriptedScene>(kFrames, 64, 48);
  mProject->addChild(scene);
  const int children = scene->childCount();
  for (const CommandPtr& command :
       {CommandPtr(clonePrototype<CreateCameraMoveFromSource>(*scene)),
        CommandPtr(clonePrototype<CreateCameraMove>(*scene))}) {
    // Cleared for each command, so the text checked below belongs to this one and not to the
    // refusal before it.
    mLog.clear();
    mController.execute(command);
    EXPECT_TRUE(mLog.text().startsWith("errorOccured(")) << mLog.text().toStdString();
    EXPECT_TRUE(mLog.text().contains("Can't execute command")) << mLog.text().toStdString();
    EXPECT_EQ(Command::ExecuteFailed, command->getState());
  }
  EXPECT_EQ(children, scene->childCount());
}

// --- Imports ---

TEST_F(Creation, ImportPrototypesAreNamedAndNeverExecutable) {
  // The prototypes are there to be named in a menu and cloned. A clone has no file yet, so it is
  // as little executable as the prototype it came from; the dialog's choice has to be set first.
  const struct {
    CommandPtr command;
    const char* name;
  } cases[] = {
      {clonePrototype<FileImportCmd<ImportType::MovieFile>>(*mImportRoot), "Import Movie File ..."},
      {clonePrototype<FileImportCmd<ImportType::ImageDirectory>>(*mImportRoot),
       "Import Images from Directory ..."},
      {clonePrototype<FileImportCmd<ImportType::ImageFiles>>(*mImportRoot), "Import Images ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.name, c.command->name());
    EXPECT_EQ(mImportRoot.get(), c.command->subject());
    EXPECT_FALSE(c.command->canExecute());
    // Asks the root's own first prototype, not a clone, to show that the object offered by the
    // node cannot be run by mistake.
    EXPECT_FALSE(mImportRoot->command(0).canExecute());
  }
}

// Importing does not look for a node that already shows the same file, so two imports give two
// nodes, appended in order. The second half removes the file between undo and redo, to show that a
// redo asks the command again whether it can execute.
TEST_F(Creation, OneMovieImportedTwiceMakesTwoNodesInOrderAndARedoNeedsTheFile) {
  const std::string movie = marquelle::testing::encodeIndexedMovie(
      mDir.path().string(), marquelle::testing::standardMovieFixtures().at(2), 8, 64, 64);
  const int before = mImportRoot->childCount();
  std::vector<std::shared_ptr<FileImportCmd<ImportType::MovieFile>>> imports;
  for (int i = 0; i < 2; ++i) {
    auto import = clonePrototype<FileImportCmd<ImportType::MovieFile>>(*mImportRoot);
    import->setFile(movie);
    execute(import);
    ASSERT_EQ(Command::Executed, import->getState());
    imports.push_back(import);
  }
  ASSERT_EQ(before + 2, mImportRoot->childCount());
  EXPECT_EQ(imports[0]->getChild(), mImportRoot->child(before));
  EXPECT_EQ(imports[1]->getChild(), mImportRoot->child(before + 1));
  EXPECT_NE(imports[0]->getChild(), imports[1]->getChild());

  mController.undo();
  ASSERT_EQ(Command::Undone, imports[1]->getState());
  // Removed only after the undo: the second import is then the one to redo, while the first stays
  // executed and keeps its node in the tree.
  fs::remove(movie);
  EXPECT_FALSE(imports[1]->canExecute());
  mLog.clear();
  mController.redo();
  // A refused redo changes nothing: the command stays undone, and the root still holds only the
  // node of the first import, so the count is before + 1.
  EXPECT_EQ("errorOccured(Can't redo)", mLog.text());
  EXPECT_EQ(Command::Undone, imports[1]->getState());
  EXPECT_EQ(before + 1, mImportRoot->childCount());
}

TEST_F(Creation, ImageDirectoriesAndListsImportAndBadListsAreRefusedWithTheMovieLayersText) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(mFrameDirectory)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  auto list = clonePrototype<FileImportCmd<ImportType::ImageFiles>>(*mImportRoot);
  list->setFiles(files);
  execute(list);
  EXPECT_EQ(Command::Executed, list->getState());
  auto node = std::dynamic_pointer_cast<ImportedMovieNode>(list->getChild());
  ASSERT_TRUE(node);
  EXPECT_EQ(kFrames, node->getVideoClipModel()->getFrameCount());

  const std::string random = mDir.file("random.mp4");
  {
    // The inner scope closes the stream, which flushes the bytes to disk before anything reads the
    // file.
    std::ofstream out(random, std::ios::binary);
    // Fixed bytes that look random, the same on every run: the values are 0, 138, 25 and so on,
    // all below 251. The file exists and has content, yet is no movie, which tells this case apart
    // from the missing file.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) % 251));
  }
  const std::string movie = marquelle::testing::encodeIndexedMovie(
      mDir.path().string(), marquelle::testing::standardMovieFixtures().at(2), 8, 64, 64);
  // Four ways to fail: no name at all, a file that does not exist, one that is no movie, and a
  // playlist. The playlist names a movie encoded like the ones that import well elsewhere, so it
  // is refused for being a playlist and not for what it lists.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {mDir.file("missing.mp4")},
      {random},
      {marquelle::testing::writePlaylist(mDir.path().string(), {movie})},
  };
  const int children = mImportRoot->childCount();
  for (const auto& names : refused) {
    SCOPED_TRACE(names.empty() ? std::string("(empty)") : names.front());
    auto import = clonePrototype<FileImportCmd<ImportType::MovieFile>>(*mImportRoot);
    import->setFiles(names);
    EXPECT_FALSE(import->canExecute());
    // The command's refusal and the movie layer's check must agree on the same list: a non-empty
    // result is the layer's message about it.
    EXPECT_FALSE(core::movie::checkMovieFiles(names).empty());
    mController.execute(import);
    EXPECT_EQ(Command::ExecuteFailed, import->getState());
  }
  EXPECT_EQ(children, mImportRoot->childCount());
}

// --- Projects, analyses, conditioned clips ---

TEST_F(Creation, CreateProjectTwiceMakesTwoProjectsEachOverItsOwnClip) {
  const int before = mProjects->childCount();
  std::vector<std::shared_ptr<Project>> made;
  for (int i = 0; i < 2; ++i) {
    // Each project needs its own clone, since a command that has been executed does not run a
    // second time; its child is already in the tree.
    auto create = createProject(*mImported);
    EXPECT_EQ("Create Project", create->name());
    execute(create);
    ASSERT_EQ(Command::Executed, create->getState());
    made.push_back(std::dynamic_pointer_cast<Project>(create->getChild()));
    ASSERT_TRUE(made.back());
  }
  EXPECT_EQ(before + 2, mProjects->childCount());
  // An executed one is not run again: its project would be attached twice.
  EXPECT_FALSE(mController.getUndoCommand()->canExecute());
  VideoClipModel* first = made[0]->getVideoClipModel();
  VideoClipModel* second = made[1]->getVideoClipModel();
  // Each project makes its own clip model over the same frames. With a shared one, work in one
  // project would show in the other and in the import tree.
  EXPECT_NE(first, second);
  EXPECT_NE(mImported->getVideoClipModel(), first);
  EXPECT_EQ(kFrames, first->getFrameCount());

  // A redo is offered whatever the import tree shows by then.
  mController.undo();
  // Moves the import selection off the movie, so a new Create Project is refused. The redo must
  // still be offered: its project was made in the first run and only has to be attached again.
  mImportSelection->select(mImportRoot.get());
  EXPECT_FALSE(createProject(*mImported)->canExecute());
  EXPECT_TRUE(mController.canRedo());
  mController.redo();
  EXPECT_EQ(before + 2, mProjects->childCount());
  EXPECT_EQ(made[1], mProjects->child(before + 1));
}

TEST_F(Creation, CreateProjectNeedsACurrentMovieInTheImportTree) {
  auto create = createProject(*mImported);
  // The clone was made while the movie was current. That it refuses now shows that it reads the
  // selection when asked and not when cloned.
  mImportSelection->select(mImportRoot.get());
  EXPECT_FALSE(create->canExecute());
  // A projects root without an import selection. The command has to cope with the null pointer: it
  // refuses, and makeChild gives null instead of looking for a current node.
  Projects without(nullptr, nullptr);
  EXPECT_FALSE(CreateProjectCmd(without).canExecute());
  EXPECT_EQ(nullptr, CreateProjectCmd(without).makeChild());
  // The root of the projects may be made again: the newest one is live.
  mImportSelection->select(mImported.get());
}

TEST_F(Creation, AnExposureBalancedClipNeedsACompleteIdleAnalysisAndAConditioner) {
  auto create = clonePrototype<CreateConditionedClipCmd>(*mAnalysis);
  EXPECT_EQ("Create Exposure Balanced Clip", create->name());
  ASSERT_TRUE(create->getConditioner());
  EXPECT_TRUE(create->canExecute());
  // Each clone conditions with its own copy.
  auto again = std::dynamic_pointer_cast<CreateConditionedClipCmd>(create->clone());
  // A conditioner shared between clones would let one clip's conditioning change another's, as
  // each node goes on using the conditioner of the command that made it.
  EXPECT_NE(create->getConditioner(), again->getConditioner());
  // No conditioner: never.
  CreateConditionedClipCmd without(*mAnalysable, *mAnalysis);
  EXPECT_FALSE(without.canExecute());
  EXPECT_FALSE(std::dynamic_pointer_cast<CreateConditionedClipCmd>(without.clone())->canExecute());
  // An incomplete analysis: not yet.
  core::clip::AnalysisResults partial = marquelle::testing::stepResults(
      mAnalysis->getVideoClipModel()->getFrameSequence(), 2);
  mAnalysis->setAnalysisResults(partial);
  EXPECT_FALSE(create->canExecute());
  // Calling it again with the same variable is no repetition. The first call put the partial
  // results into the analysis and left the complete ones in the variable; this one changes them
  // back, so the same clone can execute now.
  mAnalysis->setAnalysisResults(partial);
  execute(create);
  ASSERT_EQ(Command::Executed, create->getState());
  auto node = std::dynamic_pointer_cast<ConditionedClipNode>(create->getChild());
  ASSERT_TRUE(node);
  // The node and the command share the conditioner.
  EXPECT_EQ(create->getConditioner(), node->getFrameConditioner());
}

TEST_F(Creation, AConditionedClipIsOpenedForAnalysisOnceWrittenAndScenesTakeItsClip) {
  auto balance = clonePrototype<CreateConditionedClipCmd>(*mAnalysis);
  execute(balance);
  auto node = std::dynamic_pointer_cast<ConditionedClipNode>(balance->getChild());
  ASSERT_TRUE(node);
  auto open = clonePrototype<CreateAnalysableCmd>(*node);
  EXPECT_EQ("Open for Analysis", open->name());
  EXPECT_EQ(mProject.get(), open->subject());
  // Nothing written yet: nothing to open, and a scene takes the clip it conditions.
  EXPECT_FALSE(open->canExecute());
  // The scene command takes the written clip if there is one and else the clip the node
  // conditions. Nothing is written yet, so it is the latter; the same question is asked again
  // after the properties have run.
  EXPECT_EQ(node->getVideoClipModel(), clonePrototype<CreateSceneCmd<false>>(*node)->getClip());
  EXPECT_NE(nullptr, node->getVideoClipModel());

  auto properties = clonePrototype<SetConditionedClipPropertiesCmd>(*node);
  EXPECT_EQ(node->name() + " Properties...", properties->name());
  EXPECT_EQ(node.get(), properties->subject());
  OutputClipProperties written;
  written.mFilename = core::utils::Pathname(mFrameDirectory);
  written.mImageFileSpec = "frame-%04d.png";
  // The pattern is formatted with one frame number, so each of these would go wrong: a string
  // conversion, a conversion that writes through a pointer, a path that leaves the directory, and
  // two conversions for one number.
  for (const char* refused : {"%s.tif", "%n%04d.tif", "../%04d.tif", "%04d%04d.tif"}) {
    SCOPED_TRACE(refused);
    OutputClipProperties bad = written;
    bad.mImageFileSpec = refused;
    properties->setProperties(bad);
    EXPECT_FALSE(properties->canExecute());
  }
  // The same command object is used again after the refused patterns, so a bad record must not
  // stick to it: only the last record set counts.
  properties->setProperties(written);
  // The dialog starts from the node's record, not the held one.
  EXPECT_EQ("%04d.tif", properties->getProperties().mImageFileSpec);
  execute(properties);
  ASSERT_EQ(Command::Executed, properties->getState()) << mLog.text().toStdString();
  EXPECT_EQ("frame-%04d.png", node->getProperties().mImageFileSpec);
  // The frames the directory holds are the written clip.
  ASSERT_NE(nullptr, node->getVideoClip());
  EXPECT_EQ(node->getVideoClip(), clonePrototype<CreateSceneCmd<true>>(*node)->getClip());
  // The clone was made before anything was written and was refused then. It looks at the node when
  // it is asked, so it need not be made anew.
  ASSERT_TRUE(mController.checkCanExecute(open));
  const int children = mProject->childCount();
  execute(open);
  ASSERT_EQ(Command::Executed, open->getState());
  EXPECT_EQ(children + 1, mProject->childCount());
  auto analysable = std::dynamic_pointer_cast<AnalysableNode>(open->getChild());
  ASSERT_TRUE(analysable);
  // The opened node gets a clip model of its own over the written frames, as a project does over
  // an imported movie; only the frame count has to agree.
  EXPECT_NE(node->getVideoClip(), analysable->getVideoClipModel());
  EXPECT_EQ(kFrames, analysable->getVideoClipModel()->getFrameCount());
  // The two undos take back the opening first and the properties second. The creation of the
  // conditioned clip stays in place, so the node can still be asked: it has its first pattern
  // again and no written clip.
  mController.undo();
  mController.undo();
  EXPECT_EQ("%04d.tif", node->getProperties().mImageFileSpec);
  EXPECT_EQ(nullptr, node->getVideoClip());
  EXPECT_EQ("", mLog.text());
}

// --- Control frames and streams ---

// A stream under a movie node over a scripted clip.
class StreamCreation : public Creation {
 protected:
  // The base set-up has to run first, as it prepares the controller these tests execute through.
  // The movie node and its group stand apart from the project tree, so the scripted clip above
  // them is the one a new stream finds.
  void SetUp() override {
    Creation::SetUp();
    mNode = std::make_shared<ClipNode>(&mClip, "clip");
    mGroup = std::make_shared<StreamsNode>(StreamsNode::Avoidance);
    mNode->addChild(mGroup);
  }
  // Runs through the controller, so the creation is the newest command and a test can undo and
  // redo it straight away.
  std::shared_ptr<StreamNode> createStream() {
    auto create = clonePrototype<CreateStreamCmd>(*mGroup);
    execute(create);
    EXPECT_EQ(Command::Executed, create->getState());
    mCreate = create;
    return std::dynamic_pointer_cast<StreamNode>(create->getChild());
  }

  // Declared before the node that holds its address, so the clip is destroyed after it.
  ScriptedClip mClip{kFrames, 720, 576};
  std::shared_ptr<ClipNode> mNode;
  std::shared_ptr<StreamsNode> mGroup;
  CommandPtr mCreate;
};

TEST_F(StreamCreation, ANewStreamStandsAtTheClipsEndsWithACentredRectangle) {
  // The rectangle is x, y, width and height: a quarter of the frame as offset and half of it as
  // size, in whole numbers. 720 by 576 gives 180, 144, 360, 288, and for 1001 by 575 the fractions
  // are dropped, giving 250, 143, 500, 287. With one frame, first and last coincide and a single
  // control frame is left.
  const struct {
    int frames, width, height;
    std::vector<int> controlFrames;
    core::geometry::Rectangle<int> rectangle;
  } cases[] = {
      {kFrames, 720, 576, {0, kFrames - 1}, {180, 144, 360, 288}},
      {kFrames, 1001, 575, {0, kFrames - 1}, {250, 143, 500, 287}},
      // A frame holds one control frame at most.
      {1, 720, 576, {0}, {180, 144, 360, 288}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Length and size have to be set before the stream is made, because the creation reads them
    // once, in its first run.
    mClip.setSource(c.frames, 0);
    mClip.setFrameSize(c.width, c.height);
    const std::shared_ptr<StreamNode> stream = createStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(StreamNode::Linear, stream->getInterpolationMethod());
    EXPECT_EQ(c.controlFrames, controlFrames(*stream));
    for (int i = 0; i < stream->getControlFrameCount(); ++i) {
      EXPECT_EQ(1, stream->getControlFrame(i).getShapeCount());
      EXPECT_EQ(c.rectangle, rectangleOf(*stream, i));
    }
    // Undo and redo bring back what the first run made, nothing more.
    mController.undo();
    // The redo must attach the stream with what it has. Filling it again would give the first
    // control frame a second shape, or double the control frames.
    mController.redo();
    EXPECT_EQ(c.controlFrames, controlFrames(*stream));
    EXPECT_EQ(1, stream->getControlFrame(0).getShapeCount());
  }
}

TEST_F(StreamCreation, WithoutAClipOfKnownSizeANewStreamIsEmpty) {
  // One missing dimension is enough: the height is still 576, but no rectangle can be centred in a
  // frame without width. The stream is made all the same, just without control frames.
  mClip.setFrameSize(0, 576);
  const std::shared_ptr<StreamNode> stream = createStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(0, stream->getControlFrameCount());
  // No clip model at all.
  auto group = std::make_shared<StreamsNode>(StreamsNode::Avoidance);
  auto create = clonePrototype<CreateStreamCmd>(*group);
  execute(create);
  ASSERT_EQ(Command::Executed, create->getState());
  EXPECT_EQ(0, std::dynamic_pointer_cast<StreamNode>(create->getChild())->getControlFrameCount());
}

TEST_F(StreamCreation, AControlFrameGoesWhereThePlayerStandsAndOnlyWhereNoneIs) {
  mClip.setFrameSize(720, 576);
  const std::shared_ptr<StreamNode> stream = createStream();
  auto create = clonePrototype<CreateControlFrameCmd>(*stream);
  EXPECT_EQ("Create Control Frame", create->name());
  // Frame 0 already has the control frame the new stream came with, so the command refuses there.
  // The same clone accepts frame 2 below, which shows that it asks the player each time.
  mClip.player().standAt(0);
  EXPECT_FALSE(create->canExecute());
  mClip.player().standAt(2);
  ASSERT_TRUE(create->canExecute());
  execute(create);
  ASSERT_EQ(Command::Executed, create->getState());
  // The new control frame goes in between the existing ones, so the list stays ordered by frame
  // and is not in order of creation.
  EXPECT_EQ((std::vector<int>{0, 2, kFrames - 1}), controlFrames(*stream));
  // It takes the stream's shapes at its frame.
  EXPECT_EQ(1, stream->getControlFrame(1).getShapeCount());
  mController.undo();
  // The redo puts it back at its own frame wherever the player stands, while that one is free.
  mClip.player().standAt(3);
  // The player stands at 3 now, yet the control frame has to return to 2. Reading the player again
  // would move it, and the redo would no longer bring back the state that was undone.
  mController.redo();
  EXPECT_EQ((std::vector<int>{0, 2, kFrames - 1}), controlFrames(*stream));
  // No player: refused.
  mClip.setHasPlayer(false);
  EXPECT_FALSE(clonePrototype<CreateControlFrameCmd>(*stream)->canExecute());
}

TEST_F(Creation, ANewStreamGroupBringsOneStreamAndTheSceneTakesOneOfEachKind) {
  auto avoidance = clonePrototype<CreateStreamsCmd<StreamsNode::Avoidance>>(*mScene);
  EXPECT_EQ("Create Avoidance Stream", avoidance->name());
  EXPECT_EQ("Create Background Inclusion Stream",
            clonePrototype<CreateStreamsCmd<StreamsNode::Inclusion>>(*mScene)->name());
  EXPECT_EQ("Create Action Stream", CreateStreamsCmd<StreamsNode::Action>(*mScene).name());
  // The scene starts with an avoidance group.
  EXPECT_FALSE(mController.checkCanExecute(avoidance));
  StreamsNode* existing = findGroup(*mScene, StreamsNode::Avoidance);
  ASSERT_NE(nullptr, existing);
  // findGroup returns a raw pointer, while removeChild wants a shared one. The removal may end the
  // node's life, so the raw pointer is not used after this line.
  mScene->removeChild(existing->getSharedPtr());
  ASSERT_TRUE(mController.checkCanExecute(avoidance));
  execute(avoidance);
  ASSERT_EQ(Command::Executed, avoidance->getState());
  const BaseNodePtr group = avoidance->getChild();
  // One command brings the group with its stream already inside, so a single undo takes both away.
  // The stream is filled like one made on its own: two control frames, at the first and the last
  // frame.
  ASSERT_EQ(1, group->childCount());
  auto stream = std::dynamic_pointer_cast<StreamNode>(group->child(0));
  ASSERT_TRUE(stream);
  EXPECT_EQ(2, stream->getControlFrameCount());
  mController.undo();
  mController.redo();
  EXPECT_EQ(1, group->childCount());
  // The stream was made with the group in the first run. A redo that added it again would leave
  // two streams, or another one than later commands refer to.
  EXPECT_EQ(stream, group->child(0));
  EXPECT_EQ(2, stream->getControlFrameCount());
}

// --- Camera moves ---

// A camera move that looks along one focal length.
class FixedCameraMove : public CameraMove {
 public:
  // Both transforms are the identity, so the move adds no turn or shift of its own to what a test
  // measures.
  osg::Matrixd getRelativeTransform(int, int) override { return osg::Matrixd(); }
  osg::Matrixd getOriginTransform() override { return osg::Matrixd(); }
  // The same for every frame; the test of the default parameters expects to find this 1.5 again as
  // their focal length.
  double getFocalLength(int) override { return 1.5; }
};

// The images are only two by two, since the size a command works with comes from the scripted clip
// and not from here. What matters is their number, which gives the movie its length.
std::vector<core::image::Image<float, 3>> tinyFrames(int count) {
  std::vector<core::image::Image<float, 3>> frames;
  for (int i = 0; i < count; ++i) frames.emplace_back(2, 2);
  return frames;
}

// A clip with a camera move, a movie of its frames and the pixel aspect ratio a test sets.
class MovingClip : public ScriptedClip {
 public:
  MovingClip(int frames, int width, int height)
      : ScriptedClip(frames, width, height),
        mMovie(tinyFrames(frames)) {}
  // Null when the test has switched the move off, as for a clip that was never solved for one. The
  // clip owns the move it returns, so the pointer is good only as long as the clip.
  CameraMove* getCameraMove() override { return mHasMove ? &mMove : nullptr; }
  core::movie::Movie* getMovie() override { return &mMovie; }
  float getPixelAspectRatio() override { return mAspect; }

  float mAspect = 1.0f;
  bool mHasMove = true;
  FixedCameraMove mMove;
  marquelle::testing::MemoryMovie mMovie;
};

// Overrides where the scene gets its clip, so the commands see the scripted one and no analysis is
// needed. The clip is public because the tests change its aspect ratio or its camera move before
// they ask a command.
class MovingScene : public SceneNode {
 public:
  MovingScene(int frames, int width, int height) : mClip(frames, width, height) {}
  VideoClipModel* getVideoClipModel() override { return &mClip; }
  MovingClip mClip;
};

TEST_F(Creation, ANewCameraMoveTakesItsSizeFromTheScenesClip) {
  // The width is the clip's width times the aspect ratio, with the fraction dropped, then lowered
  // to a multiple of 16. 720 is 45 times 16 and stays; 720 times 1.1 is 792, which lies between 49
  // and 50 times 16 and becomes 784. The height stays 576 in all rows.
  const struct {
    int frames;
    float aspect;
    int width, controlFrames;
  } cases[] = {
      {kFrames, 1.0f, 720, 2},
      // 792 truncated, then a multiple of 16.
      {kFrames, 1.1f, 784, 2},
      // One frame, one control frame: its only one is turned.
      {1, 1.0f, 720, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    SCOPED_TRACE(c.frames);
    auto scene = std::make_shared<MovingScene>(c.frames, 720, 576);
    // Set before the command is cloned and asked, so both the default parameters and the run see
    // the row's aspect ratio.
    scene->mClip.mAspect = c.aspect;
    mProject->addChild(scene);
    auto create = clonePrototype<CreateCameraMove>(*scene);
    EXPECT_EQ("Create Camera Move", create->name());
    const auto parameters = create->getDefaultParameters();
    ASSERT_TRUE(parameters);
    // The frame rate is worked out from the frame count and the movie's duration, so the same
    // quotient is formed here instead of a fixed number.
    EXPECT_DOUBLE_EQ(c.frames / scene->mClip.mMovie.getDuration(), parameters->mFps);
    EXPECT_DOUBLE_EQ(1.5, parameters->mFocalLength);
    execute(create);
    ASSERT_EQ(Command::Executed, create->getState()) << mLog.text().toStdString();
    auto move = std::dynamic_pointer_cast<CameraMoveNode>(create->getChild());
    ASSERT_TRUE(move);
    EXPECT_EQ(c.width, move->getFrameWidth());
    EXPECT_EQ(576, move->getFrameHeight());
    EXPECT_EQ(c.frames, move->getFrameCount());
    EXPECT_EQ(c.controlFrames, move->getControlFrameCount());
    // Taken out directly, not by an undo, so the next row starts with the project as it was. The
    // row's creation stays in the history, and nothing in this test undoes it afterwards.
    mProject->removeChild(scene);
  }
  EXPECT_EQ("", mLog.text());
}

TEST_F(Creation, CameraMovesLookAlongTheScenesMeanRotationAndNeedACameraMove) {
  auto create = clonePrototype<CreateCameraMove>(*mScene);
  ASSERT_TRUE(mController.checkCanExecute(create));
  execute(create);
  ASSERT_EQ(Command::Executed, create->getState());
  auto move = std::dynamic_pointer_cast<CameraMoveNode>(create->getChild());
  ASSERT_EQ(2, move->getControlFrameCount());
  for (int i = 0; i < 2; ++i) {
    // Both control frames hold the same rotation, the mean over the scene's frames, so a new move
    // looks in one direction from beginning to end until it is edited.
    EXPECT_TRUE(mScene->getMeanFrameRotation() == move->getControlFrameRotation(i)) << i;
  }
  auto scene = std::make_shared<MovingScene>(kFrames, 720, 576);
  // Switched off in an otherwise usable scene, so the missing camera move is the only difference
  // from the rows that succeed above.
  scene->mClip.mHasMove = false;
  mProject->addChild(scene);
  EXPECT_FALSE(clonePrototype<CreateCameraMove>(*scene)->canExecute());
  EXPECT_FALSE(clonePrototype<CreateCameraMoveFromSource>(*scene)->canExecute());
  // The scene is a temporary that lives until the end of the full expression, long enough for the
  // clone to be made and asked, but no longer.
  EXPECT_FALSE(clonePrototype<CreateCameraMove>(
                   *std::make_shared<marquelle::testing::ScriptedScene>(kFrames, 720, 576))
                   ->canExecute());
}

// --- Scenes ---

TEST_F(Creation, ScenesNeedACompleteAnalysisWithACameraMove) {
  auto create = clonePrototype<CreateSceneCmd<false>>(*mAnalysis);
  EXPECT_EQ("Create Scene", create->name());
  EXPECT_EQ("Create Scene (transfer transparency)",
            clonePrototype<CreateSceneCmd<true>>(*mAnalysis)->name());
  // The scene is attached to the project, beside the analysable node, although the command is
  // offered by the analysis.
  EXPECT_EQ(mProject.get(), create->subject());
  EXPECT_TRUE(create->canExecute());
  core::clip::AnalysisResults partial = marquelle::testing::stepResults(
      mAnalysis->getVideoClipModel()->getFrameSequence(), 2);
  mAnalysis->setAnalysisResults(partial);
  EXPECT_FALSE(create->canExecute());
  // Puts the complete results back: the earlier call exchanged them with the partial ones, and
  // they have been in this variable since.
  mAnalysis->setAnalysisResults(partial);
  // A getter's clip is the scene's; one without camera move is refused.
  ScriptedClip still(kFrames, 64, 48);
  // The lambda refers to the local clip, so the clip has to outlive the command and its clones.
  // The analysis is complete again here, which leaves the clip without a camera move as the reason
  // for the refusal.
  CreateSceneCmd<false> fromStill(*mProject, *mAnalysis, [&still] { return &still; });
  EXPECT_FALSE(fromStill.canExecute());
  CreateSceneCmd<false> fromNothing(*mProject, *mAnalysis, [] { return nullptr; });
  EXPECT_FALSE(fromNothing.canExecute());
  // A clone must carry the getter along; falling back to the analysis would give it another clip
  // than its source.
  EXPECT_EQ(&still, std::dynamic_pointer_cast<CreateSceneCmd<false>>(fromStill.clone())->getClip());
}

// --- Output clips ---

TEST_F(Creation, TheCameraMoveTakesAnyNumberOfClipsAndABackgroundForegroundsOnceComplete) {
  CameraMoveNode& move = originalMove();
  auto output = clonePrototype<CreateOutputClipCmd<OutputClipNode>>(move);
  auto background = clonePrototype<CreateOutputClipCmd<BackgroundClipNode>>(move);
  EXPECT_EQ("Create Output Clip", output->name());
  EXPECT_EQ("Create Background Clip", background->name());
  EXPECT_EQ(&move, output->subject());
  const int children = move.childCount();
  for (int i = 0; i < 2; ++i) {
    // The order matters further down: the background creation comes last in each round, so the
    // last child of the move is a background clip. Two rounds of two kinds give the four new
    // children counted below.
    for (const auto& prototype : {CommandPtr(output), CommandPtr(background)}) {
      // A fresh clone for each round, since an executed creation is not run again.
      const CommandPtr create = prototype->clone();
      ASSERT_TRUE(create->canExecute());
      execute(create);
      EXPECT_EQ(Command::Executed, create->getState());
    }
  }
  EXPECT_EQ(children + 4, move.childCount());

  // A background clip just made is not prepared for its move: no foreground yet.
  auto fresh = std::dynamic_pointer_cast<BackgroundClipNode>(move.child(move.childCount() - 1));
  ASSERT_TRUE(fresh);
  auto foreground = clonePrototype<CreateOutputClipCmd<ForegroundClipNode>>(*fresh);
  EXPECT_EQ("Create Foreground Clip", foreground->name());
  EXPECT_EQ(fresh.get(), foreground->subject());
  EXPECT_FALSE(foreground->canExecute());
  auto properties = clonePrototype<SetOutputClipPropertiesCmd<BackgroundClipNode>>(*fresh);
  EXPECT_EQ("Background Clip Properties...", properties->name());
  // Properties over a directory without its images yet: prepared, but nothing to lay a
  // foreground over until it has rendered.
  fs::create_directories(mDir.file("empty"));
  // The record is kept in a variable and edited again further down, so the second change starts
  // from this one and differs from it only in the directory and the pattern.
  BackgroundClipNode::Properties edited = properties->getProperties();
  edited.mFilename = core::utils::Pathname(mDir.file("empty"));
  properties->setProperties(edited);
  execute(properties);
  ASSERT_EQ(Command::Executed, properties->getState());
  // The node now holds a copy of the camera move it is to be rendered for. That makes it ready to
  // render, but a foreground needs the images as well, so the next two checks differ.
  ASSERT_NE(nullptr, fresh->getCameraMoveNodeCopy());
  EXPECT_FALSE(foreground->canExecute());
  EXPECT_TRUE(fresh->canRender());
  // Moved to the images a render left, under another pattern: the clip is theirs, fitted to the
  // move, and the foreground is offered.
  properties = clonePrototype<SetOutputClipPropertiesCmd<BackgroundClipNode>>(*fresh);
  // Set before the next line, which reads the pattern back from the record to name the images it
  // writes.
  edited.mImageFileSpec = "bg%04d.png";
  edited.mFilename = core::utils::Pathname(writeRenderedImages("rendered", edited.mImageFileSpec));
  properties->setProperties(edited);
  execute(properties);
  ASSERT_EQ(Command::Executed, properties->getState());
  // The node does not keep the pattern as typed but fits its number to the frame count of the
  // move. writeRenderedImages names its files by the same function, so the names agree and the
  // clip counts as complete.
  EXPECT_EQ(core::utils::formatSequenceName("bg%04d.png", kFrames),
            fresh->getProperties().mImageFileSpec);
  EXPECT_TRUE(fresh->isComplete());
  // With every image present there is nothing left to render, so complete and renderable exclude
  // each other here.
  EXPECT_FALSE(fresh->canRender());
  ASSERT_TRUE(mController.checkCanExecute(foreground));
  execute(foreground);
  ASSERT_EQ(Command::Executed, foreground->getState());
  EXPECT_EQ(fresh.get(), foreground->getChild()->parent());
  EXPECT_TRUE(std::dynamic_pointer_cast<ForegroundClipNode>(foreground->getChild()));
  // Back in the empty directory, the clip is its again: nothing rendered there.
  mController.undo();
  mController.undo();
  EXPECT_EQ(mDir.file("empty"), fresh->getProperties().mFilename.string());
  EXPECT_FALSE(fresh->isComplete());
  EXPECT_TRUE(fresh->canRender());
  EXPECT_FALSE(foreground->canExecute());
  // The camera move takes no foreground clip, the background no other kind.
  EXPECT_FALSE(move.canAttach(std::make_shared<ForegroundClipNode>()));
  EXPECT_FALSE(fresh->canAttach(std::make_shared<OutputClipNode>()));
  EXPECT_EQ("", mLog.text());
}

// One kind's properties command through the controller: an unchanged record runs unrecorded and
// unannounced; a change is recorded, and its undo restores what the node held when it ran.
template <class Kind>
void exchangesTheRecordOfItsKind(Creation& t, Kind& node) {
  using Properties = typename Kind::Properties;
  // Asks the node anew at each call, so it can be used after every run, undo and redo. The record
  // below is the opposite: a copy that later changes do not touch.
  const auto directory = [&node] { return node.getProperties().mFilename.string(); };
  const auto edited = [&t](const Properties& from, const char* name) {
    Properties record = from;
    record.mFilename = core::utils::Pathname(t.mDir.file(name));
    return record;
  };
  t.mLog.watch(&node, &framework::BaseSubject::subjectChanged, "node.subjectChanged",
               [](const framework::BaseSubject&, bool undone) {
                 return marquelle::testing::describeArgument(undone);
               });
  // Compared by pointer and not with null: the call for the kind before ends with a redo, so the
  // history is not empty from the second kind on.
  const CommandPtr newestBefore = t.mController.getUndoCommand();

  auto unchanged = clonePrototype<SetOutputClipPropertiesCmd<Kind>>(node);
  EXPECT_EQ(node.getPlainName() + " Properties...", unchanged->name());
  EXPECT_EQ(&node, unchanged->subject());
  unchanged->setProperties(unchanged->getProperties());
  EXPECT_FALSE(unchanged->isChanged());
  t.execute(unchanged);
  EXPECT_EQ(Command::Executed, unchanged->getState());
  // A change that alters nothing is executed but not recorded; otherwise the user would have to
  // undo a step without visible effect.
  EXPECT_EQ(newestBefore, t.mController.getUndoCommand());
  EXPECT_EQ("", t.mLog.text());

  // Cloned now, run after another change: its undo gives back that change, not the record it
  // held when cloned.
  auto later = clonePrototype<SetOutputClipPropertiesCmd<Kind>>(node);
  const Properties original = node.getProperties();
  EXPECT_TRUE(later->getProperties() == original);
  // As the dialog calls it: with the record it starts from (equal: no change, the held record
  // as it is), then with the edited one.
  auto first = clonePrototype<SetOutputClipPropertiesCmd<Kind>>(node);
  Properties start = original;
  // Changes only the width of the number in the pattern. Records that differ in nothing else count
  // as equal, so the command stays unchanged and keeps the original pattern, as checked two lines
  // on.
  start.mImageFileSpec = core::utils::setSequencePatternWidth(start.mImageFileSpec, 7);
  first->setProperties(start);
  EXPECT_FALSE(first->isChanged());
  EXPECT_EQ(original.mImageFileSpec, first->getProperties().mImageFileSpec);
  first->setProperties(edited(original, "first"));
  EXPECT_TRUE(first->isChanged());
  EXPECT_EQ(t.mDir.file("first"), first->getProperties().mFilename.string());
  // A clone holds the node's record of cloning time, with the source's flag.
  auto copy = std::dynamic_pointer_cast<SetOutputClipPropertiesCmd<Kind>>(first->clone());
  EXPECT_TRUE(copy->getProperties() == original);
  EXPECT_TRUE(copy->isChanged());

  t.execute(first);
  ASSERT_EQ(Command::Executed, first->getState());
  EXPECT_EQ(t.mDir.file("first"), directory());
  // Cloned while the node held the original and run when it holds "first". The undo below must
  // lead back to "first", so the record to restore has to be taken at the time of the run.
  later->setProperties(edited(original, "later"));
  t.execute(later);
  ASSERT_EQ(Command::Executed, later->getState());
  EXPECT_EQ(t.mDir.file("later"), directory());
  EXPECT_EQ("node.subjectChanged(false) node.subjectChanged(false)", t.mLog.text());

  t.mLog.clear();
  t.mController.undo();
  EXPECT_EQ(t.mDir.file("first"), directory());
  t.mController.undo();
  EXPECT_TRUE(node.getProperties() == original);
  EXPECT_EQ(original.mFilename.string(), directory());
  EXPECT_EQ(newestBefore, t.mController.getUndoCommand());
  // Only one of the two undone changes comes back, so the node holds "first" again and the log
  // gains a single entry for a change that is not an undo.
  t.mController.redo();
  EXPECT_EQ(t.mDir.file("first"), directory());
  EXPECT_EQ("node.subjectChanged(true) node.subjectChanged(true) node.subjectChanged(false)",
            t.mLog.text());

  // File name patterns a render cannot name its files by.
  for (const char* refused :
       {"%s.tif", "%n%04d.tif", "../%04d.tif", "%04d%04d.tif", "a/%04d.tif"}) {
    SCOPED_TRACE(refused);
    auto bad = clonePrototype<SetOutputClipPropertiesCmd<Kind>>(node);
    // Starts from the node's record, so the pattern is the only thing that can make the command
    // refuse.
    Properties record = bad->getProperties();
    record.mImageFileSpec = refused;
    bad->setProperties(record);
    EXPECT_FALSE(bad->canExecute());
  }
  // The caller runs this for the next kind with the same log, and that run expects it to be empty
  // at first.
  t.mLog.clear();
}

TEST_F(Creation, EachOutputClipKindsPropertiesExchangeAndRecordOnlyAChange) {
  auto output = std::make_shared<OutputClipNode>();
  originalMove().addChild(output);
  auto background = std::make_shared<BackgroundClipNode>();
  originalMove().addChild(background);
  auto foreground = std::make_shared<ForegroundClipNode>();
  // Below a background of its own with rendered images, because the plain one above has none and
  // would take no foreground clip.
  renderedBackground()->addChild(foreground);
  {
    // A failed ASSERT in the helper leaves only the helper, and the other kinds still run; the
    // trace tells which kind a failure belongs to.
    SCOPED_TRACE("output clip");
    exchangesTheRecordOfItsKind(*this, *output);
  }
  {
    SCOPED_TRACE("background clip");
    exchangesTheRecordOfItsKind(*this, *background);
  }
  {
    SCOPED_TRACE("foreground clip");
    exchangesTheRecordOfItsKind(*this, *foreground);
  }
  EXPECT_EQ("", mLog.text());
}

// The render of an output clip, held by the test until it ends it: the generator keeps the
// report callback.
class HeldRender : public OutputClipGenerator {
 public:
  // The callback pointer leads into the clip that made the generator, so the clip has to outlive
  // it.
  HeldRender(core::clip::Renderer::ProgressCallback* callback, std::string directory,
             std::string spec)
      : mCallback(callback), mDirectory(std::move(directory)), mSpec(std::move(spec)) {}
  // The directory is created first, so the movie is opened over one that exists, even though no
  // image is ever written to it.
  std::unique_ptr<core::movie::Movie> makeMovie() override {
    fs::create_directories(mDirectory);
    return core::movie::makeImageSequenceMovie(mDirectory, mSpec, nullptr);
  }
  // Stores the callback and returns without rendering. The node therefore counts as rendering
  // until the test sends the last report itself, and no thread or timing is involved.
  void start(const ProgressCallback& callback) override { *mCallback = callback; }
  void stop() override {}
  void wait() override {}

 private:
  core::clip::Renderer::ProgressCallback* mCallback;
  std::string mDirectory;
  std::string mSpec;
};

class HeldRenderClip : public OutputClipNode {
 public:
  // Reads the properties when a render starts, so the generator writes to the directory set last,
  // and hands over the address of this clip's own callback slot.
  std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames&) override {
    return std::make_unique<HeldRender>(&mCallback, getProperties().mFilename.string(),
                                        getProperties().mImageFileSpec);
  }
  // The render's last report, on this (the GUI) thread.
  void endRender() {
    core::image::ImageView<float, 3> none;
    core::clip::Renderer::Progress progress(
        core::render::Renderer::ProgressReport(0, none, true, 0, true));
    // The state is what ends the render: the report is sent as a stopped one. render() has to have
    // run before, as the callback is stored only when the generator starts.
    progress.mState = core::clip::render_state::kStopped;
    mCallback(progress);
  }

  core::clip::Renderer::ProgressCallback mCallback;
};

TEST_F(Creation, APropertiesChangeAndItsUndoWaitWhileTheClipRenders) {
  auto node = std::make_shared<HeldRenderClip>();
  originalMove().addChild(node);
  auto change = clonePrototype<SetOutputClipPropertiesCmd<OutputClipNode>>(*node);
  OutputClipNode::Properties edited = change->getProperties();
  edited.mFilename = core::utils::Pathname(mDir.file("out"));
  change->setProperties(edited);
  execute(change);
  ASSERT_EQ(Command::Executed, change->getState());

  // The render is not recorded, so this change stays the newest undo while it runs: its undo
  // would move the running render's files.
  ASSERT_EQ(change, mController.getUndoCommand());
  ASSERT_TRUE(node->canRender());
  // Started directly on the node, so the history does not change and the properties change is
  // still the newest command when the undo is tried.
  node->render();
  ASSERT_TRUE(node->isRendering());
  EXPECT_FALSE(change->canUndo());
  EXPECT_FALSE(mController.canUndo());
  // The controller asks the command first and reports the refusal. The command stays executed and
  // the node keeps its directory, so the same undo works once the render has ended.
  mController.undo();
  EXPECT_EQ("errorOccured(Can't undo)", mLog.text());
  EXPECT_EQ(Command::Executed, change->getState());
  EXPECT_EQ(mDir.file("out"), node->getProperties().mFilename.string());
  auto another = clonePrototype<SetOutputClipPropertiesCmd<OutputClipNode>>(*node);
  edited.mFilename = core::utils::Pathname(mDir.file("elsewhere"));
  another->setProperties(edited);
  // A new change is held back for the same reason as the undo: both would give the node another
  // directory in the middle of a render.
  EXPECT_FALSE(another->canExecute());

  node->endRender();
  // The last report alone need not make the node idle at once, so events are processed on each
  // turn until it is. Going on earlier would find the undo still refused.
  ASSERT_TRUE(marquelle::testing::waitUntil([&] {
    QCoreApplication::processEvents();
    return !node->isBusy();
  }));
  EXPECT_EQ(change, mController.getUndoCommand());
  // The same clone that was refused during the render: the refusal leaves no mark on the command.
  EXPECT_TRUE(another->canExecute());
  mLog.clear();
  mController.undo();
  EXPECT_EQ(Command::Undone, change->getState());
  EXPECT_EQ("", node->getProperties().mFilename.string());
  EXPECT_EQ("", mLog.text());
}

}  // namespace
}  // namespace marquelle::app::models::commands
