// Analyses run from the project tree: an analysis node over a clip of PNG frames measures its
// pairs with a scripted pair analysis on the analyser's threads, through the analyse command and
// the controller, with the Qt event loop of the test's thread bringing the analyser's reports
// back. ThreadSanitizer runs these too.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QItemSelectionModel>
#include <QThread>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/tree.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/exception/exception.h"
#include "testing/command_runs.h"
#include "testing/indexed_clip_directory.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::models {
namespace {

using core::analyser::InterFrameRotation;
using core::analyser::RotationProgress;
using core::clip::CameraGeometryAnalyser;
using core::sequence::Sequence;
using framework::Command;
using marquelle::testing::processEventsUntil;
using marquelle::testing::waitForCommandEnd;

constexpr int kFrames = 8;

// What a scripted pair does, by its first frame number.
enum class Pair { Measure, Fail, SpinUntilStopped };

// A pair analysis that reads no frames: it measures a small known turn, fails with a message of
// its frames, or sends activity records until the analyser's stop ends it.
class ScriptedPairs {
 public:
  std::map<int, Pair> mBehaviours;
  std::atomic<int> mCalls{0};
  std::atomic<bool> mSpinning{false};
  // Records within each measured pair before the one that completes it.
  int mRecordsWithin = 0;

  CameraGeometryAnalyser::PairAnalysis analysis() {
    CameraGeometryAnalyser::PairAnalysis pairs;
    pairs.mWithEstimate = [this](core::movie::Movie&, const core::analyser::ToolSet&,
                                 const CameraGeometryAnalyser::FrameSpec& first, int second,
                                 const InterFrameRotation&, InterFrameRotation& result, double,
                                 double, const core::analyser::ProgressCallback& progress) {
      return measure(first.mFrame, second, result, progress);
    };
    pairs.mWithoutEstimate = [this](core::movie::Movie&, const core::analyser::ToolSet&,
                                    const CameraGeometryAnalyser::FrameSpec& first, int second,
                                    InterFrameRotation& result, double, double,
                                    const core::analyser::ProgressCallback& progress) {
      return measure(first.mFrame, second, result, progress);
    };
    return pairs;
  }

 private:
  bool measure(int first, int second, InterFrameRotation& result,
               const core::analyser::ProgressCallback& progress) {
    ++mCalls;
    const auto found = mBehaviours.find(first);
    const Pair behaviour = found == mBehaviours.end() ? Pair::Measure : found->second;
    if (behaviour == Pair::Fail)
      throw core::exception::Exception("pair " + std::to_string(first) + " failed");
    if (behaviour == Pair::SpinUntilStopped) {
      mSpinning = true;
      // The analyser's progress handler throws at the first record after its stop.
      for (int i = 0; i < 100000; ++i) {
        progress(RotationProgress(-1, 2, 0, 0, InterFrameRotation(first, second)));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      ADD_FAILURE() << "pair " << first << " was never stopped";
      return false;
    }
    for (int i = 0; i < mRecordsWithin; ++i)
      progress(RotationProgress(1, 2, 0, 1, InterFrameRotation(first, second)));
    const core::geometry::Quaternion turn(core::geometry::Point3<double>(0, 1, 0), 0.01);
    result = InterFrameRotation(first, second, turn, 2.0, 1.0, 0.5);
    progress(RotationProgress(1, 2, 1, 2, result));
    return true;
  }
};

// A project of kFrames PNG frames under the projects root of a tree, its analysis measuring with
// the scripted pairs on two threads.
class AnalysisRun : public ::testing::Test {
 protected:
  AnalysisRun() : mTree(&mController, false) {}

  void SetUp() override {
    const std::string dir =
        marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames", kFrames, 64, 64);
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    VideoClip clip(std::vector<std::string>{dir});
    mProject = std::make_shared<Project>(clip, "shot");
    mRoot->addChild(mProject);
    mAnalysable = std::dynamic_pointer_cast<AnalysableNode>(mProject->child(0));
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(mAnalysable->child(0));
    AnalysisNode::ToolSet tools;
    tools.mToolSet.mNumberOfThreads = 2;
    tools.mToolSet.mPairPause = 0.0;
    mAnalysis->setToolSet(tools);
    mAnalysis->setPairAnalysis(mPairs.analysis());
  }

  framework::CommandPtr analyseCommand() {
    framework::Command* prototype = mAnalysis->findCommand([](const framework::Command& c) {
      return typeid(c) == typeid(commands::AnalyseCameraCmd);
    });
    return prototype->clone();
  }

  std::string mark() const { return mProject->name().toStdString(); }

  framework::Controller mController{20};
  framework::Tree mTree;
  marquelle::testing::TemporaryDirectory mDir;
  ScriptedPairs mPairs;
  std::shared_ptr<Projects> mRoot;
  std::shared_ptr<Project> mProject;
  std::shared_ptr<AnalysableNode> mAnalysable;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
};

TEST_F(AnalysisRun, ReportsProgressInTheGuiThreadAndEndsTheCommandAnalysed) {
  std::vector<int> progress;
  bool everyReportInThisThread = true;
  QStringList order;
  QObject context;
  QObject::connect(&mController, &framework::Controller::progressed, &context,
                   [&](const framework::CommandPtr&, int percent) {
                     everyReportInThisThread &= QThread::currentThread() == context.thread();
                     progress.push_back(percent);
                     order << QString("progressed(%1)").arg(percent);
                   });
  QObject::connect(&mController, &framework::Controller::finished, &context,
                   [&](const framework::CommandPtr& command) {
                     order << QString("finished(%1)").arg(command->getState());
                   });
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  ASSERT_TRUE(waitForCommandEnd(*command));
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_TRUE(everyReportInThisThread);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << order.join(" ").toStdString();
  EXPECT_EQ(100, progress.back());
  ASSERT_GE(order.size(), 2);
  EXPECT_EQ("finished(2)", order.last().toStdString()) << order.join(" ").toStdString();
  EXPECT_EQ("progressed(100)", order[order.size() - 2].toStdString());

  EXPECT_TRUE(mAnalysis->isAnalysisComplete());
  EXPECT_FALSE(mAnalysis->isAnalysing());
  EXPECT_EQ("Analysis", mAnalysis->name().toStdString());
  EXPECT_EQ(kFrames - 1u, mAnalysis->getAnalysisResults().getStepRotations().size());
  EXPECT_FALSE(mAnalysis->getPreviewFrames().empty());
  EXPECT_EQ("*Project:shot", mark());

  // Undo and redo exchange the results and analyse nothing.
  const int calls = mPairs.mCalls;
  mController.undo();
  EXPECT_EQ("Project:shot", mark());
  EXPECT_FALSE(mAnalysis->hasAnalysisResults());
  EXPECT_EQ("Analysis (incomplete)", mAnalysis->name().toStdString());
  mController.redo();
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_TRUE(mAnalysis->isAnalysisComplete());
  EXPECT_FALSE(mAnalysis->isAnalysing());
  EXPECT_EQ(calls, mPairs.mCalls);
}

// The analyser reports every record of every pair (here 7 pairs of 20 records); the window hears
// only of the newest one each time it can listen, and always of the last. The GUI thread here
// listens only once the analyser has reported everything.
TEST_F(AnalysisRun, ProgressReportsAreCoalescedIntoTheNewest) {
  mPairs.mRecordsWithin = 19;
  std::atomic<bool> reported{false};
  QObject context;
  // On the analyser's thread: its last record has been handed over.
  QObject::connect(
      mAnalysis.get(), &BaseAnalysisNode::analysisFinished, &context,
      [&](framework::Command*, int) { reported = true; }, Qt::DirectConnection);
  std::vector<int> progress;
  std::vector<RotationProgress> records;
  QObject::connect(&mController, &framework::Controller::progressed, &context,
                   [&](const framework::CommandPtr&, int percent) { progress.push_back(percent); });
  QObject::connect(mAnalysis.get(), &BaseAnalysisNode::analysisProgressed, &context,
                   [&](framework::Command*, const RotationProgress& record) {
                     records.push_back(record);
                   });
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  ASSERT_TRUE(marquelle::testing::waitUntil([&] { return reported.load(); }));
  ASSERT_TRUE(waitForCommandEnd(*command));
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_EQ(kFrames - 1, mPairs.mCalls.load());
  ASSERT_FALSE(progress.empty());
  EXPECT_LE(progress.size(), 2u) << "one report per record instead of the newest";
  EXPECT_EQ(100, progress.back());
  ASSERT_FALSE(records.empty());
  EXPECT_LE(records.size(), 2u) << "one report per record instead of the newest";
  EXPECT_EQ(kFrames - 1, records.back().mStepsDone);
  EXPECT_TRUE(mAnalysis->isAnalysisComplete());
}

TEST_F(AnalysisRun, ASecondAnalysisWhileOneRunsIsRefusedAndCancelKeepsWhatWasMeasured) {
  // The first pair is measured already and the settings changed since.
  core::clip::AnalysisResults before = marquelle::testing::stepResults(Sequence(0, kFrames - 1), 1);
  mAnalysis->setAnalysisResults(before);
  mAnalysis->setToolSetModified(true);
  EXPECT_EQ("Analysis (2 of 8)*", mAnalysis->name().toStdString());
  for (int first = 5; first < kFrames; ++first) mPairs.mBehaviours[first] = Pair::SpinUntilStopped;

  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  ASSERT_EQ(Command::Executing, command->getState());
  EXPECT_TRUE(mAnalysis->isBusy());
  EXPECT_FALSE(command->canExecute());
  marquelle::testing::ScriptedCommand other("other", mAnalysis.get(), {});
  try {
    mAnalysis->analyse(other);
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ("camera analyser already running", error.what());
  }
  ASSERT_TRUE(marquelle::testing::waitUntil([&] { return mPairs.mSpinning.load(); }));
  EXPECT_TRUE(mController.isCancellable(command));
  mController.cancel(command);
  ASSERT_TRUE(waitForCommandEnd(*command));
  EXPECT_EQ(Command::Cancelled, command->getState());
  EXPECT_FALSE(mAnalysis->isAnalysing());
  // The pairs up to frame 5 were measured; the mark of changed settings is gone.
  InterFrameRotation step(4, 5);
  EXPECT_TRUE(mAnalysis->findInterFrameRotation(step));
  EXPECT_FALSE(mAnalysis->isToolSetModified());
  EXPECT_EQ("Analysis (5 of 8)", mAnalysis->name().toStdString());
}

// The analyser's last record reaches the node's end slot only through this thread's events:
// until then the node is busy and a second analysis disabled, not refused by a throw.
TEST_F(AnalysisRun, TheNodeIsBusyUntilItHasTakenItsAnalysisEnd) {
  std::atomic<bool> lastRecordSent{false};
  QObject context;
  QObject::connect(
      mAnalysis.get(), &BaseAnalysisNode::analysisFinished, &context,
      [&](framework::Command*, int) { lastRecordSent = true; }, Qt::DirectConnection);
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  ASSERT_TRUE(marquelle::testing::waitUntil([&] { return lastRecordSent.load(); }, 60.0));
  EXPECT_TRUE(mAnalysis->isBusy());
  EXPECT_FALSE(mController.checkCanExecute(analyseCommand()));
  ASSERT_TRUE(waitForCommandEnd(*command));
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_FALSE(mAnalysis->isBusy());
}

TEST_F(AnalysisRun, FailedPairsFailTheCommandWithOneLineEach) {
  mPairs.mBehaviours[2] = Pair::Fail;
  mPairs.mBehaviours[6] = Pair::Fail;
  QString message;
  QObject context;
  QObject::connect(&mController, &framework::Controller::failed, &context,
                   [&](const framework::CommandPtr&, QString text) { message = text; });
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  ASSERT_TRUE(waitForCommandEnd(*command));
  EXPECT_EQ(Command::ExecuteFailed, command->getState());
  const QStringList lines = message.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(2, lines.size()) << message.toStdString();
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith("[")) << line.toStdString();
  EXPECT_TRUE(message.contains("[2-3]")) << message.toStdString();
  EXPECT_TRUE(message.contains("[6-7]")) << message.toStdString();
  EXPECT_FALSE(mAnalysis->isAnalysing());
}

TEST_F(AnalysisRun, AnAnalysisThatCannotStartFailsItsCommandAndLeavesNothingRunning) {
  // One frame makes no pair.
  mAnalysable->getVideoClipModel()->setFrameSequence(Sequence(0, 0));
  core::clip::AnalysisResults results = mAnalysis->getAnalysisResults();
  QString error;
  QObject context;
  QObject::connect(&mController, &framework::Controller::errorOccured, &context,
                   [&](const framework::CommandPtr&, QString text) { error = text; });
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  EXPECT_EQ(Command::ExecuteFailed, command->getState());
  EXPECT_EQ("no frame specs for camera geometry analyser", error.toStdString());
  EXPECT_FALSE(mAnalysis->isAnalysing());
  EXPECT_TRUE(mAnalysis->getAnalysisResults().getInterFrameRotations().empty());

  // Nothing is left that refuses the next run.
  mAnalysable->getVideoClipModel()->setFrameSequence(Sequence(0, kFrames - 1));
  const framework::CommandPtr again = analyseCommand();
  mController.execute(again);
  ASSERT_TRUE(waitForCommandEnd(*again));
  EXPECT_EQ(Command::Executed, again->getState());
}

TEST_F(AnalysisRun, SelectedFramesAreAnalysedAloneAndSelectedAgainAtTheEnd) {
  VideoClipModel* clip = mAnalysis->getVideoClipModel();
  auto selection = std::make_shared<QItemSelectionModel>(clip);
  BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  const framework::CommandPtr command =
      mAnalysis
          ->findCommand([](const framework::Command& c) {
            return typeid(c) == typeid(commands::AnalyseCameraSelectedFramesCmd);
          })
          ->clone();
  selection->select(clip->index(2, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_FALSE(command->canExecute());  // one frame
  selection->select(QItemSelection(clip->index(2, 0), clip->index(5, 0)),
                    QItemSelectionModel::ClearAndSelect);
  ASSERT_TRUE(command->canExecute());
  mController.execute(command);
  ASSERT_EQ(Command::Executing, command->getState());
  EXPECT_EQ(core::sequence::Sequence(2, 5),
            static_cast<commands::AnalyseCameraSelectedFramesCmd&>(*command).getFrames());
  selection->clearSelection();
  ASSERT_TRUE(waitForCommandEnd(*command));
  BaseMovieNode::setFrameSelectionGetter({});
  EXPECT_EQ(Command::Executed, command->getState());
  // The pairs of frame numbers 3 to 6 only.
  std::vector<std::pair<int, int>> pairs;
  for (const InterFrameRotation& r : mAnalysis->getAnalysisResults().getInterFrameRotations())
    pairs.emplace_back(r.mFrameNumber1, r.mFrameNumber2);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 4}, {4, 5}, {5, 6}}), pairs);
  // Selected again, in the clip they were chosen in.
  EXPECT_EQ(4, selection->selectedRows().size());
  EXPECT_TRUE(selection->isRowSelected(2));
  EXPECT_TRUE(selection->isRowSelected(5));
}

TEST_F(AnalysisRun, AFailureWhileTheAnalysisEndsReleasesTheAnalyser) {
  marquelle::testing::ScriptedCommand first("first", mAnalysis.get(), {});
  QString message;
  QObject::connect(&first, &Command::failed, [&](Command*, QString text) { message = text; });
  mAnalysis->analyseFrames(first, Sequence(0, kFrames - 1));
  // Results of other frames meanwhile: the measured rotations no longer fit them.
  core::clip::AnalysisResults other = marquelle::testing::stepResults(Sequence(100, 107), 1);
  mAnalysis->setAnalysisResults(other);
  // Not run by the controller: the command is Ready until the node ends it.
  ASSERT_TRUE(processEventsUntil([&] { return first.getState() == Command::ExecuteFailed; }));
  EXPECT_TRUE(message.contains("is not in the clip")) << message.toStdString();

  marquelle::testing::ScriptedCommand second("second", mAnalysis.get(), {});
  core::clip::AnalysisResults empty;
  mAnalysis->setAnalysisResults(empty);
  EXPECT_NO_THROW(mAnalysis->analyse(second));
  EXPECT_TRUE(processEventsUntil([&] { return second.getState() == Command::Executed; }));
}

TEST_F(AnalysisRun, ANodeDestroyedWhileItsAnalysisRunsStopsItFirst) {
  for (int first = 1; first < kFrames; ++first) mPairs.mBehaviours[first] = Pair::SpinUntilStopped;
  marquelle::testing::ScriptedCommand command("analyse", nullptr, {});
  mAnalysis->analyse(command);
  ASSERT_TRUE(marquelle::testing::waitUntil([&] { return mPairs.mSpinning.load(); }));
  // The whole project goes, the analysable clip and its movie before the analysis.
  mRoot->removeChild(mProject);
  mProject.reset();
  mAnalysable.reset();
  mAnalysis.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(Command::Ready, command.getState());
}

TEST_F(AnalysisRun, TheClipsFramesMayChangeWhileTheAnalysisRuns) {
  const framework::CommandPtr command = analyseCommand();
  mController.execute(command);
  VideoClipModel* clip = mAnalysable->getVideoClipModel();
  int changes = 0;
  ASSERT_TRUE(processEventsUntil([&] {
    clip->setFrameSequence(++changes % 2 ? Sequence(0, kFrames - 2) : Sequence(0, kFrames - 1));
    return command->getState() != Command::Executing;
  }));
  clip->setFrameSequence(Sequence(0, kFrames - 1));
  EXPECT_EQ(Command::Executed, command->getState());
  EXPECT_EQ(kFrames - 1u, mAnalysis->getAnalysisResults().getStepRotations().size());
}

}  // namespace
}  // namespace marquelle::app::models
