// The analysis node without running an analyser: its shape, name, tree rules, frame
// specifications, progress relaying and the editing of its results.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/geometry/region/boolean_operations.h"
#include "testing/indexed_clip_directory.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Rectangle;
using core::geometry::region::Region;
using core::sequence::Sequence;
using marquelle::testing::stepResults;

// The children of the node, by kind.
template <class Kind>
std::vector<Kind*> childrenOf(const framework::BaseNode& node) {
  // The pointers are borrowed: the node keeps its children through shared pointers, so a result is
  // valid while the node lives and the child stays attached. Tree order is kept, which lets the
  // tests index the stream groups by position.
  std::vector<Kind*> found;
  for (int i = 0; i < node.childCount(); ++i) {
    // A child of another kind casts to null and is skipped, so an index into the result counts the
    // matching children and may differ from the child's index in the node.
    if (auto* kind = dynamic_cast<Kind*>(node.child(i).get())) found.push_back(kind);
  }
  return found;
}

TEST(AnalysisNode, HasItsStreamGroupsInOrderAndStartsIncomplete) {
  auto node = AnalysisNodeImpl::create();
  const std::vector<StreamsNode*> groups = childrenOf<StreamsNode>(*node);
  ASSERT_EQ(3u, groups.size());
  EXPECT_EQ(StreamsNode::Action, groups[0]->getStreamType());
  EXPECT_EQ(StreamsNode::Avoidance, groups[1]->getStreamType());
  EXPECT_EQ(StreamsNode::Inclusion, groups[2]->getStreamType());
  EXPECT_EQ("Analysis (incomplete)", node->name().toStdString());
  EXPECT_EQ("Analysis", node->typeName().toStdString());
  EXPECT_FALSE(node->isBusy());
  EXPECT_FALSE(node->isAnalysisComplete());
  EXPECT_FALSE(node->hasAnalysisResults());
  // No alpha has been set yet, so this is the default; the value set below replaces it for the
  // same argument.
  EXPECT_EQ(0.5, node->getAlpha(7));
  node->setAlpha(7, 0.25);
  EXPECT_EQ(0.25, node->getAlpha(7));
  // Its own groups are not children it would take.
  EXPECT_FALSE(node->canAttach(std::make_shared<StreamsNode>(StreamsNode::Action)));
}

TEST(AnalysisNode, ShowsHowManyFramesAreAnalysedAndChangedSettings) {
  auto node = AnalysisNodeImpl::create();
  // Without steps the modified mark is not taken.
  node->setToolSetModified(true);
  EXPECT_FALSE(node->isToolSetModified());

  // Forty steps link 41 consecutive frames, hence 41 of 100 in the name below.
  core::clip::AnalysisResults results = stepResults(Sequence(0, 99), 40);
  node->setAnalysisResults(results);
  EXPECT_EQ("Analysis (41 of 100)", node->name().toStdString());
  EXPECT_FALSE(node->isAnalysisComplete());
  // The same call that had no effect on the empty node is taken now that there are steps, and the
  // name gains its asterisk.
  node->setToolSetModified(true);
  EXPECT_EQ("Analysis (41 of 100)*", node->name().toStdString());

  core::clip::AnalysisResults complete = marquelle::testing::completeResults(Sequence(0, 99));
  // New results leave the modified mark as it is. After a run the mark goes because
  // handleAnalysisFinished clears it with setToolSetModified(false), not because results arrived.
  node->setAnalysisResults(complete);
  EXPECT_TRUE(node->isAnalysisComplete());
  EXPECT_EQ("Analysis*", node->name().toStdString());
}

TEST(AnalysisNode, TakesConditionedClipsAlwaysAndOneRollingShutterNodeWhenComplete) {
  auto node = AnalysisNodeImpl::create();
  EXPECT_TRUE(node->canAttach(std::make_shared<ConditionedClipNode>()));
  // Refused while the node has no complete results; the same kind of child is accepted below once
  // they are set.
  EXPECT_FALSE(node->canAttach(RollingShutterNodeImpl::create()));
  core::clip::AnalysisResults complete = marquelle::testing::completeResults(Sequence(0, 9));
  node->setAnalysisResults(complete);
  EXPECT_TRUE(node->canAttach(RollingShutterNodeImpl::create()));
  EXPECT_TRUE(node->canEditResults());
  // Attaching the child changes two answers at once: a second node of this kind is refused, and
  // the results can no longer be edited.
  node->addChild(RollingShutterNodeImpl::create());
  EXPECT_FALSE(node->canAttach(RollingShutterNodeImpl::create()));
  // A node below depends on the results.
  EXPECT_TRUE(node->hasRollingShutterNode());
  EXPECT_FALSE(node->canEditResults());
}

TEST(AnalysisNode, PreviewFramesAreFewerForLargerFrames) {
  struct Case {
    int width;
    int height;
    int count;
  };
  // Half a full frame's pixels (1440 x 720) gets 40.
  const Case cases[] = {{1920, 1080, 20}, {2048, 1536, 20}, {1440, 720, 40}, {1280, 720, 42},
                        {720, 576, 52},   {640, 480, 54},   {0, 0, 60}};
  // The expected counts fit 60 less 40 times the frame's share of 1920 x 1080 pixels, with 20 as
  // the floor. For 1280 x 720 the share is 0.444, giving 60 - 17.8, or 42; 2048 x 1536 exceeds a
  // full share and stays at 20.
  for (const Case& c : cases)
    EXPECT_EQ(c.count, previewFrameCount(c.width, c.height)) << c.width << " x " << c.height;
}

TEST(AnalysisNode, AdjustsOnlyRotationsThatAreSteps) {
  auto node = AnalysisNodeImpl::create();
  // With no results and nothing to adjust the answer is false, so a caller cannot read true as
  // merely "no error".
  EXPECT_FALSE(node->adjustRotations({}));
  core::clip::AnalysisResults results = marquelle::testing::completeResults(Sequence(0, 4));
  node->setAnalysisResults(results);
  const core::analyser::InterFrameRotation turned(
      2, 3, core::geometry::Quaternion(core::geometry::Point3<double>(0, 1, 0), 0.01), 2.0, 1.0,
      1.0);
  // Frames 1 and 3 are not neighbours in the sequence 0 to 4, so no step joins them.
  const core::analyser::InterFrameRotation notAStep(1, 3, core::geometry::Quaternion(), 2.0, 1.0,
                                                    1.0);
  // One pair that is not a step makes the whole call return false, even though the other pair is
  // valid on its own.
  EXPECT_FALSE(node->adjustRotations({turned, notAStep}));
  EXPECT_TRUE(node->adjustRotations({turned}));
  // The lookup goes by the two frame numbers, and the rotation found is written into this object;
  // the assertion below keeps the test from reading an unfilled one.
  core::analyser::InterFrameRotation found(2, 3);
  ASSERT_TRUE(node->findInterFrameRotation(found));
  // The identity step turned.
  EXPECT_GT(found.mRotation.getHalfAngle(), 5e-4);
}

TEST(AnalysisNode, SortsTheStreamsOfItsGroupsByKind) {
  auto node = AnalysisNodeImpl::create();
  const std::vector<StreamsNode*> groups = childrenOf<StreamsNode>(*node);
  groups[0]->addChild(std::make_shared<StreamNode>());  // action
  groups[1]->addChild(std::make_shared<StreamNode>());  // avoidance
  groups[1]->addChild(std::make_shared<StreamNode>());
  std::vector<StreamNode*> action;
  node->getStreamNodes(action);
  EXPECT_EQ(1u, action.size());
  std::vector<StreamNode*> excluded;
  std::vector<StreamNode*> included;
  // The excluded list comes first, as in makeFrameSpecs; both parameters have the same type, so
  // swapping them would still compile.
  node->getStreamNodesByType(excluded, included);
  // Action streams count as excluded together with the avoidance ones: 1 + 2 = 3. The inclusion
  // group has no stream, so the other list stays empty.
  EXPECT_EQ(3u, excluded.size());
  EXPECT_EQ(0u, included.size());
}

// The progress an analysis relays from its analyser, logged in order.
class AnalysisProgress : public ::testing::Test {
 protected:
  // The command is built from mNode.get(), which works because mNode is declared before mCommand
  // and so is initialised first. Reordering the members would hand over a pointer that is not yet
  // set.
  AnalysisProgress() : mCommand("analyse", mNode.get(), {}) {
    mLog.watch(&mCommand, &framework::Command::progressed, "progressed",
               [](framework::Command*, int percent) { return QString::number(percent); });
    mLog.watch(mNode.get(), &BaseAnalysisNode::analysisFinished, "finished",
               [](framework::Command*, int state) { return QString::number(state); });
    mLog.watch(mNode.get(), &BaseAnalysisNode::analysisProgressed, "record",
               [](framework::Command*, const core::analyser::RotationProgress& record) {
                 // A record is logged by its state alone, so the tests give records different
                 // states to tell which of them was handed on.
                 return QString::number(record.mState);
               });
  }

  // A record of the pair (first, second), with its count of pairs and the analyser's state.
  static core::analyser::RotationProgress record(int first, int second, int totalSteps,
                                                 int state = 2) {
    // The relay takes the second frame number less one as the clip frame just analysed. The count
    // of pairs matters to it only as above zero or not; it does not enter the percentage.
    core::analyser::RotationProgress progress(totalSteps, 2, 0, 0,
                                              core::analyser::InterFrameRotation(first, second));
    progress.mState = state;
    return progress;
  }

  std::shared_ptr<AnalysisNodeImpl> mNode = AnalysisNodeImpl::create();
  marquelle::testing::ScriptedCommand mCommand;
  marquelle::testing::SignalLog mLog;
};

TEST_F(AnalysisProgress, IsThePositionOfTheFrameJustAnalysedInTheClip) {
  // The clip has 101 frames; frame 51 - 1 = 50 is at position 50, and 50 * 100 / (101 - 1) gives
  // 50.
  mNode->relayAnalyserProgress(mCommand, Sequence(0, 100), record(50, 51, 100));
  EXPECT_EQ("", mLog.text().toStdString()) << "nothing before the GUI thread hands it on";
  mNode->deliverAnalyserProgress();
  EXPECT_EQ("progressed(50) record(2)", mLog.text().toStdString());
  mLog.clear();
  // The ten frames are 0 to 4 and 10 to 14. Second frame 12 stands for clip frame 11, at position
  // 6, and 6 * 100 / 9 is 66 in integer division. Using the frame value instead of its position
  // would give 122.
  Sequence gapped(0, 4);
  gapped.insert(10, 14);
  mNode->relayAnalyserProgress(mCommand, gapped, record(11, 12, 9));
  mNode->deliverAnalyserProgress();
  EXPECT_EQ("progressed(66) record(2)", mLog.text().toStdString());
  mLog.clear();
  // A record that shows only activity reports no progress.
  mNode->relayAnalyserProgress(mCommand, gapped, record(11, 12, 0));
  // The earlier 66 does not reappear: the previous hand-over emptied the kept record, so there is
  // no percentage left to inherit.
  mNode->deliverAnalyserProgress();
  EXPECT_EQ("record(2)", mLog.text().toStdString());
  mLog.clear();
  mNode->deliverAnalyserProgress();
  EXPECT_EQ("", mLog.text().toStdString()) << "each record is handed on once";
}

// Records kept between two hand-overs give one report: the newest record with the newest
// percentage any of them had.
TEST_F(AnalysisProgress, RecordsKeptBetweenTwoHandOversGiveOneReportOfTheNewest) {
  struct Case {
    // Both lists need the same length, since the loop below indexes the totals by the size of this
    // one.
    std::vector<int> firstFrames;  // of the records, each with its count of pairs or 0
    std::vector<int> totals;
    const char* log;
  };
  // In the second case the last record has no percentage of its own and inherits 20 from the
  // record it replaces, while the record reported is still the newest, state 3.
  const Case cases[] = {{{10, 20, 30}, {100, 100, 100}, "progressed(30) record(3)"},
                        {{10, 20, 30}, {100, 100, 0}, "progressed(20) record(3)"},
                        {{10, 20}, {0, 0}, "record(2)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    mLog.clear();
    // States are numbered from 1 in order of arrival. Three records is the limit here: a fourth
    // would have state 4, which the relay treats as an end and announces.
    for (std::size_t i = 0; i < c.firstFrames.size(); ++i) {
      mNode->relayAnalyserProgress(mCommand, Sequence(0, 100),
                                   record(c.firstFrames[i], c.firstFrames[i] + 1, c.totals[i],
                                          static_cast<int>(i + 1)));
    }
    mNode->deliverAnalyserProgress();
    EXPECT_EQ(c.log, mLog.text().toStdString());
  }
  // The sample points shown are the newest: a record that has them, replaced by records without,
  // is handed on before the newest; replaced by one with them, it is not.
  core::analyser::SampleDiagnostics points;
  // The relay tests whether a record has diagnostics and does not look at the points, so their
  // coordinates are arbitrary.
  points.mPoints = {{1, 2}, {3, 4}};
  const auto diagnosed = [&](int first, int state) {
    core::analyser::RotationProgress progress = record(first, first + 1, 100, state);
    progress.setSampleDiagnostics(points);
    return progress;
  };
  mLog.clear();
  // Record 1 is set aside when record 2 replaces it, and is carried along again when record 3
  // replaces record 2. The hand-over then emits the set-aside record before the newest, after one
  // percentage.
  mNode->relayAnalyserProgress(mCommand, Sequence(0, 100), diagnosed(10, 1));
  mNode->relayAnalyserProgress(mCommand, Sequence(0, 100), record(20, 21, 100, 2));
  mNode->relayAnalyserProgress(mCommand, Sequence(0, 100), record(30, 31, 100, 3));
  mNode->deliverAnalyserProgress();
  EXPECT_EQ("progressed(30) record(1) record(3)", mLog.text().toStdString());
  mLog.clear();
  // The second record brings its own points, so the relay drops what was set aside and one record
  // is handed on.
  mNode->relayAnalyserProgress(mCommand, Sequence(0, 100), diagnosed(10, 1));
  mNode->relayAnalyserProgress(mCommand, Sequence(0, 100), diagnosed(20, 2));
  mNode->deliverAnalyserProgress();
  EXPECT_EQ("progressed(20) record(2)", mLog.text().toStdString());
}

// The node takes the end with the last record still kept: it hands that on first, while the
// command still runs, and a later hand-over has nothing left.
TEST_F(AnalysisProgress, TheLastRecordIsHandedOnBeforeTheEndIsTaken) {
  struct Case {
    int state;
    const char* log;
  };
  // States 5, 6 and 4 match end cases of the relay, and the number after finished is the command
  // state sent with the signal. State 3 falls to the default case, leaves the end at -1 and
  // announces nothing.
  const Case cases[] = {{5, "record(5) finished(2)"},
                        {6, "record(6) finished(3)"},
                        {4, "record(4) finished(8)"},
                        {3, "record(3)"}};
  for (const Case& c : cases) {
    mLog.clear();
    // A total of 0 keeps a percentage out of the log. Frame number -1 names no frame:
    // handleAnalysisProgressed would compute -2 and return before it looks for a clip. With no
    // analyser present, handleAnalysisFinished hands on the record and then returns without
    // touching the command.
    mNode->relayAnalyserProgress(mCommand, Sequence(0, 9), record(-1, -1, 0, c.state));
    // For state 3 this call produces the record. After an end state the record has already gone
    // out, and the call finds nothing kept.
    mNode->deliverAnalyserProgress();
    EXPECT_EQ(c.log, mLog.text().toStdString()) << c.state;
  }
}

// An analysis in a project over 15 PNG frames of 64 × 64.
class AnalysisInAProject : public ::testing::Test {
 protected:
  AnalysisInAProject() {
    const std::string dir =
        marquelle::testing::writeIndexedClipDirectory(mDir.path(), "frames", 15, 64, 64);
    VideoClip clip(std::vector<std::string>{dir});
    mProject = std::make_shared<Project>(clip, "shot");
    // The tree is relied on to have the analysable node first in the project and the analysis
    // first below that. The casts are not checked, so another layout would leave null pointers for
    // the tests to dereference.
    mAnalysable = std::dynamic_pointer_cast<AnalysableNode>(mProject->child(0));
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(mAnalysable->child(0));
  }

  // This is the analysable node's clip, whose frame sequence makeFrameSpecs walks; the analysis
  // has a getVideoClipModel of its own, which can return a different clip.
  VideoClipModel& clip() { return *mAnalysable->getVideoClipModel(); }

  // A stream of the group with one rectangle, with control frames at the clip positions.
  StreamNode& addStream(int group, const Rectangle<int>& rectangle,
                        const std::vector<int>& positions) {
    auto stream = std::make_shared<StreamNode>();
    // The group index follows the order checked in the first test: 0 is action, 1 avoidance, 2
    // inclusion.
    childrenOf<StreamsNode>(*mAnalysis)[group]->addChild(stream);
    for (const int position : positions) {
      // A control frame is placed by clip position, not by frame value; the two differ once the
      // clip's sequence has gaps.
      auto frame = std::make_shared<ControlFrameNode>(position);
      frame->addShape(RectangleSubject(rectangle));
      stream->addChild(frame);
    }
    return *stream;
  }

  // Declared first so that it is destroyed last, after the project whose clip was made from its
  // files.
  marquelle::testing::TemporaryDirectory mDir;
  std::shared_ptr<Project> mProject;
  std::shared_ptr<AnalysableNode> mAnalysable;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
};

TEST_F(AnalysisInAProject, SamplesTheMarginsOutsideTheAvoidedAndActionShapes) {
  const Rectangle<int> margins(2, 2, 60, 60);
  clip().setMargins(margins);
  const Rectangle<int> avoided(10, 10, 10, 10);
  const Rectangle<int> action(30, 30, 10, 10);
  // Control frames with the same rectangle at the first and last positions make the shape hold at
  // the positions between as well, so one expected region serves all 15 frames.
  addStream(1, avoided, {0, 14});
  addStream(0, action, {0, 14});
  const auto specs = mAnalysis->makeFrameSpecs(Sequence(), *mAnalysable);
  ASSERT_EQ(15u, specs.size());
  const Region expected = core::geometry::region::differenceOf(
      core::geometry::region::differenceOf(Region(margins), Region(avoided)), Region(action));
  for (int i = 0; i < 15; ++i) {
    // Specifications carry frame numbers counted from 1, while the clip's frame values start at 0.
    EXPECT_EQ(i + 1, specs[static_cast<std::size_t>(i)].mFrame);
    EXPECT_TRUE(expected == specs[static_cast<std::size_t>(i)].mArea.getRegion()) << i;
  }
}

TEST_F(AnalysisInAProject, SamplesOnlyWhereAnInclusionStreamHasFrames) {
  const Rectangle<int> included(5, 5, 20, 20);
  addStream(2, included, {10, 14});
  const auto specs = mAnalysis->makeFrameSpecs(Sequence(), *mAnalysable);
  // Frames without an included shape still get a specification, with an empty region, rather than
  // being left out.
  ASSERT_EQ(15u, specs.size());
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(0, specs[static_cast<std::size_t>(i)].mArea.getRegion().polygonCount()) << i;
  for (int i = 10; i < 15; ++i)
    EXPECT_TRUE(Region(included) == specs[static_cast<std::size_t>(i)].mArea.getRegion()) << i;
}

TEST_F(AnalysisInAProject, ASelectionKeepsItsFramesAndReadsTheStreamsAtTheirPositions) {
  Sequence frames(0, 4);
  frames.insert(10, 14);
  // Frame values 10 to 14 now sit at positions 5 to 9, so a mix-up of values and positions shows
  // in the checks below.
  clip().setFrameSequence(frames);
  // One selected frame means every frame.
  EXPECT_EQ(10u, mAnalysis->makeFrameSpecs(Sequence(3, 3), *mAnalysable).size());

  // Only positions 5 to 7 have the inclusion stream's shapes.
  const Rectangle<int> included(5, 5, 20, 20);
  addStream(2, included, {5, 7});
  // The selection names frame values 3, 10 and 12, which lie at positions 3, 5 and 7. Reading the
  // stream at 10 or 12 instead would miss its range of 5 to 7.
  Sequence selection(3, 3);
  selection.insert(10, 10);
  selection.insert(12, 12);
  const auto specs = mAnalysis->makeFrameSpecs(selection, *mAnalysable);
  ASSERT_EQ(3u, specs.size());
  EXPECT_EQ(4, specs[0].mFrame);
  EXPECT_EQ(11, specs[1].mFrame);
  EXPECT_EQ(13, specs[2].mFrame);
  EXPECT_EQ(0, specs[0].mArea.getRegion().polygonCount());  // position 3
  EXPECT_TRUE(Region(included) == specs[1].mArea.getRegion());  // position 5
  EXPECT_TRUE(Region(included) == specs[2].mArea.getRegion());  // position 7
}

TEST_F(AnalysisInAProject, SettingResultsExchangesThemAndReachesTheClipsBelow) {
  auto conditioned = std::make_shared<ConditionedClipNode>(
      clip(), core::clip::AnalysisResults(), nullptr);
  // Attached while the analysis has no results, so the steps found in its clip further down must
  // have come through setAnalysisResults.
  mAnalysis->addChild(conditioned);
  EXPECT_TRUE(mAnalysis->hasConditionedClipNode());

  const core::clip::AnalysisResults first = marquelle::testing::completeResults(Sequence(0, 14));
  // A copy is passed because the call exchanges contents with its argument; the original stays
  // intact for the comparison at the end.
  core::clip::AnalysisResults given = first;
  mAnalysis->setAnalysisResults(given);
  EXPECT_TRUE(given.getInterFrameRotations().empty());  // the node's previous ones
  EXPECT_TRUE(mAnalysis->isAnalysisComplete());
  EXPECT_FALSE(mAnalysis->canEditResults());  // the conditioned clip depends on them

  auto* conditionedClip = dynamic_cast<VideoClip*>(conditioned->getVideoClipModel());
  ASSERT_NE(nullptr, conditionedClip);
  auto* move = dynamic_cast<AnalysedCameraMove*>(conditionedClip->getCameraMove());
  ASSERT_NE(nullptr, move);
  // Fifteen frames have 14 steps between neighbours.
  EXPECT_EQ(14u, move->getAnalysisResults().getStepRotations().size());

  // The analysed clip is made once there are steps, and follows later results.
  VideoClipModel* analysed = mAnalysis->getVideoClipModel();
  ASSERT_NE(&clip(), analysed);
  EXPECT_EQ(analysed, mAnalysis->getVideoClipModel());
  core::clip::AnalysisResults partial = stepResults(Sequence(0, 14), 3);
  // After this call the local object holds the complete results that the node had before, which is
  // what the last call below relies on.
  mAnalysis->setAnalysisResults(partial);
  EXPECT_FALSE(mAnalysis->isAnalysisComplete());
  // Read through the pointer fetched before the change: the analysed clip is updated in place, so
  // a holder of it sees the 3 new steps.
  auto* analysedMove = dynamic_cast<AnalysedCameraMove*>(analysed->getCameraMove());
  ASSERT_NE(nullptr, analysedMove);
  EXPECT_EQ(3u, analysedMove->getAnalysisResults().getStepRotations().size());

  // The same object again gives the first results back.
  mAnalysis->setAnalysisResults(partial);
  EXPECT_EQ(first.getStepRotations().size(),
            mAnalysis->getAnalysisResults().getStepRotations().size());
  EXPECT_TRUE(mAnalysis->isAnalysisComplete());
}

TEST_F(AnalysisInAProject, PreviewFramesAreClipPositionsOfTheResultsFrames) {
  core::clip::AnalysisResults results = marquelle::testing::completeResults(Sequence(0, 14));
  mAnalysis->setAnalysisResults(results);
  // Called explicitly because setting results is not the path that a run takes:
  // handleAnalysisFinished makes this call itself, after a run over all frames but not after one
  // over selected frames.
  mAnalysis->updatePreviewFrames();
  // Identity steps: every frame looks the same way, so the set keeps few.
  ASSERT_FALSE(mAnalysis->getPreviewFrames().empty());
  // Positions run from 0 to 14, so a frame number counted from 1 would break the upper bound at
  // the last frame.
  for (const int position : mAnalysis->getPreviewFrames()) {
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 15);
  }
  // The mean axis is a direction of unit length, checked to within rounding.
  EXPECT_NEAR(1.0, mAnalysis->getMeanFrameAxis().length(), 1e-9);
}

}  // namespace
}  // namespace marquelle::app::models
