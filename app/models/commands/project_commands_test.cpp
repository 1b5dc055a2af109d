// The short commands of projects and their settings, through the controller: Save All and Close,
// a stream's interpolation method, a camera move's cue cards, and the diagnostics loggers.

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <QStandardPaths>
#include <gtest/gtest.h>
extern "C" {
#include <libavutil/log.h>
}

#include "app/framework/controller.h"
#include "app/framework/node.h"
#include "app/framework/save_command.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/cue_action.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/diagnostics/level.h"
#include "core/diagnostics/logger.h"
#include "core/utils/file_system.h"
#include "testing/archived_clip_node.h"
#include "testing/camera_moves.h"
#include "testing/file_size_limit.h"
#include "testing/prototype_names.h"
#include "testing/signal_log.h"
#include "testing/stream_capture.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models::commands {
namespace {

namespace fs = std::filesystem;
using framework::BaseNodePtr;
using framework::Command;
using framework::CommandPtr;
using framework::Controller;
using marquelle::testing::clonePrototype;

// The whole file goes into one string, so that tests can compare a save byte for byte with an
// earlier one.
std::string contentsOf(const std::string& path) {
  std::string bytes;
  core::utils::readFile(path, bytes);
  return bytes;
}

// Changes the first match alone. When the text to replace is missing, the test fails but runs on,
// with the text returned unchanged.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A node whose busy flag the test sets.
class BusyNode : public framework::Node {
 public:
  BusyNode() : Node("Busy") {}
  bool isBusy() const override { return mBusy; }
  // Starts idle, so a test can put the node into a tree before making it busy.
  bool mBusy = false;
};

// The first stream of a stream project (testing/archived_clip_node.h).
StreamNode& firstStream(Project& project) {
  // Goes down three levels, taking the first child at each. The cast is to a reference, so a child
  // of another type throws std::bad_cast instead of giving null.
  return dynamic_cast<StreamNode&>(*project.child(0)->child(0)->child(0));
}

// Projects of streams under the projects root of a tree, with the tree's controller.
class ProjectCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(mTmp.file("media"));
    // The root has to be in the tree before projects are added below it, and the selection is made
    // over that same tree.
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    mSelection = std::make_unique<framework::Selection>(&mTree);
    // Keeps the message and drops the command. A test that expects no error compares this log with
    // an empty text at its end.
    mLog.watch(&mController, &Controller::errorOccured, "errorOccured",
               [](const CommandPtr&, const QString& message) { return message; });
  }

  // Projects are appended, so the order of the calls is their order in the tree. They are all
  // given the same media path.
  std::shared_ptr<Project> addProject(int streams) {
    auto project = marquelle::testing::makeStreamProject(streams, 3, mTmp.file("media/a.mov"));
    mRoot->addChild(project);
    return project;
  }

  // A change to the project through the controller, which marks it modified.
  void change(Project& project, int method) {
    // The ASSERT lines here leave this helper alone; the calling test goes on after a failure.
    auto configure = clonePrototype<ConfigureStreamCmd>(firstStream(project));
    configure->setInterpolationMethod(method);
    mController.execute(configure);
    ASSERT_EQ(Command::Executed, configure->getState());
    ASSERT_TRUE(project.isModified());
  }

  // Returns the state instead of asserting it, so that an ASSERT in the caller can stop the test
  // itself.
  int saveAs(Project& project, const std::string& path) {
    auto command =
        std::make_shared<framework::SaveAsCommand<Project>>(project, path, true);
    mController.execute(command);
    return command->getState();
  }

  // The order of these members matters. The tree is given the controller's address and the
  // selection the tree's, so each is declared after what it points to and destroyed before it. The
  // directory comes first and so outlives them all.
  marquelle::testing::TemporaryDirectory mTmp;
  Controller mController{20};
  framework::Tree mTree{&mController, false};
  std::shared_ptr<Projects> mRoot;
  std::unique_ptr<framework::Selection> mSelection;
  marquelle::testing::SignalLog mLog;
};

// --- Save All ---

TEST_F(ProjectCommands, SaveAllSavesTheModifiedProjectsInTreeOrderAndEndsTheUndoHistory) {
  auto first = addProject(1);
  auto second = addProject(1);
  auto untouched = addProject(1);
  ASSERT_EQ(Command::Executed, saveAs(*first, mTmp.file("first.mqp")));
  ASSERT_EQ(Command::Executed, saveAs(*second, mTmp.file("second.mqp")));
  ASSERT_EQ(Command::Executed, saveAs(*untouched, mTmp.file("untouched.mqp")));
  // Read after the saves and before the changes, so that a later difference can come from Save All
  // alone.
  const std::string firstBytes = contentsOf(mTmp.file("first.mqp"));
  const std::string untouchedBytes = contentsOf(mTmp.file("untouched.mqp"));
  // The second project is changed before the first. The list expected below has the first in
  // front, which shows that the tree sets the order and not the time of the change.
  change(*second, 2);
  change(*first, 2);
  // This change is undone at once, which puts the second project's stream back to 2. Two changes
  // can then still be undone and one redone, so the save has both histories to empty.
  change(*second, 1);
  mController.undo();
  ASSERT_TRUE(mController.canRedo());

  auto saveAll = clonePrototype<SaveAllCmd>(*mRoot);
  EXPECT_EQ("Save All", saveAll->name());
  EXPECT_EQ(mRoot.get(), saveAll->subject());
  std::vector<Project*> ready;
  std::vector<Project*> needPath;
  // A modified project that already has a file goes into the first list, one without a file into
  // the second. The untouched project appears in neither.
  saveAll->findModifiedProjects(ready, needPath);
  EXPECT_EQ((std::vector<Project*>{first.get(), second.get()}), ready);
  EXPECT_TRUE(needPath.empty());

  // A log of its own, started only now: the changes and the undo above would have filled it with
  // signals that are not the save's.
  marquelle::testing::SignalLog log;
  log.watch(&mController, &Controller::canUndo, "canUndo");
  log.watch(&mController, &Controller::canRedo, "canRedo");
  mController.execute(saveAll);
  EXPECT_EQ(Command::Executed, saveAll->getState());
  EXPECT_FALSE(first->isModified());
  EXPECT_FALSE(second->isModified());
  // The first stream's method went from 1 to 2.
  EXPECT_EQ(replacedOnce(firstBytes, "<mInterpolationMethod>1<", "<mInterpolationMethod>2<"),
            contentsOf(mTmp.file("first.mqp")));
  EXPECT_EQ(untouchedBytes, contentsOf(mTmp.file("untouched.mqp")));
  EXPECT_EQ("canUndo(false) canRedo(false)", log.text());
  EXPECT_FALSE(mController.canUndo());
  EXPECT_FALSE(saveAll->canUndo());
  // Nothing left to save.
  EXPECT_FALSE(clonePrototype<SaveAllCmd>(*mRoot)->canExecute());
  // Called directly, past the controller. With nothing to save the method returns a failed state
  // rather than throwing, and the error log stays empty.
  EXPECT_EQ(Command::ExecuteFailed, clonePrototype<SaveAllCmd>(*mRoot)->doExecute());
  EXPECT_EQ("", mLog.text());
}

TEST_F(ProjectCommands, ANeverSavedProjectNeedsAUsableMappedPath) {
  auto project = addProject(1);
  change(*project, 2);
  auto saveAll = clonePrototype<SaveAllCmd>(*mRoot);
  std::vector<Project*> ready;
  std::vector<Project*> needPath;
  saveAll->findModifiedProjects(ready, needPath);
  EXPECT_TRUE(ready.empty());
  EXPECT_EQ((std::vector<Project*>{project.get()}), needPath);
  // A clone starts without paths.
  EXPECT_FALSE(saveAll->canExecute());
  // Four paths that must be refused: an empty one, the short relative name a.m, one in a folder
  // that does not exist, and the path of a directory.
  for (const std::string& unusable : {std::string(), std::string("a.m"),
                                      mTmp.file("missing/folder/p.mqp"), mTmp.path().string()}) {
    SCOPED_TRACE(unusable);
    // The same project is mapped again in each round, so the usable path set after the loop also
    // has to replace the last bad one.
    saveAll->setProjects({{project.get(), unusable}});
    EXPECT_FALSE(saveAll->canExecute());
  }
  saveAll->setProjects({{project.get(), mTmp.file("new.mqp")}});
  EXPECT_FALSE(std::dynamic_pointer_cast<SaveAllCmd>(saveAll->clone())->canExecute());
  ASSERT_TRUE(saveAll->canExecute());
  mController.execute(saveAll);
  EXPECT_EQ(Command::Executed, saveAll->getState());
  EXPECT_FALSE(project->isModified());
  // The project keeps the absolute path. The expected path goes through fs::absolute too, so the
  // test holds even if the temporary directory is given as a relative one.
  EXPECT_EQ(fs::absolute(mTmp.file("new.mqp")).string(), project->getFilename());
  EXPECT_TRUE(fs::exists(mTmp.file("new.mqp")));
}

// Each file is replaced whole or not at all: a save that fails keeps the earlier ones and leaves
// its own file as it was.
TEST_F(ProjectCommands, ASaveThatFailsKeepsTheEarlierSavesAndItsOwnFile) {
  // The small project is added first, so it is saved first and its save is the one that must
  // survive the failure of the next.
  auto small = addProject(1);
  auto large = addProject(40);
  ASSERT_EQ(Command::Executed, saveAs(*small, mTmp.file("small.mqp")));
  ASSERT_EQ(Command::Executed, saveAs(*large, mTmp.file("large.mqp")));
  const std::string smallBefore = contentsOf(mTmp.file("small.mqp"));
  const std::string largeBefore = contentsOf(mTmp.file("large.mqp"));
  // The limit below is half the large file. With a small file of 1000 bytes the large one must
  // exceed 4000, which puts the limit above 2000: the small save fits with room for its change,
  // the large one does not.
  ASSERT_LT(smallBefore.size() * 4, largeBefore.size());
  change(*small, 2);
  change(*large, 2);
  auto saveAll = clonePrototype<SaveAllCmd>(*mRoot);
  ASSERT_TRUE(saveAll->canExecute());
  {
    // The limit is held in a block of its own, so that it ends before the files are compared.
    marquelle::testing::FileSizeLimit limit(largeBefore.size() / 2);
    mController.execute(saveAll);
  }
  EXPECT_NE(Command::Executed, saveAll->getState());
  // Only the start is compared, since the message itself depends on how the write failed.
  EXPECT_TRUE(mLog.text().startsWith("errorOccured(")) << mLog.text().toStdString();
  EXPECT_FALSE(small->isModified());
  EXPECT_NE(smallBefore, contentsOf(mTmp.file("small.mqp")));
  EXPECT_TRUE(large->isModified());
  EXPECT_EQ(largeBefore, contentsOf(mTmp.file("large.mqp")));
  // The listing shows that the failed save left no partial or temporary file behind. It is sorted
  // because a directory iterator gives the entries in no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(mTmp.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"large.mqp", "media", "small.mqp"}), names);
}

// --- Close ---

TEST_F(ProjectCommands, CloseTakesTheProjectOutAndUndoPutsItBackModified) {
  // The project to close stands between two others, so the undo has to find its old place:
  // appending it would put it at 2 instead of 1.
  auto first = addProject(1);
  auto second = addProject(1);
  auto third = addProject(1);
  ASSERT_EQ(Command::Executed, saveAs(*second, mTmp.file("take.mqp")));
  // The unsaved change does not stop the close, and the project must still count as modified when
  // it comes back.
  change(*second, 2);
  auto close = clonePrototype<CloseCmd>(*second);
  EXPECT_EQ("Close " + second->name(), close->name());
  EXPECT_EQ(mRoot.get(), close->subject());
  // The undo makes the returned project the current node, and this is the selection in which it
  // does so.
  close->setSelection(mSelection.get());
  mController.execute(close);
  ASSERT_EQ(Command::Executed, close->getState());
  EXPECT_EQ(2, mRoot->childCount());
  EXPECT_EQ(third, mRoot->child(1));
  mController.undo();
  ASSERT_EQ(Command::Undone, close->getState());
  EXPECT_EQ(second, mRoot->child(1));
  EXPECT_TRUE(second->isModified());
  EXPECT_EQ(second.get(), mSelection->currentNode());
  EXPECT_EQ("", mLog.text());
}

TEST_F(ProjectCommands, CloseIsRefusedWhileANodeBelowIsBusy) {
  auto project = addProject(1);
  auto busy = std::make_shared<BusyNode>();
  // The node is placed two levels below the project, so a look at the project or its direct
  // children alone would miss it.
  project->child(0)->addChild(busy);
  busy->mBusy = true;
  EXPECT_FALSE(clonePrototype<CloseCmd>(*project)->canExecute());
  // Nothing but the flag differs between the two answers, so it alone decides them.
  busy->mBusy = false;
  EXPECT_TRUE(clonePrototype<CloseCmd>(*project)->canExecute());
}

// --- Stream configuration ---

TEST_F(ProjectCommands, ConfigureStreamExchangesTheInterpolationMethod) {
  auto project = addProject(1);
  StreamNode& stream = firstStream(*project);
  auto configure = clonePrototype<ConfigureStreamCmd>(stream);
  EXPECT_EQ(stream.name() + " Properties...", configure->name());
  EXPECT_EQ(&stream, configure->subject());
  // A new command holds 0 and not the stream's own method, which is Linear (1). The dialog's
  // choice has to be set before the command is run.
  EXPECT_EQ(0, configure->getInterpolationMethod());
  configure->setInterpolationMethod(StreamNode::CubicSplines);
  // The clone keeps the chosen method, unlike a clone of Save All, which drops its paths.
  EXPECT_EQ(StreamNode::CubicSplines,
            std::dynamic_pointer_cast<ConfigureStreamCmd>(configure->clone())
                ->getInterpolationMethod());
  ASSERT_EQ(StreamNode::Linear, stream.getInterpolationMethod());
  // One reading after each step: 2 once executed, 1 again after the undo, 2 after the redo. The
  // command and the stream trade values each time.
  std::vector<int> methods;
  mController.execute(configure);
  methods.push_back(stream.getInterpolationMethod());
  mController.undo();
  methods.push_back(stream.getInterpolationMethod());
  mController.redo();
  methods.push_back(stream.getInterpolationMethod());
  EXPECT_EQ((std::vector<int>{2, 1, 2}), methods);
}

// --- Cue cards ---

// A camera move in a scene with an action stream group of two streams.
class CueCards : public ::testing::Test {
 protected:
  void SetUp() override {
    mActions = std::make_shared<StreamsNode>(StreamsNode::Action);
    mScene->addChild(mActions);
    // The names s0 and s1 are what the log prints, so they tell which stream was announced and in
    // what order.
    for (int i = 0; i < 2; ++i) {
      auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
      stream->setName(QString("s%1").arg(i));
      mActions->addChild(stream);
      mStreams.push_back(stream);
    }
    mMove = std::make_shared<CameraMoveNode>(64, 48, 10, 1.0, 25.0);
    mScene->addChild(mMove);
    // The log keeps the stream's name and drops the number that comes with the signal; the tests
    // read timings from the cue cards instead.
    mLog.watch(mMove.get(), &CameraMoveNode::actionAlignmentChanged, "aligned",
               [](const StreamNode& stream, int) { return stream.name(); });
  }

  // The two cards have opposite flags, and the tests give them different timings, so cards handed
  // to the wrong stream would show.
  CueAction::CueCards cards(int timing0, int timing1) {
    CueAction::CueCards map;
    map[mStreams[0]] = {timing0, true, false};
    map[mStreams[1]] = {timing1, false, true};
    return map;
  }

  Controller mController{20};
  std::shared_ptr<marquelle::testing::ScriptedScene> mScene =
      std::make_shared<marquelle::testing::ScriptedScene>(10, 64, 48);
  std::shared_ptr<StreamsNode> mActions;
  std::vector<std::shared_ptr<StreamNode>> mStreams;
  std::shared_ptr<CameraMoveNode> mMove;
  marquelle::testing::SignalLog mLog;
};

TEST_F(CueCards, CueActionExchangesTheCardsOfTheActionStreams) {
  auto cue = clonePrototype<CueAction>(*mMove);
  EXPECT_EQ("Cue Action...", cue->name());
  EXPECT_EQ(mMove.get(), cue->subject());
  // An empty map has nothing to cue.
  EXPECT_FALSE(cue->canExecute());
  // The first card of a stream is the default one, which the undo gives back.
  mMove->setCueCard(*mStreams[1], {7, true, true});
  // Drops what setting the card may have announced, so that the log holds the command's signals
  // alone.
  mLog.clear();
  cue->setCueCards(cards(3, 5));
  ASSERT_TRUE(mController.checkCanExecute(cue));
  mController.execute(cue);
  ASSERT_EQ(Command::Executed, cue->getState());
  EXPECT_EQ("aligned(s0) aligned(s1)", mLog.text());
  EXPECT_EQ(3, mMove->getCueCard(*mStreams[0]).mTiming);
  EXPECT_TRUE(mMove->getCueCard(*mStreams[0]).mFreezeBefore);
  EXPECT_EQ(5, mMove->getCueCard(*mStreams[1]).mTiming);
  mLog.clear();
  mController.undo();
  EXPECT_EQ("aligned(s0) aligned(s1)", mLog.text());
  // Stream s0 had no card of its own and returns to timing 0 without a freeze, while s1 returns to
  // 7.
  EXPECT_EQ(0, mMove->getCueCard(*mStreams[0]).mTiming);
  EXPECT_FALSE(mMove->getCueCard(*mStreams[0]).mFreezeBefore);
  EXPECT_EQ(7, mMove->getCueCard(*mStreams[1]).mTiming);
  mController.redo();
  EXPECT_EQ(3, mMove->getCueCard(*mStreams[0]).mTiming);
}

TEST_F(CueCards, CueActionPassesOverGoneStreamsAndIsRefusedWithoutAny) {
  auto cue = clonePrototype<CueAction>(*mMove);
  // Four entries in the end: two streams of the action group, one that was never in it, and one
  // that the test lets go of before the command runs.
  CueAction::CueCards map = cards(3, 5);
  auto outsider = std::make_shared<StreamNode>(StreamNode::Linear);
  map[outsider] = {9, false, false};
  {
    auto gone = std::make_shared<StreamNode>(StreamNode::Linear);
    map[gone] = {4, false, false};
  }
  cue->setCueCards(map);
  mController.execute(cue);
  ASSERT_EQ(Command::Executed, cue->getState());
  EXPECT_EQ("aligned(s0) aligned(s1)", mLog.text());
  // The entries that were passed over are still in the command's map; they are skipped, not
  // erased.
  EXPECT_EQ(4u, cue->getCueCards().size());

  // Only streams outside the action streams: neither execute nor undo.
  auto outside = clonePrototype<CueAction>(*mMove);
  outside->setCueCards({{outsider, {1, false, false}}});
  EXPECT_FALSE(outside->canExecute());
  // The answer depends on the tree at the moment of asking. With both streams taken out there is
  // nothing to give a card back to; one stream put back is enough to allow the undo again.
  mActions->removeChild(mStreams[0]);
  mActions->removeChild(mStreams[1]);
  EXPECT_FALSE(cue->canUndo());
  mActions->addChild(mStreams[1]);
  EXPECT_TRUE(cue->canUndo());
}

// The streams are announced in the order of the tree, whatever the order of their addresses:
// the tree here holds them against the map's own order.
TEST_F(CueCards, CueActionAnnouncesTheStreamsInTheOrderOfTheTree) {
  std::shared_ptr<StreamNode> first = mStreams[0];
  std::shared_ptr<StreamNode> second = mStreams[1];
  // std::owner_less orders shared pointers by their owner and not by their content. After the
  // swap, first stands before second in that order, and the tree is then filled the other way
  // round.
  if (std::owner_less<>()(second, first)) std::swap(first, second);
  mActions->removeChild(first);
  mActions->removeChild(second);
  mActions->addChild(second);
  mActions->addChild(first);
  auto cue = clonePrototype<CueAction>(*mMove);
  cue->setCueCards(cards(3, 5));
  const QString treeOrder = "aligned(" + second->name() + ") aligned(" + first->name() + ")";
  mController.execute(cue);
  ASSERT_EQ(Command::Executed, cue->getState());
  EXPECT_EQ(treeOrder, mLog.text());
  mLog.clear();
  // The undo announces in tree order as well, not in reverse.
  mController.undo();
  EXPECT_EQ(treeOrder, mLog.text());
}

// A menu refresh asks every command: without action streams, or outside a scene, the answer is
// no, never an exception.
TEST_F(CueCards, CueActionAnswersNoWithoutActionStreams) {
  auto cue = clonePrototype<CueAction>(*mMove);
  cue->setCueCards(cards(1, 2));
  // Executed first, so that the later refusal to undo comes from the missing group and not from a
  // command that never ran.
  mController.execute(cue);
  ASSERT_EQ(Command::Executed, cue->getState());
  mScene->removeChild(mActions);
  EXPECT_FALSE(cue->canUndo());
  EXPECT_FALSE(clonePrototype<CueAction>(*mMove)->canExecute());
  // This move has no parent, so there is no scene in which to look for action streams.
  auto alone = std::make_shared<CameraMoveNode>(64, 48, 10, 1.0, 25.0);
  auto lonely = clonePrototype<CueAction>(*alone);
  lonely->setCueCards(cards(1, 2));
  EXPECT_FALSE(lonely->canExecute());
  // Run through the controller in spite of the refusal, the command ends in the failed state and
  // no exception reaches the caller.
  mController.execute(lonely);
  EXPECT_EQ(Command::ExecuteFailed, lonely->getState());
}

// --- Loggers ---

class Loggers : public ::testing::Test {
 protected:
  // In test mode Qt gives separate standard locations, which keeps the user's own settings files
  // out of the tests. The switch holds for the whole process, so TearDown must turn it off again.
  void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
  void TearDown() override { QStandardPaths::setTestModeEnabled(false); }

  // The level set on the logger itself. A logger that merely inherits answers Null here, not the
  // level it inherits.
  static int levelOf(const std::string& name) {
    return core::diagnostics::getLogger(name)->getLevel();
  }
  // Counts line ends, so a last line without one is not counted.
  static int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  Controller mController{20};
};

TEST_F(Loggers, LevelsAreSetUndoneAndRedoneWithOneLinePerChangedLogger) {
  // Known starting levels, because loggers are found by name and may keep a level from earlier
  // code in the same process.
  core::diagnostics::getLogger("test.loggers.a")->setLevel(3);
  core::diagnostics::getLogger("test.loggers.b")->setLevel(6);
  ConfigureLoggersCmd::Levels levels = ConfigureLoggersCmd::getCurrentLevels();
  EXPECT_EQ(3, levels.at("test.loggers.a"));
  auto configure = std::make_shared<ConfigureLoggersCmd>();
  EXPECT_EQ("Configure Diagnostics...", configure->name());
  EXPECT_EQ(nullptr, configure->subject());
  EXPECT_FALSE(configure->canUndo());
  // Logger a goes from 3 to 5, b stays at 6, and the new one gets 2 where it had no level. Two of
  // the three change, so two lines are expected.
  configure->setLoggerLevels({{"test.loggers.a", 5}, {"test.loggers.b", 6}, {"test.loggers.new", 2}});
  marquelle::testing::StreamCapture err(std::cerr);
  mController.execute(configure);
  ASSERT_EQ(Command::Executed, configure->getState());
  // b did not change.
  EXPECT_EQ(2, lineCount(err.text())) << err.text();
  EXPECT_NE(std::string::npos, err.text().find("test.loggers.a"));
  EXPECT_EQ(std::string::npos, err.text().find("test.loggers.b"));
  EXPECT_EQ(5, levelOf("test.loggers.a"));
  EXPECT_EQ(2, levelOf("test.loggers.new"));
  // Cleared before each step, so that the next count covers the lines of that step alone.
  err.clear();
  mController.undo();
  EXPECT_EQ(2, lineCount(err.text())) << err.text();
  EXPECT_EQ(3, levelOf("test.loggers.a"));
  // The logger the request made inherits again.
  EXPECT_EQ(core::diagnostics::level::Null, levelOf("test.loggers.new"));
  err.clear();
  mController.redo();
  EXPECT_EQ(2, lineCount(err.text())) << err.text();
  EXPECT_EQ(5, levelOf("test.loggers.a"));
  EXPECT_EQ(2, levelOf("test.loggers.new"));
  // However often set, the console handler once.
  int console = 0;
  for (const auto& handler : core::diagnostics::getLogger("test.loggers.a")->getHandlers())
    console += handler == core::diagnostics::getDefaultHandler() ? 1 : 0;
  EXPECT_EQ(1, console);
  // What an undo needs is not copied: the original has just been redone and can be undone, its
  // clone cannot.
  EXPECT_FALSE(std::dynamic_pointer_cast<ConfigureLoggersCmd>(configure->clone())->canUndo());
}

TEST_F(Loggers, TheFfmpegLoggerSetsTheLibrarysLevel) {
  auto configure = std::make_shared<ConfigureLoggersCmd>();
  // The level the logger has at this point is not known, so it is read first and the request is
  // chosen to differ from it: 3 would become 5, and 5 would become 6.
  const int before = levelOf("core.ffmpeg.ffmpeg");
  configure->setLoggerLevels({{"core.ffmpeg.ffmpeg", before == 5 ? 6 : 5}});
  marquelle::testing::StreamCapture err(std::cerr);
  mController.execute(configure);
  ASSERT_EQ(Command::Executed, configure->getState());
  // Had the logger been at 5, the request was for 6, and the warning level would be the wrong one
  // to expect.
  if (before != 5) {
    EXPECT_EQ(AV_LOG_WARNING, av_log_get_level());
  }
  mController.undo();
  EXPECT_EQ(before, levelOf("core.ffmpeg.ffmpeg"));
  // Asks for 5 whatever the earlier level was, so the library's level is checked in every run. The
  // undo at the end gives the logger its old level back for the tests that follow.
  configure = std::make_shared<ConfigureLoggersCmd>();
  configure->setLoggerLevels({{"core.ffmpeg.ffmpeg", 5}});
  mController.execute(configure);
  EXPECT_EQ(AV_LOG_WARNING, av_log_get_level());
  mController.undo();
}

TEST_F(Loggers, BadNamesAndLevelsAreRefused) {
  // One bad part in each entry: a level above the range, one below it, an empty name, and a name
  // with a letter outside ASCII.
  const ConfigureLoggersCmd::Levels refused[] = {
      {{"test.loggers.c", 9}},
      {{"test.loggers.c", -1}},
      {{"", 4}},
      {{QString::fromUtf8("test.l\u00f6gger"), 4}},
  };
  for (const auto& levels : refused) {
    SCOPED_TRACE(levels.begin()->first.toStdString());
    auto configure = std::make_shared<ConfigureLoggersCmd>();
    configure->setLoggerLevels(levels);
    EXPECT_FALSE(configure->canExecute());
    // Applied directly, a bad request throws. Given to the controller, the same command ends in
    // the failed state instead, which is checked next.
    EXPECT_THROW(configure->applyLoggerLevels(), core::exception::Exception);
    mController.execute(configure);
    EXPECT_EQ(Command::ExecuteFailed, configure->getState());
  }
  // A command that never ran has no earlier levels to restore, and says so by throwing.
  EXPECT_THROW(ConfigureLoggersCmd().doUndo(), core::exception::Exception);
}

}  // namespace
}  // namespace marquelle::app::models::commands
