// The short commands that edit an analysis through the controller: Clear, Set Analysis (from a
// rolling-shutter node), Rotate Frame and its repeat, the preview frames, the analysis
// properties, creating, deleting and setting up the rolling-shutter node, the overall focal
// length, the order of the preview frames and a frame's transparency. The analyses are projects
// over PNG frames with results set by the test; where a
// running analysis matters, a pair analysis that waits for the test keeps it running.
// ThreadSanitizer runs these too.

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <QItemSelectionModel>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/tree.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_frame_commands.h"
#include "app/models/commands/clear_analysis_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/rotate_frame_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/exception/exception.h"
#include "testing/command_runs.h"
#include "testing/indexed_clip_directory.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::app::models::commands {
namespace {

using core::analyser::InterFrameRotation;
using core::clip::CameraGeometryAnalyser;
using core::sequence::Sequence;
using framework::Command;
using framework::CommandPtr;
using marquelle::testing::processEventsUntil;

// 20 frames have 19 neighbouring pairs, so giveResults with kFrames as its pair count covers the
// whole clip; the tests use that as a complete analysis and 4 or 5 pairs as an incomplete one.
constexpr int kFrames = 20;

// The measured rotations, the adjustments and the steps made of them.
std::string describe(const core::clip::AnalysisResults& results) {
  // The text lets two states of the results be compared with one EXPECT_EQ. The bars keep the
  // three lists apart, so a rotation that moved from one list to another would change the text.
  std::string text;
  for (const auto* list : {&results.getInterFrameRotations(), &results.getRotationAdjustments(),
                           &results.getStepRotations()}) {
    for (const InterFrameRotation& r : *list) text += toString(r) + ";";
    text += "|";
  }
  for (const auto& [frame, rotation] : results.getRollingShutterRotations())
    text += std::to_string(frame) + ":" + rotation.toString() + ";";
  return text;
}

// A pair analysis that waits until the test lets it go, then measures no turn, or fails for the
// pairs whose first frame is listed (set before the run).
class HeldPairs {
 public:
  // Both flags cross threads, hence atomic: the analysis sets mHeld when it reaches a pair, the
  // test sets mReleased. Neither is ever reset, so once released, later pairs pass straight
  // through and a test can hold an analysis once.
  std::atomic<bool> mHeld{false};
  std::atomic<bool> mReleased{false};
  // A plain set, which is sound only because it is filled before the run and merely read during
  // it.
  std::set<int> mFailing;

  // Both entries lead to measure, so a pair is held whether or not the analyser has an estimate
  // for it. The lambdas capture this: the object must outlive every run that uses them.
  CameraGeometryAnalyser::PairAnalysis analysis() {
    CameraGeometryAnalyser::PairAnalysis pairs;
    pairs.mWithEstimate = [this](core::movie::Movie&, const core::analyser::ToolSet&,
                                 const CameraGeometryAnalyser::FrameSpec& first, int second,
                                 const InterFrameRotation&, InterFrameRotation& result, double,
                                 double, const core::analyser::ProgressCallback&) {
      return measure(first.mFrame, second, result);
    };
    pairs.mWithoutEstimate = [this](core::movie::Movie&, const core::analyser::ToolSet&,
                                    const CameraGeometryAnalyser::FrameSpec& first, int second,
                                    InterFrameRotation& result, double, double,
                                    const core::analyser::ProgressCallback&) {
      return measure(first.mFrame, second, result);
    };
    return pairs;
  }

 private:
  bool measure(int first, int second, InterFrameRotation& result) {
    // Set before the wait, so a test that sees mHeld knows the analysis is inside a pair and not
    // merely asked for.
    mHeld = true;
    // The outcome of the wait is ignored: the pair goes on to its result or its failure whichever
    // way the wait ends.
    marquelle::testing::waitUntil([this] { return mReleased.load(); }, 20.0);
    if (mFailing.count(first)) throw core::exception::Exception("the pair failed");
    result = InterFrameRotation(first, second, core::geometry::Quaternion(), 2.0, 1.0, 0.5);
    return true;
  }
};

// Projects of kFrames PNG frames under the projects root of a tree; the controller is the
// application's, so that the repeat command follows it. The second project is a sub-clip of the
// frames 10 to 19 of the same files.
class AnalysisEdits : public ::testing::Test {
 protected:
  AnalysisEdits() : mTree(&mController, false) { framework::Controller::setInstance(&mController); }
  // Runs before the members are destroyed, so the global pointer is cleared while mController
  // still exists.
  ~AnalysisEdits() override { framework::Controller::setInstance(nullptr); }

  void SetUp() override {
    const std::string dir =
        marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames", kFrames, 64, 64);
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    VideoClip clip(std::vector<std::string>{dir});
    mAnalysis = addProject(clip, "shot");
    // Gives the tests a clip whose rows differ from its movie's frames: row r is index 10 + r,
    // frame number 11 + r.
    VideoClip sub(clip, Sequence(10, 19));
    mSubAnalysis = addProject(sub, "sub");
    // Keeps just the message of each error, so a test that ends with an empty log text has shown
    // that the controller reported none.
    mLog.watch(&mController, &framework::Controller::errorOccured, "errorOccured",
               [](const CommandPtr&, const QString& message) { return message; });
  }

  std::shared_ptr<AnalysisNodeImpl> addProject(VideoClipModel& clip, const QString& name) {
    auto project = std::make_shared<Project>(clip, name);
    mRoot->addChild(project);
    // Relies on a new project having its analysable node as first child, and that node its
    // analysis as first child.
    auto analysable = std::dynamic_pointer_cast<AnalysableNode>(project->child(0));
    auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(analysable->child(0));
    AnalysisNode::ToolSet tools;
    tools.mToolSet.mNumberOfThreads = 1;
    tools.mToolSet.mPairPause = 0.0;
    analysis->setToolSet(tools);
    // Replaces the real measurement. Both projects share mPairs, so the same two flags hold and
    // release either node's analysis.
    analysis->setPairAnalysis(mPairs.analysis());
    return analysis;
  }

  // Steps measured from the first position over `pairs` pairs.
  static void giveResults(AnalysisNodeImpl& node, int pairs) {
    // A named variable and not a temporary, because setAnalysisResults exchanges: the node's
    // earlier results end up in it and are dropped here.
    core::clip::AnalysisResults results = marquelle::testing::stepResults(
        node.getVideoClipModel()->getFrameSequence(), pairs);
    node.setAnalysisResults(results);
  }

  template <class Kind>
  static std::shared_ptr<Kind> prototype(framework::BaseSubject& node) {
    // Compares the exact type. A dynamic_cast to AnalyseCameraCmd would also accept
    // AnalyseCameraSelectedFramesCmd, which derives from it, and might return the wrong prototype.
    Command* found =
        node.findCommand([](const Command& c) { return typeid(c) == typeid(Kind); });
    EXPECT_NE(nullptr, found) << typeid(Kind).name();
    // Hands out a clone, so a test never runs the command in the node's own list. EXPECT is used
    // above because ASSERT cannot leave a function that returns a value; a missing command
    // therefore yields null.
    return found == nullptr ? nullptr : std::dynamic_pointer_cast<Kind>(found->clone());
  }

  // Complete results for the analysis and a rolling-shutter node below it.
  std::shared_ptr<RollingShutterNodeImpl> completeWithRollingShutter() {
    giveResults(*mAnalysis, kFrames);
    auto node = RollingShutterNodeImpl::create();
    // Added directly and not by CreateRollingShutterCmd: nothing enters the undo history, and this
    // helper makes no applyToolSet call.
    mAnalysis->addChild(node);
    return node;
  }

  // Starts an analysis of the node that runs until release; false when it did not start.
  bool startHeldAnalysis(AnalysisNodeImpl& node) {
    // The node's results must be incomplete, since AnalyseCameraCmd refuses a complete analysis.
    // The command is kept in mRunning for endHeldAnalysis to wait on.
    mRunning = prototype<AnalyseCameraCmd>(node);
    mController.execute(mRunning);
    return marquelle::testing::waitUntil([this] { return mPairs.mHeld.load(); }) &&
           node.isAnalysing();
  }
  bool endHeldAnalysis() {
    // Released first, then waited for: in the other order the command could not end while its pair
    // is held.
    mPairs.mReleased = true;
    return marquelle::testing::waitForCommandEnd(*mRunning);
  }

  marquelle::testing::TemporaryDirectory mDir;
  framework::Controller mController{20};
  framework::Tree mTree;
  HeldPairs mPairs;
  std::shared_ptr<Projects> mRoot;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
  std::shared_ptr<AnalysisNodeImpl> mSubAnalysis;
  CommandPtr mRunning;
  marquelle::testing::SignalLog mLog;
};

TEST_F(AnalysisEdits, NamesAndAnswers) {
  // The algorithm is part of the name, so a second clone set to Weighted stands beside the
  // untouched one, which reads Even as long as no rotation has finished.
  const auto weighted = prototype<RepeatRotateFrameCmd>(*mAnalysis);
  weighted->setAlgorithm(RotateFrameCmd::Weighted);
  const struct {
    CommandPtr command;
    QString name;
  } cases[] = {
      {prototype<ClearAnalysisCmd>(*mAnalysis), "Clear Analysed Camera Geometry"},
      {prototype<RotateFrameCmd>(*mAnalysis), "Rotate Frame  Even"},
      {prototype<RepeatRotateFrameCmd>(*mAnalysis), "Repeat Rotate Frame  Even"},
      {weighted, "Repeat Rotate Frame  Weighted"},
      {prototype<SetPreviewFrameCmd>(*mAnalysis), "Set Preview Frame"},
      {prototype<SetPreviewFramesCmd>(*mAnalysis), "Clear Preview Frames"},
      {prototype<ConfigureAnalysisCmd>(*mAnalysis), mAnalysis->name() + " Properties..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(c.name, c.command->name());
    EXPECT_EQ(c.name, c.command->progressText());
    EXPECT_TRUE(c.command->isUndoable());
    EXPECT_FALSE(c.command->isCancellable());
    EXPECT_EQ(mAnalysis.get(), c.command->subject());
  }
}

TEST_F(AnalysisEdits, ClearUndoRedoExchangeTheResults) {
  const CommandPtr clear = prototype<ClearAnalysisCmd>(*mAnalysis);
  // Nothing to clear.
  EXPECT_FALSE(mController.checkCanExecute(clear));
  giveResults(*mAnalysis, 5);
  const std::string before = describe(mAnalysis->getAnalysisResults());
  mController.execute(clear);
  EXPECT_EQ(Command::Executed, clear->getState());
  // The exchange has put the node's former results into the command, from where the undo below
  // takes them back.
  EXPECT_FALSE(mAnalysis->hasAnalysisResults());
  mController.undo();
  EXPECT_EQ(before, describe(mAnalysis->getAnalysisResults()));
  mController.redo();
  EXPECT_FALSE(mAnalysis->hasAnalysisResults());
  EXPECT_EQ("", mLog.text());
}

TEST_F(AnalysisEdits, ClearIsRefusedWhileARollingShutterNodeDependsOnTheResults) {
  giveResults(*mAnalysis, kFrames);
  mAnalysis->addChild(RollingShutterNodeImpl::create());
  // There are results to clear here, so the refusal comes from the child node alone.
  EXPECT_FALSE(mController.checkCanExecute(prototype<ClearAnalysisCmd>(*mAnalysis)));
}

TEST_F(AnalysisEdits, SetAnalysisPutsInTheEditedResultsUndoably) {
  giveResults(*mAnalysis, kFrames);
  auto rollingShutter = RollingShutterNodeImpl::create();
  mAnalysis->addChild(rollingShutter);
  const std::string before = describe(mAnalysis->getAnalysisResults());
  // The command comes from the rolling-shutter node and names it as subject, but the results it
  // changes belong to the analysis above.
  const auto set = prototype<SetAnalysisResultsCmd>(*rollingShutter);
  EXPECT_EQ("Set Analysis", set->name());
  EXPECT_EQ(rollingShutter.get(), set->subject());
  // Refused until setResults has been called.
  EXPECT_FALSE(mController.checkCanExecute(set));
  // Four pairs against the complete set the node holds, so the edited text cannot equal the
  // earlier one.
  const core::clip::AnalysisResults edited =
      marquelle::testing::stepResults(mAnalysis->getVideoClipModel()->getFrameSequence(), 4);
  set->setResults(edited);
  // A clone starts without results.
  EXPECT_FALSE(set->clone()->canExecute());
  mController.execute(set);
  EXPECT_EQ(Command::Executed, set->getState());
  EXPECT_EQ(describe(edited), describe(mAnalysis->getAnalysisResults()));
  mController.undo();
  EXPECT_EQ(before, describe(mAnalysis->getAnalysisResults()));
  mController.redo();
  EXPECT_EQ(describe(edited), describe(mAnalysis->getAnalysisResults()));
}

// The results a running analysis stores when it ends would overwrite these commands' changes,
// and their undo would drop what the analysis stored: neither runs while the node analyses.
TEST_F(AnalysisEdits, ResultEditsAndTheirUndoAreRefusedWhileTheNodeAnalyses) {
  // Five pairs leave the analysis incomplete, which startHeldAnalysis needs below.
  giveResults(*mAnalysis, 5);
  const auto rotate = prototype<RotateFrameCmd>(*mAnalysis);
  rotate->setParameters(1, 2, osg::Quat(0.1, osg::Vec3d(0, 1, 0)));
  mController.execute(rotate);
  ASSERT_EQ(Command::Executed, rotate->getState());
  const auto configure = prototype<ConfigureAnalysisCmd>(*mAnalysis);
  // The tool set is the node's own: the test needs a finished command whose undo it can ask about,
  // not a change.
  configure->setToolSet(mAnalysis->getToolSet().mToolSet);
  mController.execute(configure);
  ASSERT_EQ(Command::Executed, configure->getState());

  ASSERT_TRUE(startHeldAnalysis(*mAnalysis));
  // The repeat has taken its rows and rotation from the command finished above, so nothing but the
  // running analysis can refuse it. The last line of the test confirms this by accepting the same
  // object.
  const auto repeat = prototype<RepeatRotateFrameCmd>(*mAnalysis);
  const auto configureAgain = prototype<ConfigureAnalysisCmd>(*mAnalysis);
  configureAgain->setToolSet(mAnalysis->getToolSet().mToolSet);
  for (const CommandPtr& refused :
       {CommandPtr(prototype<ClearAnalysisCmd>(*mAnalysis)), CommandPtr(repeat),
        CommandPtr(rotate->clone()), CommandPtr(configureAgain)}) {
    SCOPED_TRACE(refused->name().toStdString());
    EXPECT_FALSE(mController.checkCanExecute(refused));
  }
  // The same two commands are asked again after the end, which shows that the refusal belongs to
  // the run and not to the commands.
  EXPECT_FALSE(rotate->canUndo());
  EXPECT_FALSE(configure->canUndo());
  ASSERT_TRUE(endHeldAnalysis());
  EXPECT_TRUE(rotate->canUndo());
  EXPECT_TRUE(mController.checkCanExecute(repeat));
}

TEST_F(AnalysisEdits, SetAnalysisIsRefusedWhileTheAnalysisAboveAnalyses) {
  giveResults(*mAnalysis, kFrames);
  auto rollingShutter = RollingShutterNodeImpl::create();
  mAnalysis->addChild(rollingShutter);
  const auto set = prototype<SetAnalysisResultsCmd>(*rollingShutter);
  // Putting in the results the node already has is enough, as the test is about the undo of a
  // finished command.
  set->setResults(mAnalysis->getAnalysisResults());
  mController.execute(set);
  ASSERT_EQ(Command::Executed, set->getState());
  // A complete analysis analyses only selected frames.
  const auto analyse = prototype<AnalyseCameraSelectedFramesCmd>(*mAnalysis);
  mRunning = analyse;
  // Called on the node directly, because running the command would take the frames from the frame
  // selection, which this test does not set up. The command is passed so that the node can set its
  // final state, and mRunning keeps it alive.
  mAnalysis->analyseFrames(*analyse, Sequence(0, 3));
  ASSERT_TRUE(marquelle::testing::waitUntil([this] { return mPairs.mHeld.load(); }));
  EXPECT_FALSE(set->canUndo());
  const auto again = std::dynamic_pointer_cast<SetAnalysisResultsCmd>(set->clone());
  // The clone comes without results. Giving it some leaves the running analysis as the one reason
  // for refusal.
  again->setResults(mAnalysis->getAnalysisResults());
  EXPECT_FALSE(again->canExecute());
  mPairs.mReleased = true;
  // The node ends the command (run here without the controller) when it has taken the results.
  ASSERT_TRUE(processEventsUntil([&] { return analyse->getState() != Command::Ready; }));
  EXPECT_TRUE(set->canUndo());
}

// What is made of the results (an exposure-balanced clip, a scene) waits for a running analysis,
// whose end would replace them.
TEST_F(AnalysisEdits, ClipsMadeOfTheResultsWaitForARunningAnalysis) {
  giveResults(*mAnalysis, kFrames);
  const std::vector<CommandPtr> creators = {prototype<CreateConditionedClipCmd>(*mAnalysis),
                                            prototype<CreateSceneCmd<false>>(*mAnalysis),
                                            prototype<CreateSceneCmd<true>>(*mAnalysis)};
  for (const CommandPtr& create : creators) {
    // Accepted first, so the refusals further down can only come from the analysis started in
    // between.
    ASSERT_TRUE(create->canExecute()) << create->name().toStdString();
  }
  // The results are complete, so the plain analyse command would be refused; measuring selected
  // frames again is still possible.
  const auto analyse = prototype<AnalyseCameraSelectedFramesCmd>(*mAnalysis);
  mRunning = analyse;
  mAnalysis->analyseFrames(*analyse, Sequence(0, 3));
  ASSERT_TRUE(marquelle::testing::waitUntil([this] { return mPairs.mHeld.load(); }));
  for (const CommandPtr& create : creators) {
    SCOPED_TRACE(create->name().toStdString());
    EXPECT_FALSE(mController.checkCanExecute(create));
  }
  mPairs.mReleased = true;
  ASSERT_TRUE(processEventsUntil([&] { return analyse->getState() != Command::Ready; }));
  // The very same commands are accepted once the run has ended, without being made anew.
  for (const CommandPtr& create : creators) {
    EXPECT_TRUE(create->canExecute()) << create->name().toStdString();
  }
}

// The node keeps the failures of earlier runs in its results; the command of a failed
// selected-frames run reports only the pairs that failed in it.
TEST_F(AnalysisEdits, AFailedSelectedFramesRunReportsItsOwnPairs) {
  core::clip::AnalysisResults earlier = marquelle::testing::completeResults(
      mAnalysis->getVideoClipModel()->getFrameSequence());
  // Lies outside the frames analysed below, so it could reach the message only through the results
  // the node kept.
  earlier.addFailure(7, 8, "an earlier failure");
  mAnalysis->setAnalysisResults(earlier);
  // Released before the start: the pairs run through without being held.
  mPairs.mReleased = true;
  // Names the one pair of this run that starts at frame 3, so the message must contain the failure
  // text exactly once.
  mPairs.mFailing = {3};
  const auto analyse = prototype<AnalyseCameraSelectedFramesCmd>(*mAnalysis);
  QStringList failures;
  QObject::connect(analyse.get(), &Command::failed,
                   [&](Command*, const QString& message) { failures << message; });
  mAnalysis->analyseFrames(*analyse, Sequence(1, 4));
  ASSERT_TRUE(processEventsUntil([&] { return analyse->getState() != Command::Ready; }));
  EXPECT_EQ(Command::ExecuteFailed, analyse->getState());
  ASSERT_EQ(1, failures.size());
  EXPECT_FALSE(failures[0].contains("an earlier failure")) << failures[0].toStdString();
  EXPECT_EQ(1, failures[0].count("the pair failed")) << failures[0].toStdString();
}

TEST_F(AnalysisEdits, RotateFrameTakesTheClipsFrameNumbersAndUndoesByExchange) {
  giveResults(*mSubAnalysis, 10);
  const std::string before = describe(mSubAnalysis->getAnalysisResults());
  const auto rotate = prototype<RotateFrameCmd>(*mSubAnalysis);
  // The prototype has no rows.
  EXPECT_FALSE(mController.checkCanExecute(rotate));
  const osg::Quat turn(0.05, osg::Vec3d(0, 1, 0));
  // Rows of the clip, not frame numbers: row 2 is movie index 10 + 2 = 12 and so frame number 13,
  // row 3 is 14.
  rotate->setParameters(2, 3, turn);
  mController.execute(rotate);
  ASSERT_EQ(Command::Executed, rotate->getState());
  // Rows 2 and 3 of the sub-clip of frames 10 to 19 (indexes) are frames 13 and 14.
  InterFrameRotation step(13, 14);
  // Looked up by the two frame numbers in step; the rotation found is written into step, whose
  // angle is then read.
  ASSERT_TRUE(mSubAnalysis->findInterFrameRotation(step));
  double angle = 0.0;
  core::geometry::Point3<double> axis;
  step.mRotation.getAxisAngle(axis, angle);
  EXPECT_NEAR(0.05, angle, 1e-6);
  const std::string rotated = describe(mSubAnalysis->getAnalysisResults());
  EXPECT_NE(before, rotated);
  mController.undo();
  EXPECT_EQ(Command::Undone, rotate->getState());
  // Equal text shows that undo puts the old results back. Turning by the inverse rotation could
  // leave rounding behind.
  EXPECT_EQ(before, describe(mSubAnalysis->getAnalysisResults()));
  mController.redo();
  EXPECT_EQ(Command::Executed, rotate->getState());
  EXPECT_EQ(rotated, describe(mSubAnalysis->getAnalysisResults()));
  EXPECT_EQ("", mLog.text());
}

TEST_F(AnalysisEdits, BadRotationsChangeNothing) {
  giveResults(*mAnalysis, 5);
  const std::string before = describe(mAnalysis->getAnalysisResults());
  // Each case has a single fault. Algorithm 3 comes with rows 0 and 1, which are inside the clip;
  // the valid algorithm comes with rows 19 and 20, and 19 is the last row.
  const struct {
    int algorithm;
    int row;
    QString error;
  } cases[] = {
      {3, 1, "unknown rotate frame algorithm"},
      {RotateFrameCmd::Even, kFrames, "rotate frame row outside the clip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.toStdString());
    // The log is shared by the cases, and the comparison below expects the message of this one
    // alone.
    mLog.clear();
    const auto rotate = prototype<RotateFrameCmd>(*mAnalysis);
    rotate->setAlgorithm(c.algorithm);
    rotate->setParameters(c.row - 1, c.row, osg::Quat(0.1, osg::Vec3d(0, 1, 0)));
    mController.execute(rotate);
    // These faults show up during the run, so they end as ExecuteFailed with an error message and
    // the results stay as they were.
    EXPECT_EQ(Command::ExecuteFailed, rotate->getState());
    EXPECT_EQ("errorOccured(" + c.error + ")", mLog.text());
    EXPECT_EQ(before, describe(mAnalysis->getAnalysisResults()));
  }
  // Nothing to rotate.
  const auto rotate = prototype<RotateFrameCmd>(*mSubAnalysis);
  // A default osg::Quat is the identity, and this node was given no results. Such a command is
  // refused before it runs, unlike the cases above.
  rotate->setParameters(1, 2, osg::Quat());
  EXPECT_FALSE(mController.checkCanExecute(rotate));
}

TEST_F(AnalysisEdits, TheRepeatTakesTheLastRotationFinishedOnAnyNode) {
  giveResults(*mAnalysis, 5);
  giveResults(*mSubAnalysis, 5);
  const auto repeat = prototype<RepeatRotateFrameCmd>(*mAnalysis);
  // Refused as long as no rotation has finished, although the node has results.
  EXPECT_FALSE(mController.checkCanExecute(repeat));
  const auto rotate = prototype<RotateFrameCmd>(*mSubAnalysis);
  const osg::Quat turn(0.05, osg::Vec3d(0, 1, 0));
  rotate->setAlgorithm(RotateFrameCmd::Weighted);
  rotate->setParameters(1, 2, turn);
  mController.execute(rotate);
  // This repeat was made before the rotation ran, on another node, and still follows it. That
  // works through the controller the fixture installs as the application's instance.
  EXPECT_EQ("Repeat Rotate Frame  Weighted", repeat->name());
  int frame1 = -1;
  int frame2 = -1;
  osg::Quat rotation;
  repeat->getParameters(frame1, frame2, rotation);
  EXPECT_EQ(1, frame1);
  EXPECT_EQ(2, frame2);
  EXPECT_EQ(turn, rotation);
  // The prototype in the node's list follows too, and its clone acts on its own node.
  const auto fromList = prototype<RepeatRotateFrameCmd>(*mAnalysis);
  EXPECT_EQ("Repeat Rotate Frame  Weighted", fromList->name());
  EXPECT_EQ(mAnalysis.get(), fromList->subject());
  // An undo finishes the command again.
  repeat->setAlgorithm(RotateFrameCmd::Even);
  mController.undo();
  EXPECT_EQ(RotateFrameCmd::Weighted, repeat->getAlgorithm());

  const std::string before = describe(mAnalysis->getAnalysisResults());
  // Applies the rotation finished on the sub-clip's node to this node's results, with the same
  // rows 1 and 2.
  mController.execute(fromList);
  EXPECT_EQ(Command::Executed, fromList->getState());
  EXPECT_NE(before, describe(mAnalysis->getAnalysisResults()));
}

TEST_F(AnalysisEdits, APreviewFrameGoesFirstAndLeavesByToggle) {
  // Set directly, so the undo history holds just the two toggles below.
  mAnalysis->setPreviewFrames({1, 2});
  const auto add = prototype<SetPreviewFrameCmd>(*mAnalysis);
  add->setFrame(5);
  mController.execute(add);
  EXPECT_EQ((std::vector<int>{5, 1, 2}), mAnalysis->getPreviewFrames());
  const auto remove = prototype<SetPreviewFrameCmd>(*mAnalysis);
  remove->setFrame(1);
  mController.execute(remove);
  EXPECT_EQ((std::vector<int>{5, 2}), mAnalysis->getPreviewFrames());
  // Back, but first.
  mController.undo();
  EXPECT_EQ((std::vector<int>{1, 5, 2}), mAnalysis->getPreviewFrames());
  mController.undo();
  EXPECT_EQ((std::vector<int>{1, 2}), mAnalysis->getPreviewFrames());
}

TEST_F(AnalysisEdits, TheCurrentFrameIsFixedAtTheFirstRun) {
  const auto toggle = prototype<SetPreviewFrameCmd>(*mAnalysis);
  // No frame selection, no current frame.
  EXPECT_FALSE(mController.checkCanExecute(toggle));
  marquelle::testing::ScriptedClip clip(kFrames, 64, 64);
  auto selection = std::make_shared<QItemSelectionModel>(&clip);
  // The getter is shared by all movie nodes, so it is cleared at the end of the test; otherwise
  // later tests would find a selection over a clip that no longer exists.
  BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  clip.player().standAt(12);
  // Before its first run the command follows the player, which stands at 12.
  EXPECT_EQ(12, toggle->getFrame());
  mController.execute(toggle);
  EXPECT_EQ((std::vector<int>{12}), mAnalysis->getPreviewFrames());
  // The player moves away before the undo. Had the command read the current frame again, it would
  // have added 3 and left {3, 12} where an empty list is expected.
  clip.player().standAt(3);
  mController.undo();
  EXPECT_TRUE(mAnalysis->getPreviewFrames().empty());
  mController.redo();
  EXPECT_EQ((std::vector<int>{12}), mAnalysis->getPreviewFrames());
  BaseMovieNode::setFrameSelectionGetter({});
}

TEST_F(AnalysisEdits, SetPreviewFramesExchangesTheLists) {
  mAnalysis->setPreviewFrames({4, 8});
  const auto order = prototype<SetPreviewFramesCmd>(*mAnalysis);
  order->setFrames({4, 8});
  // Refused because the list equals the node's. The same frames in another order count as a
  // change.
  EXPECT_FALSE(mController.checkCanExecute(order));
  order->setFrames({8, 4});
  // The name depends on the list: with frames it reads Set, without any it reads Clear.
  EXPECT_EQ("Set Preview Frames", order->name());
  mController.execute(order);
  EXPECT_EQ((std::vector<int>{8, 4}), mAnalysis->getPreviewFrames());
  mController.undo();
  EXPECT_EQ((std::vector<int>{4, 8}), mAnalysis->getPreviewFrames());

  // A fresh clone has an empty list, so running it clears the frames.
  const auto clear = prototype<SetPreviewFramesCmd>(*mAnalysis);
  EXPECT_EQ("Clear Preview Frames", clear->name());
  mController.execute(clear);
  EXPECT_TRUE(mAnalysis->getPreviewFrames().empty());
  // Executed, it reads after the list it put in.
  EXPECT_EQ("Clear Preview Frames", clear->name());
  mController.undo();
  EXPECT_EQ((std::vector<int>{4, 8}), mAnalysis->getPreviewFrames());
}

TEST_F(AnalysisEdits, ConfigureSetsTheToolSetAndUndoRestoresItWithItsMark) {
  giveResults(*mAnalysis, 5);
  const auto configure = prototype<ConfigureAnalysisCmd>(*mAnalysis);
  EXPECT_EQ(mAnalysis.get(), &configure->getAnalysis());
  // Refused until a tool set has been given.
  EXPECT_FALSE(mController.checkCanExecute(configure));
  const CameraGeometryAnalyser::ToolSet before = mAnalysis->getToolSet().mToolSet;
  // The mark has to be off beforehand, or its return to off after the undo would show nothing.
  ASSERT_FALSE(mAnalysis->isToolSetModified());
  CameraGeometryAnalyser::ToolSet changed = before;
  // The fixture sets this pause to 0.0, so 0.2 is a real difference.
  changed.mPairPause = 0.2;
  configure->setToolSet(changed);
  mController.execute(configure);
  EXPECT_EQ(changed, mAnalysis->getToolSet().mToolSet);
  EXPECT_TRUE(mAnalysis->isToolSetModified());
  mController.undo();
  EXPECT_EQ(before, mAnalysis->getToolSet().mToolSet);
  EXPECT_FALSE(mAnalysis->isToolSetModified());
  mController.redo();
  EXPECT_EQ(changed, mAnalysis->getToolSet().mToolSet);
  EXPECT_TRUE(mAnalysis->isToolSetModified());
}

// --- The rolling-shutter node ---

TEST_F(AnalysisEdits, CreateRollingShutterBuildsTheRotationsAndItsUndoGivesBackTheResults) {
  const auto create = prototype<CreateRollingShutterCmd>(*mAnalysis);
  EXPECT_EQ("Create Rolling Shutter", create->name());
  // An incomplete analysis takes none.
  giveResults(*mAnalysis, 5);
  EXPECT_FALSE(mController.checkCanExecute(create));
  giveResults(*mAnalysis, kFrames);
  const std::string before = describe(mAnalysis->getAnalysisResults());
  ASSERT_TRUE(mController.checkCanExecute(create));
  mController.execute(create);
  ASSERT_EQ(Command::Executed, create->getState());
  auto node = std::dynamic_pointer_cast<RollingShutterNodeImpl>(create->getChild());
  ASSERT_TRUE(node);
  // The node made by the command has the default tool set with its 8 slices.
  EXPECT_EQ(8, node->getToolSet().mSliceCount);
  const std::string built = describe(mAnalysis->getAnalysisResults());
  // Not empty, so the command had the child apply its tool set after attaching it.
  EXPECT_FALSE(mAnalysis->getAnalysisResults().getRollingShutterRotations().empty());
  // One node at most.
  EXPECT_FALSE(mController.checkCanExecute(prototype<CreateRollingShutterCmd>(*mAnalysis)));
  mController.undo();
  // The text includes the rolling-shutter rotations, so equality also shows that those built by
  // the command are gone.
  EXPECT_EQ(before, describe(mAnalysis->getAnalysisResults()));
  EXPECT_EQ(nullptr, node->parent());
  mController.redo();
  // Redo attaches the same node object again. A new one would break whatever still refers to the
  // first.
  EXPECT_EQ(node, create->getChild());
  EXPECT_EQ(mAnalysis.get(), node->parent());
  EXPECT_EQ(built, describe(mAnalysis->getAnalysisResults()));
  EXPECT_EQ("", mLog.text());
}

TEST_F(AnalysisEdits, DeleteRollingShutterStripsTheRotationsAndUndoBringsBothBack) {
  giveResults(*mAnalysis, kFrames);
  const auto create = prototype<CreateRollingShutterCmd>(*mAnalysis);
  mController.execute(create);
  auto node = std::dynamic_pointer_cast<RollingShutterNodeImpl>(create->getChild());
  ASSERT_TRUE(node);
  // Remembered because undo has to put the node back at its old place among the children, not just
  // anywhere below the analysis.
  const int position = mAnalysis->positionOf(node);
  const std::string built = describe(mAnalysis->getAnalysisResults());
  const auto remove = prototype<DeleteRollingShutterCmd>(*node);
  EXPECT_EQ("Delete Rolling Shutter", remove->name());
  mController.execute(remove);
  ASSERT_EQ(Command::Executed, remove->getState());
  EXPECT_EQ(nullptr, node->parent());
  // The rotations go together with the node, although they are stored in the results of the
  // analysis.
  EXPECT_TRUE(mAnalysis->getAnalysisResults().getRollingShutterRotations().empty());
  mController.undo();
  EXPECT_EQ(position, mAnalysis->positionOf(node));
  // The results come back exactly as built, the rotations included.
  EXPECT_EQ(built, describe(mAnalysis->getAnalysisResults()));
  EXPECT_EQ("", mLog.text());
}

TEST_F(AnalysisEdits, RollingShutterPropertiesAlternateWithoutRebuildingOnUndoOrRedo) {
  auto node = completeWithRollingShutter();
  const std::string before = describe(mAnalysis->getAnalysisResults());
  const auto set = prototype<SetRollingShutterPropertiesCmd>(*node);
  EXPECT_EQ("Set Rolling Shutter Properties...", set->name());
  EXPECT_EQ(node.get(), set->subject());
  // Refused until a tool set has been given, and the clone below shows that clones do not take it
  // over.
  EXPECT_FALSE(set->canExecute());
  set->setToolSet(RollingShutterNode::ToolSet(4, 0.5));
  EXPECT_FALSE(set->clone()->canExecute());
  mController.execute(set);
  ASSERT_EQ(Command::Executed, set->getState());
  EXPECT_NE(before, describe(mAnalysis->getAnalysisResults()));
  // A slice edited by hand: a rebuild from the tool set would lose it.
  node->getRowRotation(1, 0, core::geometry::Quaternion(std::cos(0.05), std::sin(0.05), 0, 0));
  const std::string built = describe(mAnalysis->getAnalysisResults());

  // Tool set and results are noted after the run, the undo, the redo and the second undo, then
  // compared as whole sequences. Both must alternate in step: 4 slices with the edited results, 8
  // slices with the earlier ones.
  std::vector<int> slices{node->getToolSet().mSliceCount};
  std::vector<std::string> results{describe(mAnalysis->getAnalysisResults())};
  mController.undo();
  slices.push_back(node->getToolSet().mSliceCount);
  results.push_back(describe(mAnalysis->getAnalysisResults()));
  mController.redo();
  slices.push_back(node->getToolSet().mSliceCount);
  results.push_back(describe(mAnalysis->getAnalysisResults()));
  mController.undo();
  slices.push_back(node->getToolSet().mSliceCount);
  results.push_back(describe(mAnalysis->getAnalysisResults()));
  EXPECT_EQ((std::vector<int>{4, 8, 4, 8}), slices);
  EXPECT_EQ((std::vector<std::string>{built, before, built, before}), results);
  EXPECT_EQ("", mLog.text());
}

// A running selected-frames analysis stores its results when it ends: a change of the tool set
// meanwhile would be overwritten, and its undo would drop the run's rotations.
TEST_F(AnalysisEdits, RollingShutterPropertiesAndTheirUndoWaitForARunningAnalysis) {
  auto node = completeWithRollingShutter();
  const auto set = prototype<SetRollingShutterPropertiesCmd>(*node);
  set->setToolSet(RollingShutterNode::ToolSet(4, 0.5));
  mController.execute(set);
  ASSERT_EQ(Command::Executed, set->getState());
  const auto analyse = prototype<AnalyseCameraSelectedFramesCmd>(*mAnalysis);
  mRunning = analyse;
  mAnalysis->analyseFrames(*analyse, Sequence(0, 3));
  ASSERT_TRUE(marquelle::testing::waitUntil([this] { return mPairs.mHeld.load(); }));
  EXPECT_FALSE(set->canUndo());
  const auto again = prototype<SetRollingShutterPropertiesCmd>(*node);
  // A tool set is given, and one unlike the node's, so the running analysis is what refuses the
  // command. The last line accepts it unchanged.
  again->setToolSet(RollingShutterNode::ToolSet(6, 1.0));
  EXPECT_FALSE(again->canExecute());
  // Deleting would strip rotations from results that the run is about to replace, so it has to
  // wait too.
  EXPECT_FALSE(prototype<DeleteRollingShutterCmd>(*node)->canExecute());
  mPairs.mReleased = true;
  ASSERT_TRUE(processEventsUntil([&] { return analyse->getState() != Command::Ready; }));
  EXPECT_TRUE(set->canUndo());
  EXPECT_TRUE(again->canExecute());
}

TEST_F(AnalysisEdits, OverallFocalLengthComputesOnceAndThenExchanges) {
  // Pans at focal length 2, the focal-length model estimated from them as an analysis leaves it.
  core::clip::AnalysisResults estimated;
  estimated.reassignFrameNumbers(mAnalysis->getVideoClipModel()->getFrameSequence());
  std::vector<InterFrameRotation> pans;
  // Runs from 1 to 19 and so makes the 19 pairs 1-2 to 19-20, each a turn of 0.01 radians about
  // the y axis.
  for (int f = 1; f < kFrames; ++f) {
    pans.emplace_back(f, f + 1,
                      core::geometry::Quaternion(core::geometry::Point3<double>(0, 1, 0), 0.01),
                      2.0, 1.0, 1.0);
  }
  estimated.update(pans, true, true);
  mAnalysis->setAnalysisResults(estimated);
  const std::string before = describe(mAnalysis->getAnalysisResults());
  const double mean = mAnalysis->getAnalysisResults().getMeanFocalLength();
  // If the mean were 3.0 already, setting it to 3.0 would change nothing and the checks below
  // would pass idly.
  ASSERT_NE(3.0, mean);
  const auto set = prototype<SetOverallFocalLengthCmd>(*mAnalysis);
  EXPECT_EQ("Set Overall Focal Length", set->name());
  EXPECT_FALSE(mController.checkCanExecute(set));
  set->setFocalLength(3.0);
  mController.execute(set);
  ASSERT_EQ(Command::Executed, set->getState());
  EXPECT_DOUBLE_EQ(3.0, mAnalysis->getAnalysisResults().getMeanFocalLength());
  const std::string computed = describe(mAnalysis->getAnalysisResults());
  mController.undo();
  EXPECT_EQ(Command::Undone, set->getState());
  EXPECT_EQ(before, describe(mAnalysis->getAnalysisResults()));
  // The mean is compared as well as the text, since describe does not ask for it.
  EXPECT_DOUBLE_EQ(mean, mAnalysis->getAnalysisResults().getMeanFocalLength());
  // Other results meanwhile: a recomputation would start from them, the redo brings back the
  // first run's.
  giveResults(*mAnalysis, 4);
  mController.redo();
  EXPECT_EQ(Command::Executed, set->getState());
  EXPECT_EQ(computed, describe(mAnalysis->getAnalysisResults()));
  EXPECT_DOUBLE_EQ(3.0, mAnalysis->getAnalysisResults().getMeanFocalLength());
  // A new command computes afresh from the node's results.
  const auto again = prototype<SetOverallFocalLengthCmd>(*mAnalysis);
  again->setFocalLength(5.0);
  mController.execute(again);
  // Reached although the redo had left a mean of 3.0, so the new command did not reuse the results
  // of the first.
  EXPECT_DOUBLE_EQ(5.0, mAnalysis->getAnalysisResults().getMeanFocalLength());
  EXPECT_EQ(Command::Executed, again->getState());
  EXPECT_EQ("", mLog.text());
}

// A running analysis stores its results when it ends: a new mean focal length would be lost and
// an undo would drop what the analysis stored.
TEST_F(AnalysisEdits, OverallFocalLengthAndItsUndoWaitForTheAnalysis) {
  // Incomplete on purpose: a complete analysis could not be started by startHeldAnalysis.
  giveResults(*mAnalysis, 5);
  const auto set = prototype<SetOverallFocalLengthCmd>(*mAnalysis);
  set->setFocalLength(3.0);
  mController.execute(set);
  ASSERT_EQ(Command::Executed, set->getState());
  ASSERT_TRUE(startHeldAnalysis(*mAnalysis));
  const auto another = prototype<SetOverallFocalLengthCmd>(*mAnalysis);
  another->setFocalLength(4.0);
  EXPECT_FALSE(mController.checkCanExecute(another));
  // The finished command and the new one are both refused during the run, and both checks are
  // repeated on the same objects after its end.
  EXPECT_FALSE(set->canUndo());
  ASSERT_TRUE(endHeldAnalysis());
  EXPECT_TRUE(set->canUndo());
  EXPECT_TRUE(mController.checkCanExecute(another));
}

TEST_F(AnalysisEdits, PreviewFramesSortOnlyForAZoomingAnalysis) {
  giveResults(*mAnalysis, kFrames);
  mAnalysis->setPreviewFrames({9, 2, 5});
  const auto sort = prototype<FocalSortOnAnalysis>(*mAnalysis);
  EXPECT_EQ("Order Frames by Focal Length", sort->name());
  // Three preview frames are there to sort, so the refusal comes from the zoom setting.
  EXPECT_FALSE(mController.checkCanExecute(sort));
  // Changed in place through the reference getToolSet returns, so no command enters the undo
  // history.
  mAnalysis->getToolSet().mToolSet.mRotationAnalyserStrategy.mIncludeZoom = true;
  ASSERT_TRUE(mController.checkCanExecute(sort));
  // Every frame has the same focal length: the order stays, and the sort is still an edit.
  mController.execute(sort);
  EXPECT_EQ(Command::Executed, sort->getState());
  EXPECT_EQ((std::vector<int>{9, 2, 5}), mAnalysis->getPreviewFrames());
  EXPECT_TRUE(mController.canUndo());
  mAnalysis->setPreviewFrames({});
  // Zoom is still on here: with no preview frames there is nothing to order.
  EXPECT_FALSE(mController.checkCanExecute(prototype<FocalSortOnAnalysis>(*mAnalysis)));
}

// The viewer's zoom may compute a mean of 0, below 0 or not finite; the command refuses it, and a
// run that skips the question throws before the results change.
TEST_F(AnalysisEdits, AnOverallFocalLengthTheAnalysisCannotTakeIsRefused) {
  giveResults(*mAnalysis, 5);
  const std::string before = describe(mAnalysis->getAnalysisResults());
  // HUGE_VAL is infinity for doubles. NaN fails every comparison, so a check written as "refuse if
  // not above 0" and one written as "refuse if at most 0" differ on it.
  for (const double bad : {0.0, -3.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    const auto set = prototype<SetOverallFocalLengthCmd>(*mAnalysis);
    set->setFocalLength(bad);
    EXPECT_FALSE(mController.checkCanExecute(set));
    // Called on the command itself, past canExecute and the controller, to show that the run has a
    // check of its own.
    EXPECT_THROW(set->doExecute(), core::exception::Exception);
    EXPECT_EQ(before, describe(mAnalysis->getAnalysisResults()));
  }
  EXPECT_FALSE(mController.canUndo());
}

// An alpha is saved with the project under its frame: a frame outside the clip, or a value
// outside 0 to 1, is refused.
TEST_F(AnalysisEdits, TransparencyOutsideTheClipOrTheRangeIsRefused) {
  struct Case {
    int frame;
    double alpha;
    bool accepted;
  };
  // The frames go from 0 to 19, so -1 and 20 lie just outside and 19 is the last one accepted. The
  // alpha range includes both ends, 0.0 and 1.0.
  for (const Case& c : {Case{-1, 0.25, false}, Case{kFrames, 0.25, false},
                        Case{kFrames - 1, 0.25, true}, Case{0, std::nan(""), false},
                        Case{3, 1.5, false}, Case{3, -0.1, false}, Case{3, 1.0, true},
                        Case{3, 0.0, true}}) {
    SCOPED_TRACE(std::to_string(c.frame) + " " + std::to_string(c.alpha));
    const auto alpha = prototype<SetAlphaCmd>(*mAnalysis);
    alpha->setAlpha(c.frame, c.alpha);
    EXPECT_EQ(c.accepted, mController.checkCanExecute(alpha));
  }
  const auto outside = prototype<SetAlphaCmd>(*mAnalysis);
  outside->setAlpha(-1, 0.25);
  mController.execute(outside);
  EXPECT_EQ(Command::ExecuteFailed, outside->getState());
  // A frame without an alpha reads 0.5. Had the failed run stored anything under -1, this would be
  // 0.25.
  EXPECT_DOUBLE_EQ(0.5, mAnalysis->getAlpha(-1));
}

TEST_F(AnalysisEdits, TransparencyIsExchangedAndUndoLeavesAnExplicitEntry) {
  const auto unset = prototype<SetAlphaCmd>(*mAnalysis);
  EXPECT_EQ("Set Frame Transparency...", unset->name());
  // Run without setAlpha, the command writes 0.0 for frame 0.
  mController.execute(unset);
  EXPECT_DOUBLE_EQ(0.0, mAnalysis->getAlpha(0));
  const auto alpha = prototype<SetAlphaCmd>(*mAnalysis);
  alpha->setAlpha(7, 0.25);
  EXPECT_DOUBLE_EQ(0.5, mAnalysis->getAlpha(7));
  mController.execute(alpha);
  EXPECT_DOUBLE_EQ(0.25, mAnalysis->getAlpha(7));
  mController.undo();
  // The same 0.5 as before the run, now as a stored entry; getAlpha cannot tell the two apart.
  EXPECT_DOUBLE_EQ(0.5, mAnalysis->getAlpha(7));
  mController.redo();
  EXPECT_DOUBLE_EQ(0.25, mAnalysis->getAlpha(7));
}

}  // namespace
}  // namespace marquelle::app::models::commands
