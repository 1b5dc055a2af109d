// The render and write commands through the controller: their texts and answers, the life cycle
// a scripted render drives from a worker thread, and real renders of a small background clip
// (whole, cancelled and resumed, failing on a full disk). ThreadSanitizer runs these too.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <QItemSelectionModel>
#include <QObject>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/models/clips/video_clip.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/renderable_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/analysis_results.h"
#include "core/clip/render_state.h"
#include "core/movie/movie_factory.h"
#include "core/render/blend_strategies.h"
#include "core/utils/sequence_pattern.h"
#include "testing/command_runs.h"
#include "testing/file_size_limit.h"
#include "testing/gate_conditioner.h"
#include "testing/indexed_clip_directory.h"
#include "testing/indexed_movies.h"
#include "testing/nodal_scene.h"
#include "testing/render_clips.h"
#include "testing/scripted_clip.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"

namespace marquelle::app::models::commands {
namespace {

using core::sequence::Sequence;
using framework::Command;
using framework::CommandPtr;
namespace state = core::clip::render_state;

// The node's prototype of the kind, cloned as the command handler does.
template <class Kind>
std::shared_ptr<Kind> prototype(framework::BaseSubject& node) {
  // The exact type is compared because RenderSelectedFramesCmd derives from RenderCommand: a test
  // by dynamic_cast for RenderCommand would also accept the derived command and could return the
  // wrong prototype.
  Command* found = node.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
  EXPECT_NE(nullptr, found) << typeid(Kind).name();
  // A missing prototype gives a null pointer after the failure is recorded, since a function that
  // returns a value cannot use the ASSERT macros. The clone is cast back to Kind so that tests can
  // reach its parameters; a clone of another type would also come back null.
  return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
}

// What the controller tells of a run, in order: handling, failed and errorOccured, and the
// progress unless the test keeps it apart.
enum class ProgressLog { Logged, Apart };
// Connect before the command is executed: the first entries of a run are made inside
// Controller::execute. With Logged, the percentages stand between the other entries, so a test can
// compare the whole run as one line of text.
void watchRuns(marquelle::testing::SignalLog& log, framework::Controller& controller,
               ProgressLog progress = ProgressLog::Logged) {
  log.watch(&controller, &framework::Controller::handling, "handling");
  if (progress == ProgressLog::Logged) {
    log.watch(&controller, &framework::Controller::progressed, "progressed",
              [](const CommandPtr&, int percent) { return QString::number(percent); });
  }
  // failed and errorOccured are logged by their message alone, as in "failed(disk full)". The
  // first tells of a command that ran and ended badly, the second of an exception that came out of
  // a question such as canExecute.
  log.watch(&controller, &framework::Controller::failed, "failed",
            [](const CommandPtr&, const QString& message) { return message; });
  log.watch(&controller, &framework::Controller::errorOccured, "errorOccured",
            [](const CommandPtr&, const QString& message) { return message; });
}

// --- Nodes the tests script ---

// Keeps the node's callback so that the test reports when it likes; counts the stops.
struct ScriptedRun {
  // Empty until the node starts its generator, so a test must execute the command before it
  // reports through this.
  core::clip::Renderer::ProgressCallback mCallback;
  // Counts over the whole life of the node, not per render, so tests compare it with the value
  // they read just before a cancel.
  int mStops = 0;
};

// A generator that does no work. start returns at once and leaves the node rendering until the
// test calls the stored callback; stop is merely counted, so a cancelled run also stays open until
// the test sends a stopped report. wait has no thread to wait for.
class ScriptedGenerator : public OutputClipGenerator {
 public:
  ScriptedGenerator(std::shared_ptr<ScriptedRun> run, std::string directory, std::string spec)
      : mRun(std::move(run)), mDirectory(std::move(directory)), mSpec(std::move(spec)) {}
  std::unique_ptr<core::movie::Movie> makeMovie() override {
    // The output directory is made here because the node's movie is an image sequence inside it
    // and nothing else in the scripted node creates it.
    std::filesystem::create_directories(mDirectory);
    return core::movie::makeImageSequenceMovie(mDirectory, mSpec, nullptr);
  }
  void start(const ProgressCallback& callback) override { mRun->mCallback = callback; }
  void stop() override { ++mRun->mStops; }
  void wait() override {}

 private:
  // Shared with the node that made the generator, so the test can reach the callback and the count
  // through the node, whatever becomes of the generator.
  std::shared_ptr<ScriptedRun> mRun;
  std::string mDirectory;
  std::string mSpec;
};

class ScriptedRenderNode : public RenderableNode {
 public:
  ScriptedRenderNode() : RenderableNode("Scripted Clip", "Scripted Clip") {}
  // The requested frames are ignored: the test decides through its reports which frames count as
  // rendered.
  std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames&) override {
    return std::make_unique<ScriptedGenerator>(mRun, mProperties.mFilename.string(),
                                               mProperties.mImageFileSpec);
  }
  const OutputClipProperties& getOutputClipProperties() const override { return mProperties; }
  OutputClipProperties& getOutputClipProperties() override { return mProperties; }

  OutputClipProperties mProperties;
  // One run record for the life of the node: each generator gets the same one, so a new render
  // overwrites the callback of the one before.
  std::shared_ptr<ScriptedRun> mRun = std::make_shared<ScriptedRun>();
};

// --- Writes ---

// A clip node whose exports the test scripts: it takes what the command hands it and reports
// only what the test sends on its signals.
class ScriptedWriterNode : public marquelle::testing::ClipNode {
 public:
  ScriptedWriterNode() : ClipNode(nullptr, "writer") {}
  bool canWriteImages() override {
    // The exception comes before the answer, so mCanWrite has no effect while mThrows is set.
    if (mThrows) throw std::runtime_error("no clip");
    return mCanWrite;
  }
  bool canWriteMovie() override {
    if (mThrows) throw std::runtime_error("no clip");
    return mCanWrite;
  }
  // Takes the arguments and starts nothing, so the command stays in Executing until the test emits
  // a record on the node's signal.
  void writeImages(const ImageWriterParameters& parameters,
                   const std::shared_ptr<framework::BaseSubject>& importSubject) override {
    mDirectory = parameters.getDirectory();
    mImportSubject = importSubject;
  }
  void writeMovie(const MovieWriterParameters& parameters,
                  const std::shared_ptr<framework::BaseSubject>& importSubject) override {
    // The same field holds the movie file here and the directory in writeImages, which lets one
    // check serve both kinds of export.
    mDirectory = parameters.getMovieFile();
    mImportSubject = importSubject;
  }

  bool mCanWrite = true;
  bool mThrows = false;
  QString mDirectory;
  std::shared_ptr<framework::BaseSubject> mImportSubject;
};

class Writes : public ::testing::Test {
 protected:
  Writes() {
    // Commands that start another command, such as the import after a write, go through the
    // registered controller, so the fixture's own is put in place before any test body runs.
    framework::Controller::setInstance(&mController);
    watchRuns(mLog, mController);
  }
  // A destructor's body runs before the members are destroyed, so the instance is cleared while
  // mController still exists and cannot be left pointing at a dead object.
  ~Writes() override { framework::Controller::setInstance(nullptr); }

  void execute(const CommandPtr& command) {
    // The log prints a command by its object name, hence "handling(write)" in the expected texts.
    command->setObjectName("write");
    // Despite its name, finished is also emitted when a run starts or begins to cancel, so the log
    // shows the path of states: 1 Executing, 2 Executed, 3 ExecuteFailed, 7 Cancelling, 8
    // Cancelled. The connection must be made before execute, which already emits the 1.
    QObject::connect(command.get(), &Command::finished, &mContext,
                     [this](Command* c) { mLog.note(QString::number(c->getState())); });
    mController.execute(command);
  }

  // Sends the records on the signal from a thread of its own; handles events until the command
  // has heard them all.
  template <class Node, class Record>
  void deliver(Node& node, void (Node::*signal)(const Record&), const std::vector<Record>& records) {
    int heard = 0;
    QObject counter;
    // Queued events for one thread are handled in the order they were posted, and a signal serves
    // its connections in the order they were made. This counter is connected last, so once it has
    // heard a record, the slots connected before it have heard that record too.
    QObject::connect(&node, signal, &counter, [&] { ++heard; }, Qt::QueuedConnection);
    std::thread worker([&] {
      for (const Record& record : records) emit(node.*signal)(record);
    });
    // Joining first cannot deadlock: the receivers live in this thread, so the worker's emits
    // merely post events and return. It also means the worker no longer reads records when the
    // function leaves.
    worker.join();
    // A timeout is fatal to this helper but not to the test that called it, which goes on to its
    // own checks and fails there as well.
    ASSERT_TRUE(marquelle::testing::processEventsUntil(
        [&] { return heard == static_cast<int>(records.size()); }));
  }

  // A 6-frame image sequence of 64 × 64 imported as a movie node.
  std::unique_ptr<ImportedMovieNode> importedSequence() {
    const std::string source = mDirectory.file("source");
    std::filesystem::create_directories(source);
    marquelle::testing::writeIndexedFrames(source, 6, 64, 64);
    return std::make_unique<ImportedMovieNode>(std::vector<std::string>{source});
  }

  // Entries joined by single spaces, in the order they were made; an empty log gives an empty
  // text.
  std::string text() const { return mLog.text().toStdString(); }

  // The actions are refreshed when a command ends, and not again once its node lets go of the
  // work: an export whose node is still busy then leaves its action off for good.
  void noteWhetherTheNodeIsFreeAtTheEnd() {
    // Set this up before execute. The question is asked inside the controller's finished signal,
    // the very moment at which the actions are refreshed, so asking after the run would be too
    // late to notice a node that is still busy.
    QObject::connect(&mController, &framework::Controller::finished, &mContext,
                     [this](const CommandPtr& command) { mFreeAtEnd = command->canExecute(); });
  }

  marquelle::testing::TemporaryDirectory mDirectory;
  framework::Controller mController{10};
  marquelle::testing::SignalLog mLog;
  QObject mContext;
  // Stays empty when no command has ended, so comparing it with an optional true fails both for a
  // busy node and for a signal that did not come.
  std::optional<bool> mFreeAtEnd;
};

// A conditioned clip of 8 frames of 64 × 64 whose write the gate holds until it is stopped.
class ConditionedWrite : public Writes {
 protected:
  ConditionedWrite() {
    const std::string source = marquelle::testing::writeIndexedClipDirectory(
        mDirectory.path(), "source", 8, 64, 64);
    mSource = std::make_unique<VideoClip>(source, "frame-%04d.png");
    // The results cover frames 0 to 7, which are the 8 frames of the source clip, so the node has
    // what it needs for the whole clip and its write command can be executed.
    mNode = std::make_shared<ConditionedClipNode>(
        *mSource, marquelle::testing::completeResults(Sequence(0, 7)), mGate);
    OutputClipProperties properties;
    properties.mFilename = mDirectory.file("conditioned");
    properties.mImageFileSpec = "%04d.png";
    mNode->setProperties(properties);
  }

  // The node is built over this clip, so the clip is declared first: members are destroyed in
  // reverse order, and the node goes before its source.
  std::unique_ptr<VideoClip> mSource;
  std::shared_ptr<marquelle::testing::GateConditioner> mGate =
      std::make_shared<marquelle::testing::GateConditioner>(
          marquelle::testing::GateConditioner::Mode::HoldUntilStopped);
  std::shared_ptr<ConditionedClipNode> mNode;
};

// Follows one cancel in two steps. Controller::cancel returns with the worker thread ended and the
// command in Cancelling; the final state comes later, when the event loop delivers the stopped
// record that the thread had posted.
TEST_F(ConditionedWrite, ACancelReturnsOnceTheThreadEndedAndTheStoppedRecordEndsIt) {
  const auto write = prototype<WriteConditionedClipCmd>(*mNode);
  ASSERT_TRUE(mController.checkCanExecute(write));
  EXPECT_FALSE(mController.isCancellable(write));
  execute(write);
  // The cancel has to meet a write that is truly under way, so the test waits until the gate
  // reports that it holds a frame.
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return mGate->mHolding.load(); }));
  ASSERT_TRUE(mController.isCancellable(write));
  // While the node is busy, a second command on it is refused, although the running one can be
  // cancelled.
  EXPECT_FALSE(mController.checkCanExecute(prototype<WriteConditionedClipCmd>(*mNode)));
  mLog.clear();
  mController.cancel(write);
  // The thread has ended; its stopped record has not been delivered yet.
  EXPECT_FALSE(mNode->isBusy());
  EXPECT_EQ(Command::Cancelling, write->getState());
  EXPECT_EQ("7 handling(write)", text());
  // Handles events, which delivers the posted record and takes the command from 7 to 8.
  ASSERT_TRUE(marquelle::testing::waitForCommandEnd(*write));
  EXPECT_EQ("7 handling(write) 8", text());
  EXPECT_TRUE(mController.isIdle());
  // Nothing written completely: the write may run again.
  EXPECT_TRUE(mController.checkCanExecute(prototype<WriteConditionedClipCmd>(*mNode)));
}

// The percentage spans both passes and is rounded to the nearest number. Frame 3 of 8 in the first
// pass is 3/16, 18.75, so 19; in the second pass it is (8 + 3)/16, 68.75, so 69.
TEST_F(ConditionedWrite, TheSecondPassCountsTheUpperHalf) {
  const auto write = prototype<WriteConditionedClipCmd>(*mNode);
  execute(write);
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return mGate->mHolding.load(); }));
  // The gate holds the first frame, before the node's first record.
  mLog.clear();
  using Progress = core::clip::FrameConditioner::Progress;
  // The message is what the command passes on as the reason of its failure. The records are
  // emitted on the node's own signal while the real write still waits at the gate, so no real
  // record mixes with them.
  Progress failed(state::kFailed, 1, 3, 8);
  failed.mMessage = "disk full";
  deliver(*mNode, &ConditionedClipNode::writeClipProgressed,
          std::vector<Progress>{Progress(state::kRunning, 1, 3, 8), Progress(state::kRunning, 0, 3, 8),
                                failed});
  // The later pass is sent first on purpose: each percentage comes from its own record alone, so
  // the value may fall from 69 to 19. The failed record logs its message and no percentage.
  EXPECT_EQ("progressed(69) progressed(19) failed(disk full) 3", text());
}

// The long commands that end on their node's records, idle: never undone, cancellable only
// while their work runs.
TEST_F(ConditionedWrite, TheLongCommandsNamesAndAnswers) {
  const std::shared_ptr<CameraMoveNode> move = std::make_shared<CameraMoveNode>(32, 16, 3, 2.0, 25.0);
  const auto renderNode = std::make_shared<ScriptedRenderNode>();
  move->addChild(renderNode);
  const std::unique_ptr<ImportedMovieNode> movieNode = importedSequence();
  // Make Movie File appears twice, for an imported movie and for a render node, because both kinds
  // of node offer it; the subject must be the node that was asked.
  const struct {
    CommandPtr command;
    const char* name;
    const char* progress;
    framework::BaseSubject* subject;
  } cases[] = {
      {prototype<RenderCommand>(*renderNode), "Render Clip", "Rendering Clip", renderNode.get()},
      {prototype<RenderSelectedFramesCmd>(*renderNode), "Render Selected Frames",
       "Rendering Selected Frames", renderNode.get()},
      {prototype<WriteImagesCommand>(*movieNode), "Make Images...", "Making Images",
       movieNode.get()},
      {prototype<WriteMovieCommand>(*movieNode), "Make Movie File...", "Making Movie File",
       movieNode.get()},
      {prototype<WriteMovieCommand>(*renderNode), "Make Movie File...", "Making Movie File",
       renderNode.get()},
      {prototype<WriteConditionedClipCmd>(*mNode), "Write Conditioned Clip",
       "Writing Conditioned Clip", mNode.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // prototype returns null when the node lacks the command, and the checks below would
    // dereference it.
    ASSERT_NE(nullptr, c.command);
    EXPECT_EQ(c.name, c.command->name());
    EXPECT_EQ(c.progress, c.command->progressText());
    EXPECT_FALSE(c.command->isUndoable());
    EXPECT_FALSE(c.command->canUndo());
    // Called directly, past canUndo, these commands answer with a failed state. That differs from
    // a PrototypeOnly command, whose doUndo throws.
    EXPECT_EQ(Command::UndoFailed, c.command->doUndo());
    EXPECT_FALSE(c.command->isCancellable());
    EXPECT_EQ(c.subject, c.command->subject());
    // Catches a derived command without its own clone: RenderSelectedFramesCmd would then inherit
    // RenderCommand's and turn into a whole render when cloned from the node's list.
    EXPECT_EQ(typeid(*c.command), typeid(*c.command->clone()));
  }
}

// Records of 8 frames from (frames done, state) pairs; a failed one says "disk full".
template <class Record>
std::vector<Record> records(const std::vector<std::pair<int, int>>& script) {
  std::vector<Record> made;
  for (const auto& [done, state] : script) {
    // Works for image and movie records alike, since both are built from the frames done, the
    // total and the state.
    made.emplace_back(done, 8, state);
    if (state == WriterProgress::kFailed) made.back().setMessage("disk full");
  }
  return made;
}

// Percentages are rounded here: 3 of 8 is 37.5, logged as 38. The complete record ends the run
// without a percentage of its own, so 8 of 8 shows no "progressed(100)". In the third case the
// records with states 4 and 1 leave no entry and do not end the run.
TEST_F(Writes, RecordsEndTheExportsOnceAndTheyCannotBeCancelled) {
  ScriptedWriterNode node;
  const auto root = std::make_shared<ImportExportNode>(nullptr);
  for (const bool movie : {false, true}) {
    SCOPED_TRACE(movie ? "movie" : "images");
    const struct {
      std::vector<std::pair<int, int>> records;  // frames done and state, of 8 frames
      const char* log;                           // after "progressed(0) 1 handling(write)"
      int end;
    } cases[] = {
        {{{3, WriterProgress::kWriting}, {8, WriterProgress::kComplete}}, "progressed(38) 2",
         Command::Executed},
        {{{1, WriterProgress::kFailed}}, "failed(disk full) 3", Command::ExecuteFailed},
        {{{1, 4}, {2, 1}, {8, WriterProgress::kComplete}}, "2", Command::Executed},
    };
    for (const auto& c : cases) {
      mLog.clear();
      CommandPtr command;
      if (movie) {
        // Kept in its own type until the parameters and the import node are set, because the base
        // pointer used for the rest of the case has neither.
        auto write = std::make_shared<WriteMovieCommand>(node);
        write->getParameters().setMovieFile("clip.avi");
        write->setImportNode(root);
        command = write;
      } else {
        auto write = std::make_shared<WriteImagesCommand>(node);
        write->getParameters().setDirectory("images");
        write->setImportNode(root);
        command = write;
      }
      execute(command);
      // execute returns while the export is still open; the records below bring it to its end.
      ASSERT_EQ(Command::Executing, command->getState());
      // What the dialog and the handler gave the command reaches the node.
      EXPECT_EQ(movie ? "clip.avi" : "images", node.mDirectory);
      EXPECT_EQ(root, node.mImportSubject);
      EXPECT_FALSE(mController.isCancellable(command));
      // Has no effect on an export: the expected text below contains no 7, and the records still
      // decide the end state.
      mController.cancel(command);
      if (movie) {
        // The cast makes both arguments name BaseMovieNode. Without it the template would deduce
        // Node as ScriptedWriterNode from the first and BaseMovieNode from the second, and would
        // not compile.
        deliver(static_cast<BaseMovieNode&>(node), &BaseMovieNode::writeMovieProgressed,
                records<MovieWriterProgress>(c.records));
      } else {
        deliver(static_cast<BaseMovieNode&>(node), &BaseMovieNode::writeImagesProgressed,
                records<ImageWriterProgress>(c.records));
      }
      EXPECT_EQ(std::string("progressed(0) 1 handling(write) ") + c.log, text());
      EXPECT_EQ(c.end, command->getState());
      EXPECT_TRUE(mController.isIdle());
    }
  }
}

// WriteMovieCommand turns the exception into a plain no, so the log stays empty.
// WriteImagesCommand lets it through; the controller catches it, reports it as errorOccured and
// still answers false.
TEST_F(Writes, TheMovieTestTakesAFailingClipForNoTheImagesTestPassesItOn) {
  ScriptedWriterNode node;
  node.mThrows = true;
  EXPECT_FALSE(mController.checkCanExecute(std::make_shared<WriteMovieCommand>(node)));
  EXPECT_EQ("", text());
  EXPECT_FALSE(mController.checkCanExecute(std::make_shared<WriteImagesCommand>(node)));
  EXPECT_EQ("errorOccured(no clip)", text());
  // Now the node answers no without throwing, the ordinary refusal, which both commands pass on.
  node.mCanWrite = false;
  node.mThrows = false;
  EXPECT_FALSE(mController.checkCanExecute(std::make_shared<WriteMovieCommand>(node)));
  EXPECT_FALSE(mController.checkCanExecute(std::make_shared<WriteImagesCommand>(node)));
}

// The commands in a node's list are prototypes that get cloned for each use, so settings from one
// export must not leak into the next: a clone starts from default parameters and without an import
// node.
TEST_F(Writes, AClonesParametersAreTheDefaultsAndItHasNoImportNode) {
  const std::unique_ptr<ImportedMovieNode> node = importedSequence();
  const auto root = std::make_shared<ImportExportNode>(nullptr);
  const auto images = prototype<WriteImagesCommand>(*node);
  images->getParameters().setDirectory("elsewhere");
  images->getParameters().setPrefix("shot-");
  images->setImportNode(root);
  const auto clone = std::dynamic_pointer_cast<WriteImagesCommand>(images->clone());
  ASSERT_NE(nullptr, clone);
  // Compared with freshly built parameters instead of literal values, so the test holds when the
  // defaults change.
  const ImageWriterParameters defaults;
  EXPECT_EQ(defaults.getDirectory(), clone->getParameters().getDirectory());
  EXPECT_EQ(defaults.getPrefix(), clone->getParameters().getPrefix());
  const auto movie = prototype<WriteMovieCommand>(*node);
  movie->getParameters().setMovieFile("x.avi");
  const auto movieClone = std::dynamic_pointer_cast<WriteMovieCommand>(movie->clone());
  ASSERT_NE(nullptr, movieClone);
  EXPECT_EQ(MovieWriterParameters().getMovieFile(), movieClone->getParameters().getMovieFile());

  // Asked to import, the clone has nowhere to import into.
  clone->getParameters().setDirectory(QString::fromStdString(mDirectory.file("images")));
  // The request to import is set while the import node is missing, and the write must still end as
  // Executed.
  clone->getParameters().setImportAfterWrite(true);
  noteWhetherTheNodeIsFreeAtTheEnd();
  execute(clone);
  ASSERT_TRUE(marquelle::testing::waitForCommandEnd(*clone));
  EXPECT_EQ(Command::Executed, clone->getState()) << text();
  EXPECT_EQ(std::optional<bool>(true), mFreeAtEnd) << "the node was still busy when it ended";
  // The file name follows the default prefix, which again shows that "shot-" was not carried over
  // to the clone.
  EXPECT_TRUE(std::filesystem::exists(mDirectory.file("images/frame-1.tif")));
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return node->canWriteImages(); }));
  // The root was given to the original command, so the clone's import request must not reach it.
  EXPECT_EQ(0, root->childCount());
}

TEST_F(Writes, AWriteThatFailsOnAFullDiskImportsNothingAndLeavesTheNodeIdle) {
  const std::unique_ptr<ImportedMovieNode> node = importedSequence();
  const auto root = std::make_shared<ImportExportNode>(nullptr);
  const auto write = prototype<WriteImagesCommand>(*node);
  const std::string directory = mDirectory.file("images");
  write->getParameters().setDirectory(QString::fromStdString(directory));
  write->getParameters().setImportAfterWrite(true);
  write->setImportNode(root);
  {
    // Below the size of one frame's file.
    const marquelle::testing::FileSizeLimit limit(1000);
    noteWhetherTheNodeIsFreeAtTheEnd();
    execute(write);
    ASSERT_TRUE(marquelle::testing::waitForCommandEnd(*write, 120.0));
  }
  EXPECT_EQ(Command::ExecuteFailed, write->getState());
  EXPECT_EQ(std::optional<bool>(true), mFreeAtEnd) << "the node was still busy when it failed";
  // The writer's own first record may come before its failure.
  QStringList entries = mLog.entries();
  // Entries 0 to 2 are made inside execute. Whether a first record of the writer arrives before
  // the failure depends on thread timing, so this one entry is dropped if present and the rest can
  // be compared at fixed places.
  if (entries.size() > 3 && entries[3] == "progressed(0)") entries.removeAt(3);
  ASSERT_EQ(5, entries.size()) << text();
  EXPECT_EQ("progressed(0) 1 handling(write)", entries.mid(0, 3).join(" "));
  // Only the start of the message is compared, up to the slash after the directory, which leaves
  // open the file that failed.
  EXPECT_TRUE(entries[3].startsWith(
      QString::fromStdString("failed(failed to write image file \"" + directory + "/")))
      << text();
  EXPECT_EQ("3", entries[4]);
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return node->canWriteImages(); }));
  EXPECT_FALSE(node->isBusy());
  EXPECT_EQ(0, root->childCount());
}

// --- Scripted renders ---

struct Report {
  int frameNumber;  // from 1
  // One of the core render states, passed to the node unchanged.
  int state;
  std::string error;
};

// A 3-frame move with a scripted clip node below it; the reports come from a worker thread.
class ScriptedRender : public ::testing::Test {
 protected:
  ScriptedRender() {
    // The node takes its clip's length from the move above it: with 3 frames, one rendered frame
    // is a third, logged as 33.
    mMove->addChild(mNode);
    mNode->mProperties.mFilename = core::utils::Pathname(mDirectory.file("out"));
    watchRuns(mLog, mController);
  }

  // Leaves the command executing: the scripted generator reports nothing by itself, so deliver has
  // to follow with a report that ends the render.
  CommandPtr start() {
    const CommandPtr command = prototype<RenderCommand>(*mNode);
    command->setObjectName("render");
    QObject::connect(command.get(), &Command::finished, &mContext,
                     [this](Command* c) { mLog.note(QString::number(c->getState())); });
    mController.execute(command);
    return command;
  }

  // Reports from a thread of its own, then handles events until the command has heard them all.
  void deliver(const std::vector<Report>& reports) {
    int heard = 0;
    QObject counter;
    // The connection type is automatic, so a report from the worker is queued to this thread.
    // Commands connect to the node when they are constructed, thus before this counter, and have
    // handled a report by the time it is counted.
    QObject::connect(mNode.get(), &RenderableNode::renderingProgressed, &counter,
                     [&] { ++heard; });
    // Copied in this thread before the worker starts, so the worker does not touch the run record,
    // which belongs to the node and the test.
    const core::clip::Renderer::ProgressCallback callback = mNode->mRun->mCallback;
    std::thread worker([&reports, callback] {
      // The reports carry no pixels; state, frame number and error text are what these tests need.
      core::image::ImageView<float, 3> empty;
      for (const Report& r : reports) {
        core::clip::Renderer::Progress progress(
            core::render::Renderer::ProgressReport(r.frameNumber, empty, true, 0, false));
        progress.mState = r.state;
        progress.mErrorText = r.error;
        callback(progress);
      }
    });
    worker.join();
    ASSERT_TRUE(marquelle::testing::processEventsUntil(
        [&] { return heard == static_cast<int>(reports.size()); }));
  }

  std::string text() const { return mLog.text().toStdString(); }

  marquelle::testing::TemporaryDirectory mDirectory;
  std::shared_ptr<CameraMoveNode> mMove = std::make_shared<CameraMoveNode>(32, 16, 3, 2.0, 25.0);
  std::shared_ptr<ScriptedRenderNode> mNode = std::make_shared<ScriptedRenderNode>();
  framework::Controller mController{10};
  marquelle::testing::SignalLog mLog;
  QObject mContext;
};

TEST_F(ScriptedRender, TheNodesReportsEndTheCommandOnceAndOnlyWhileItRuns) {
  // The report decides the end, not the request to cancel. After a cancel, a stopped report gives
  // 8, but a complete one still gives 2 and a failed one 3. A running report that arrives while
  // cancelling logs no percentage.
  const struct {
    const char* label;
    bool cancel;
    std::vector<Report> reports;
    const char* log;  // after "progressed(0) 1 handling(render)" (and "7 handling(render)")
    int end;
  } cases[] = {
      // Two of three frames: 0.666…, cut to 66.
      {"running, complete", false, {{1, state::kRunning, ""}, {2, state::kRunning, ""},
                                    {3, state::kComplete, ""}},
       "progressed(33) progressed(66) 2", Command::Executed},
      {"failed", false, {{1, state::kFailed, "disk full"}}, "failed(disk full) 3",
       Command::ExecuteFailed},
      {"initialised and stopping are ignored", false,
       {{1, state::kInitialised, ""}, {1, state::kStopping, ""}, {3, state::kComplete, ""}}, "2",
       Command::Executed},
      {"stopped", true, {{1, state::kRunning, ""}, {2, state::kStopped, ""}}, "8",
       Command::Cancelled},
      {"complete while cancelling", true, {{3, state::kComplete, ""}}, "2", Command::Executed},
      {"failed while cancelling", true, {{1, state::kFailed, "disk full"}},
       "failed(disk full) 3", Command::ExecuteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    mLog.clear();
    const CommandPtr command = start();
    ASSERT_TRUE(mNode->isRendering());
    std::string expected = "progressed(0) 1 handling(render)";
    if (c.cancel) {
      ASSERT_TRUE(mController.isCancellable(command));
      // Read before the cancel because the count goes on through the cases; the cancel must add
      // exactly one stop.
      const int stops = mNode->mRun->mStops;
      mController.cancel(command);
      EXPECT_EQ(stops + 1, mNode->mRun->mStops);
      expected += " 7 handling(render)";
    }
    deliver(c.reports);
    EXPECT_EQ(expected + " " + c.log, text());
    EXPECT_EQ(c.end, command->getState());
    // The node leaves its rendering state on complete, failed and stopped reports alike, which is
    // what allows the next start below.
    EXPECT_FALSE(mNode->isRendering());
    EXPECT_TRUE(mController.isIdle());
    // A later run's reports reach every command on the node: the ended one keeps its end.
    const int end = command->getState();
    // The ended command is still connected to the node and hears these reports as well. The failed
    // report is chosen so that, if the ended command reacted, its state would change in most
    // cases, and so that the node is free for the next case.
    const CommandPtr next = start();
    deliver({{1, state::kFailed, "later"}});
    EXPECT_EQ(end, command->getState());
    EXPECT_EQ(Command::ExecuteFailed, next->getState());
  }
}

// --- Real renders ---

// A scene over a clip of its own.
using marquelle::testing::NodalScene;

// The synthetic nodal clip of 10 frames of 160 × 120, analysed by its true steps, in a scene
// whose "Original Camera Move" a background clip ("Nearest frame", 2 threads) renders into out/.
class BackgroundRender : public ::testing::Test {
 protected:
  static constexpr int kFrames = 10;
  // Turns degrees into radians: the 0.3 degree step below is about 0.00524.
  static constexpr double kDegree = M_PI / 180.0;

  BackgroundRender() {
    const marquelle::testing::NodalClipSpec spec = marquelle::testing::makeSteadyClip(
        160, 120, kFrames, marquelle::testing::NodalPose{}, 1.0 * kDegree, 0.3 * kDegree,
        0.1 * kDegree);
    mMove = marquelle::testing::fillNodalScene(*mScene, spec, mDirectory.file("source"));
    mMove->addChild(mNode);
    // A copy is changed and handed back as a whole through setProperties, so the file spec and the
    // other settings keep the node's defaults.
    BackgroundClipNode::Properties properties = mNode->getProperties();
    properties.mFilename = core::utils::Pathname(out());
    properties.mToolset.mStrategy = core::render::getBackgroundBlendStrategies()[0];
    properties.mToolset.mPerformanceConfig.mNumberOfThreads = 2;
    mNode->setProperties(properties);

    watchRuns(mLog, mController, ProgressLog::Apart);
    QObject::connect(&mController, &framework::Controller::progressed, &mContext,
                     [this](const CommandPtr&, int percent) { mPercents.push_back(percent); });
    // Frames are announced by index from 0, while the files are numbered from 1. A set is used
    // because two threads render and the order of the announcements is not what the tests check.
    QObject::connect(mNode.get(), &RenderableNode::movieFrameAdded, &mContext,
                     [this](std::vector<int> frames) {
                       mAnnounced.insert(frames.begin(), frames.end());
                     });
  }

  std::string out() const { return mDirectory.file("out"); }
  // Must match the file spec the node has by default, as the fixture sets none: file(3) is
  // out/03.tif.
  std::string file(int number) const {
    return out() + "/" + core::utils::formatString("%02d.tif", number);
  }
  // The numbers of the files in out/, with their times of writing.
  std::map<int, std::filesystem::file_time_type> files() const {
    // The times tell a file that was written again from one that was kept. Numbers without a file
    // are left out, so the size of the map is the count of rendered frames.
    std::map<int, std::filesystem::file_time_type> found;
    for (int n = 1; n <= kFrames; ++n) {
      if (std::filesystem::exists(file(n))) found[n] = std::filesystem::last_write_time(file(n));
    }
    return found;
  }

  template <class Kind>
  CommandPtr run(bool cancel = false) {
    const CommandPtr command = prototype<Kind>(*mNode);
    command->setObjectName("render");
    QObject::connect(command.get(), &Command::finished, &mContext,
                     [this](Command* c) { mLog.note(QString::number(c->getState())); });
    mController.execute(command);
    // Follows execute with no event handled in between, so the command is surely still executing;
    // how many files are finished by then varies from run to run.
    if (cancel) mController.cancel(command);
    // Non-fatal because the function returns a value. The time limit keeps a render that hangs
    // from blocking the whole test program.
    EXPECT_TRUE(marquelle::testing::waitForCommandEnd(*command, 120.0));
    return command;
  }

  std::string text() const { return mLog.text().toStdString(); }

  marquelle::testing::TemporaryDirectory mDirectory;
  std::shared_ptr<NodalScene> mScene = std::make_shared<NodalScene>();
  std::shared_ptr<CameraMoveNode> mMove;
  std::shared_ptr<BackgroundClipNode> mNode = std::make_shared<BackgroundClipNode>();
  framework::Controller mController{10};
  marquelle::testing::SignalLog mLog;
  QObject mContext;
  std::vector<int> mPercents;
  std::set<int> mAnnounced;
};

TEST_F(BackgroundRender, RendersEveryFrameAndLeavesTheUndoListAlone) {
  // Something to undo before the render.
  const auto edit = std::make_shared<marquelle::testing::ScriptedCommand>(
      "edit", mNode.get(), marquelle::testing::ScriptedCommand::Script{});
  mController.execute(edit);
  ASSERT_EQ(edit, mController.getUndoCommand());
  // Drops the entries of the edit command, so the text below belongs to the render alone.
  mLog.clear();

  const CommandPtr command = run<RenderCommand>();
  EXPECT_EQ("1 handling(render) 2", text());
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_EQ(kFrames, static_cast<int>(files().size()));
  EXPECT_TRUE(mNode->isComplete());
  EXPECT_FALSE(mNode->isBusy());
  ASSERT_FALSE(mPercents.empty());
  // From 0, rising with the frames rendered; the complete report ends the run without one.
  EXPECT_EQ(0, mPercents.front());
  EXPECT_LE(mPercents.back(), 100);
  // Equal neighbours are allowed, falling ones are not: the percentage comes from the node's count
  // of finished frames, whichever thread reports.
  for (std::size_t k = 1; k < mPercents.size(); ++k) EXPECT_LE(mPercents[k - 1], mPercents[k]);
  // A render cannot be undone, so it must neither join the undo list nor clear it: the edit
  // remains the next command to undo.
  EXPECT_EQ(edit, mController.getUndoCommand());
  EXPECT_TRUE(mController.canUndo());
  // Complete: nothing left to render.
  EXPECT_FALSE(mController.checkCanExecute(prototype<RenderCommand>(*mNode)));
}

TEST_F(BackgroundRender, ACancelKeepsTheFilesAndTheNextRenderWritesOnlyTheMissingOnes) {
  const BackgroundClipNode::Properties properties = mNode->getProperties();
  const CommandPtr command = run<RenderCommand>(true);
  EXPECT_EQ("1 handling(render) 7 handling(render) 8", text());
  EXPECT_FALSE(mNode->isRendering());
  EXPECT_FALSE(mNode->getProperties() != properties);
  const auto kept = files();
  // The rest needs at least one missing frame, since a complete clip would refuse the second
  // render. The count itself is left open because it depends on timing.
  ASSERT_LT(static_cast<int>(kept.size()), kFrames) << "the render ended before its stop";

  mLog.clear();
  // Forgets the frames announced by the cancelled run, so that the set below holds the second
  // run's alone.
  mAnnounced.clear();
  run<RenderCommand>();
  EXPECT_EQ("1 handling(render) 2", text());
  EXPECT_EQ(kFrames, static_cast<int>(files().size()));
  std::set<int> missing;
  for (int n = 1; n <= kFrames; ++n) {
    // From file number to frame index: if 03.tif is missing, frame 2 must be announced.
    if (kept.count(n) == 0) missing.insert(n - 1);
  }
  EXPECT_EQ(missing, mAnnounced);
  for (const auto& [number, time] : kept) {
    // An unchanged time of writing shows that the second render skipped the file instead of
    // producing it again.
    EXPECT_EQ(time, std::filesystem::last_write_time(file(number))) << number;
  }
}

TEST_F(BackgroundRender, AFullDiskFailsTheRenderWithTheFileItCouldNotWrite) {
  CommandPtr command;
  {
    // Below the size of one frame's file.
    const marquelle::testing::FileSizeLimit limit(1000);
    // The command is declared outside the block so that it can be examined after the limit is
    // lifted.
    command = run<RenderCommand>();
  }
  EXPECT_EQ(Command::ExecuteFailed, command->getState());
  const QStringList& entries = mLog.entries();
  // Percentages are kept apart in this fixture, so the count is exact: two entries from the start,
  // the failure and the final state.
  ASSERT_EQ(4, entries.size()) << text();
  EXPECT_EQ("1", entries[0]);
  EXPECT_EQ("handling(render)", entries[1]);
  EXPECT_TRUE(entries[2].startsWith(
      QString::fromStdString("failed(failed to write image file \"" + out() + "/")))
      << text();
  EXPECT_EQ("3", entries[3]);
  EXPECT_FALSE(mNode->isRendering());
  EXPECT_FALSE(mNode->isBusy());
  EXPECT_TRUE(mController.isIdle());
}

TEST_F(BackgroundRender, SelectedFramesAreRenderedAgainOnlyOverTheNodesOwnClip) {
  std::shared_ptr<QItemSelectionModel> selection;
  // The getter captures the local variable by reference, so assigning another selection model
  // below takes effect at the next question without registering again.
  BaseMovieNode::setFrameSelectionGetter([&] { return selection; });
  // Takes the getter away even when an ASSERT leaves the test early. It is declared after the
  // selection and so is destroyed before it, which keeps the static getter from referring to a
  // dead local.
  struct Unregister {
    ~Unregister() { BaseMovieNode::setFrameSelectionGetter({}); }
  } unregister;
  const CommandPtr selected = prototype<RenderSelectedFramesCmd>(*mNode);
  // Nothing rendered yet, so nothing to select or replace.
  EXPECT_FALSE(mController.checkCanExecute(selected));

  const CommandPtr whole = prototype<RenderCommand>(*mNode);
  whole->setObjectName("render");
  mController.execute(whole);
  // Holds because no event has been handled since execute: the reports of the render threads are
  // still queued, so the command cannot have ended yet.
  ASSERT_EQ(Command::Executing, whole->getState());
  // While the node renders, neither is offered.
  EXPECT_FALSE(mController.checkCanExecute(prototype<RenderCommand>(*mNode)));
  EXPECT_FALSE(mController.checkCanExecute(prototype<RenderSelectedFramesCmd>(*mNode)));
  ASSERT_TRUE(marquelle::testing::waitForCommandEnd(*whole, 120.0));
  ASSERT_EQ(Command::Executed, whole->getState());
  // Taken after the whole render, so it has an entry for each of the 10 files, which the lookups
  // with at() below rely on.
  const auto before = files();

  VideoClipModel* clip = mNode->getVideoClipModel();
  ASSERT_NE(nullptr, clip);
  // Over another clip: nothing selected for this node.
  selection = std::make_shared<QItemSelectionModel>(mScene->mClip.get());
  selection->select(mScene->mClip->index(2, 0), QItemSelectionModel::Select);
  EXPECT_FALSE(mController.checkCanExecute(prototype<RenderSelectedFramesCmd>(*mNode)));
  selection = std::make_shared<QItemSelectionModel>(clip);
  // The right clip with nothing selected gives an empty list of frames, which is refused. It
  // differs from the missing list of RenderCommand, which stands for the whole clip.
  EXPECT_FALSE(mController.checkCanExecute(prototype<RenderSelectedFramesCmd>(*mNode)));
  selection->select(clip->index(2, 0), QItemSelectionModel::Select);
  selection->select(clip->index(4, 0), QItemSelectionModel::Select);

  std::vector<std::vector<int>> replaced;
  // Connected after the whole render, so what is collected belongs to the render of the selection.
  QObject::connect(mNode.get(), &RenderableNode::movieFrameReplaced, &mContext,
                   [&](std::vector<int> frames) { replaced.push_back(frames); });
  mLog.clear();
  mPercents.clear();
  const CommandPtr command = run<RenderSelectedFramesCmd>();
  EXPECT_EQ("1 handling(render) 2", text());
  ASSERT_FALSE(mPercents.empty());
  EXPECT_EQ(0, mPercents.front());
  std::vector<int> again;
  // Joined into one list because the node may announce the frames singly or together; their order
  // still counts in the comparison.
  for (const std::vector<int>& frames : replaced) again.insert(again.end(), frames.begin(), frames.end());
  EXPECT_EQ((std::vector<int>{2, 4}), again);
  const auto after = files();
  for (int n = 1; n <= kFrames; ++n) {
    // Rows 2 and 4 are the files 03.tif and 05.tif: those two must have a new time of writing, the
    // other eight the old one.
    EXPECT_EQ(n == 3 || n == 5, before.at(n) != after.at(n)) << n;
  }
}

// A suite of its own, registered last so that it runs last: once the encoder's child process
// has been started, ThreadSanitizer misreads the locks of threads started after it in the same
// process (accesses under a lock both threads took reported as unsynchronised).
class MovieExport : public Writes {};

TEST_F(MovieExport, AWrittenMovieIsImportedThroughTheImportRootsMovieImport) {
  // The export needs the ffmpeg program, so a machine without it skips the test instead of failing
  // it.
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const std::unique_ptr<ImportedMovieNode> node = importedSequence();
  const auto root = std::make_shared<ImportExportNode>(nullptr);
  const auto write = prototype<WriteMovieCommand>(*node);
  const std::string file = mDirectory.file("clip.avi");
  write->getParameters().setMovieFile(QString::fromStdString(file));
  write->getParameters().setImportAfterWrite(true);
  write->setImportNode(root);
  std::vector<CommandPtr> ended;
  // Collects the commands that end on the controller, which is how the test gets hold of an import
  // it did not create itself.
  QObject::connect(&mController, &framework::Controller::finished, &mContext,
                   [&](const CommandPtr& command) { ended.push_back(command); });
  execute(write);
  ASSERT_TRUE(marquelle::testing::waitForCommandEnd(*write, 120.0));
  EXPECT_EQ(Command::Executed, write->getState()) << text();
  // The import is a command of its own, so its node may appear only after the write has ended;
  // events are handled until it does.
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return root->childCount() == 1; }));
  auto* imported = dynamic_cast<ImportedMovieNode*>(root->child(0).get());
  ASSERT_NE(nullptr, imported);
  // The source sequence has 6 frames, so the count shows that the movie was written and read back
  // whole.
  EXPECT_EQ(6, imported->getVideoClipModel()->getFrameCount());
  EXPECT_TRUE(std::filesystem::exists(file));
  // The import was a clone of the root's movie-file import, run through the controller.
  ASSERT_EQ(2u, ended.size());
  // Which of the two commands reports its end first is left open, so the import is found as the
  // one that is not the write.
  const CommandPtr import = ended[0] == write ? ended[1] : ended[0];
  EXPECT_NE(import, write);
  EXPECT_EQ(typeid(FileImportCmd<ImportType::MovieFile>), typeid(*import));
  EXPECT_EQ(Command::Executed, import->getState());
}

}  // namespace
}  // namespace marquelle::app::models::commands
