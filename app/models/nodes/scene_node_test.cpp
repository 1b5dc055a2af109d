// The scene node: the children it takes, the regions of scene and action it gives for a source
// frame, and its background frames.

#include "app/models/nodes/scene_node.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "testing/camera_moves.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Rectangle;
using core::geometry::region::Region;

// A group of the kind with one stream whose control frames at 0 and 19 hold the rectangle.
std::shared_ptr<StreamsNode> groupWith(int streamType, const Rectangle<int>& rectangle) {
  // Both control frames hold the same rectangle, so the linear stream gives that rectangle at the
  // frames between them too, such as frame 4, which the region test asks for.
  auto group = std::make_shared<StreamsNode>(streamType);
  auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
  group->addChild(stream);
  for (int frame : {0, 19}) {
    auto control = std::make_shared<ControlFrameNode>(frame);
    control->addShape(RectangleSubject(rectangle));
    stream->addChild(control);
  }
  return group;
}

// Which of the probe points the region holds, as a string of 0s and 1s.
std::string probe(const Region& region) {
  // In order: a point in the avoided corner, the middle of the frame, a point in the action area,
  // one in the later inclusion area, and one beyond the right edge of a frame 100 wide. The
  // position in the string tells which rule cut a point.
  const int points[][2] = {{5, 5}, {50, 40}, {85, 70}, {15, 60}, {150, 40}};
  std::string held;
  for (const auto& p : points) held += region.containsPoint(p[0], p[1], false) ? '1' : '0';
  return held;
}

// A default scene has no children, so each refusal below comes from the type of the child or from
// the avoidance group added here.
TEST(SceneNode, TakesCameraMovesAndOneStreamGroupOfEachKind) {
  SceneNode scene;
  EXPECT_EQ("Scene", scene.name().toStdString());
  EXPECT_EQ(nullptr, scene.getVideoClipModel());
  scene.addChild(std::make_shared<StreamsNode>(StreamsNode::Avoidance));
  // The group already present blocks its own kind and no other.
  EXPECT_FALSE(scene.canAttach(std::make_shared<StreamsNode>(StreamsNode::Avoidance)));
  EXPECT_TRUE(scene.canAttach(std::make_shared<StreamsNode>(StreamsNode::Inclusion)));
  EXPECT_TRUE(scene.canAttach(std::make_shared<StreamsNode>(StreamsNode::Action)));
  // Each move is really added, so the second and third rounds show that existing moves do not
  // block another.
  for (int i = 0; i < 3; ++i) {
    auto move = std::make_shared<CameraMoveNode>(320, 240, 5, 2.0, 25.0);
    EXPECT_TRUE(scene.canAttach(move));
    scene.addChild(move);
  }
  // A single stream belongs in a group, not directly under the scene; a nested scene and null
  // match neither accepted type.
  EXPECT_FALSE(scene.canAttach(std::make_shared<StreamNode>(StreamNode::Linear)));
  EXPECT_FALSE(scene.canAttach(std::make_shared<SceneNode>()));
  EXPECT_FALSE(scene.canAttach(nullptr));
}

// Groups and margins are added step by step, and each expected string follows from the one before
// by the area just added.
TEST(SceneNode, TheSceneIsTheIncludedAreaLessTheAvoidedAndTheAction) {
  // A scene over a scripted clip of 20 frames of 100 x 80.
  auto scene = std::make_shared<marquelle::testing::ScriptedScene>(20, 100, 80);
  // One region serves all the queries, so the results also show that each query replaces what the
  // last one left.
  Region region;
  // Without groups the whole frame (the clip's margins) is scene and nothing is action.
  scene->getSceneRegion(4, region);
  // The first four points lie within 100 x 80; x = 150 does not.
  EXPECT_EQ("11110", probe(region));
  scene->getActionRegion(4, region);
  EXPECT_EQ(0, region.polygonCount());

  // The rectangles are corner, width and height: avoidance covers 0 to 30 both ways and takes (5,
  // 5), action covers x 70 to 100 and y 60 to 80 and takes (85, 70).
  scene->addChild(groupWith(StreamsNode::Avoidance, Rectangle<int>(0, 0, 30, 30)));
  scene->addChild(groupWith(StreamsNode::Action, Rectangle<int>(70, 60, 30, 20)));
  scene->getSceneRegion(4, region);
  EXPECT_EQ("01010", probe(region));
  scene->getActionRegion(4, region);
  EXPECT_EQ("00100", probe(region));

  // Margins narrow what is included without inclusion streams.
  scene->mClip.setHasMargins(true);
  // The margins now span x 40 to 100, so (15, 60) falls out. (85, 70) is inside them but is still
  // removed as action.
  scene->mClip.setMargins(Rectangle<int>(40, 0, 60, 80));
  scene->getSceneRegion(4, region);
  EXPECT_EQ("01000", probe(region));

  // An inclusion group includes only its streams' shapes.
  scene->addChild(groupWith(StreamsNode::Inclusion, Rectangle<int>(0, 50, 40, 30)));
  // The group spans x 0 to 40 and y 50 to 80. Point (15, 60) returns although it lies outside the
  // margins, because with a group present the margins are no longer consulted.
  scene->getSceneRegion(4, region);
  EXPECT_EQ("00010", probe(region));
}

// The same list is set twice and must be announced twice, since the setter does not compare it
// with the old one.
TEST(SceneNode, AnnouncesItsBackgroundFramesAndAnswersOpaqueWithoutAnAlpha) {
  SceneNode scene;
  marquelle::testing::SignalLog log;
  log.watch(&scene, &SceneNode::backgroundFramesChanged, "background",
            [](const std::vector<int>& frames) {
              QStringList numbers;
              for (int f : frames) numbers << QString::number(f);
              return numbers.join(",");
            });
  scene.setBackgroundFrames({3, 7, 9});
  scene.setBackgroundFrames({3, 7, 9});
  EXPECT_EQ("background(3,7,9) background(3,7,9)", log.text().toStdString());
  std::vector<int> frames;
  scene.getBackgroundFrames(frames);
  EXPECT_EQ((std::vector<int>{3, 7, 9}), frames);
  // Setting background frames adds no transparencies, so even frame 3, a background frame, is
  // opaque.
  EXPECT_DOUBLE_EQ(1.0, scene.getAlpha(3));
  EXPECT_FALSE(scene.hasZoom());
}

// A project over a clip of numbered PNG frames, whose analysis has results over every frame,
// preview frames 3, 7 and 9 at transparency 0.5, zoom estimated, and an action stream.
class SceneOfAnAnalysis : public ::testing::Test {
 protected:
  static constexpr int kFrames = 12;

  // The frames run from 0 to 11, so the sequence ends at kFrames - 1. The values set here differ
  // from a new scene's defaults, so a value the scene failed to take over would show.
  SceneOfAnAnalysis() : mProject(*makeClip(kFrames), "shot") {
    mAnalysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(mProject.child(0)->child(0));
    core::clip::AnalysisResults results =
        marquelle::testing::completeResults(core::sequence::Sequence(0, kFrames - 1));
    mAnalysis->setAnalysisResults(results);
    mAnalysis->setPreviewFrames({3, 7, 9});
    for (int frame : {3, 7, 9}) mAnalysis->setAlpha(frame, 0.5);
    mAnalysis->getToolSet().mToolSet.mRotationAnalyserStrategy.mIncludeZoom = true;
    mAnalysis->getMeanFrameRotation() =
        core::geometry::Quaternion(core::geometry::Point3<double>(0, 1, 0), 0.25);
    // The action group is found by its kind, which leaves the order of the analysis's children
    // open. The stream's name is looked for again in the scene's copy.
    for (int i = 0; i < mAnalysis->childCount(); ++i) {
      auto* group = dynamic_cast<StreamsNode*>(mAnalysis->child(i).get());
      if (group != nullptr && group->getStreamType() == StreamsNode::Action) {
        auto stream = std::make_shared<StreamNode>(StreamNode::Linear);
        stream->setName("runner");
        group->addChild(stream);
      }
    }
  }

  // Each call writes to a directory of its own, "1" for the first, so a second clip does not
  // overwrite the frames of the first.
  std::unique_ptr<VideoClip> makeClip(int frames) {
    const std::string dir = (mDirectory.path() / std::to_string(++mClips)).string();
    std::filesystem::create_directories(dir);
    marquelle::testing::writeIndexedFrames(dir, frames, 64, 64);
    return std::make_unique<VideoClip>(std::vector<std::string>{dir});
  }

  // The order of these members matters: makeClip runs while mProject is being initialised and uses
  // the directory and the counter, so both must be declared before it.
  marquelle::testing::TemporaryDirectory mDirectory;
  int mClips = 0;
  Project mProject;
  std::shared_ptr<AnalysisNodeImpl> mAnalysis;
};

// Without the transfer the scene still takes the frames but no transparencies, so 0.5 turns into
// 1.0. Frame 4 is no preview frame and stays opaque either way.
TEST_F(SceneOfAnAnalysis, TakesTheBackgroundFramesAndTheirTransparency) {
  for (const bool transfer : {false, true}) {
    SCOPED_TRACE(transfer);
    SceneNode scene(*mAnalysis, nullptr, transfer);
    std::vector<int> frames;
    scene.getBackgroundFrames(frames);
    EXPECT_EQ((std::vector<int>{3, 7, 9}), frames);
    for (int frame : frames) EXPECT_DOUBLE_EQ(transfer ? 0.5 : 1.0, scene.getAlpha(frame));
    EXPECT_DOUBLE_EQ(1.0, scene.getAlpha(4));
    EXPECT_TRUE(scene.hasZoom());
    marquelle::testing::expectSameTurn(mAnalysis->getMeanFrameRotation(),
                                       scene.getMeanFrameRotation(), 0);
  }
}

// The child indexes below rely on the order in which the constructor adds them: camera move,
// action copies, avoidance group.
TEST_F(SceneOfAnAnalysis, HoldsItsOwnClipTheOriginalCameraMoveTheActionAndAnAvoidanceGroup) {
  SceneNode scene(*mAnalysis, nullptr, false);
  auto* clip = dynamic_cast<VideoClip*>(scene.getVideoClipModel());
  ASSERT_NE(nullptr, clip);
  // Different pointers prove that the scene owns a copy, and the copied clip must likewise have a
  // camera move of its own.
  EXPECT_NE(mAnalysis->getVideoClipModel(), clip);
  EXPECT_EQ(kFrames, clip->getFrameCount());
  ASSERT_NE(nullptr, clip->getCameraMove());
  EXPECT_NE(mAnalysis->getVideoClipModel()->getCameraMove(), clip->getCameraMove());

  ASSERT_EQ(3, scene.childCount());
  auto* move = dynamic_cast<CameraMoveNode*>(scene.child(0).get());
  ASSERT_NE(nullptr, move);
  EXPECT_EQ("Original Camera Move", move->name().toStdString());
  // The original move has one control frame for each of the 12 clip frames.
  EXPECT_EQ(kFrames, move->getControlFrameCount());
  auto* action = dynamic_cast<StreamsNode*>(scene.child(1).get());
  ASSERT_NE(nullptr, action);
  EXPECT_EQ(StreamsNode::Action, action->getStreamType());
  ASSERT_EQ(1, action->childCount());
  EXPECT_EQ("runner", action->child(0)->name().toStdString());
  auto* avoidance = dynamic_cast<StreamsNode*>(scene.child(2).get());
  ASSERT_NE(nullptr, avoidance);
  EXPECT_EQ(StreamsNode::Avoidance, avoidance->getStreamType());
  EXPECT_EQ(0, avoidance->childCount());
  // A copy: the analysis keeps its own action streams.
  EXPECT_EQ(1, mAnalysis->child(0)->childCount() + mAnalysis->child(1)->childCount() +
                   mAnalysis->child(2)->childCount());
  // The move's streams are the scene's.
  EXPECT_EQ(action, &move->getActionStreams());
  // The avoidance group made by the constructor counts like any other, empty or not.
  EXPECT_FALSE(scene.canAttach(std::make_shared<StreamsNode>(StreamsNode::Avoidance)));
}

// The results go into the caller's own clip before the scene copies it, so the clip given gains a
// camera move it did not have.
TEST_F(SceneOfAnAnalysis, AGivenClipTakesTheAnalysisRenumberedOntoItsFrames) {
  std::unique_ptr<VideoClip> given = makeClip(kFrames);
  ASSERT_EQ(nullptr, given->getCameraMove());
  SceneNode scene(*mAnalysis, given.get(), false);
  auto* move = dynamic_cast<AnalysedCameraMove*>(given->getCameraMove());
  ASSERT_NE(nullptr, move);
  EXPECT_EQ(given->getFrameSequence(), move->getAnalysisResults().getClipFrameIndexes());
  EXPECT_EQ(kFrames, scene.getVideoClipModel()->getFrameCount());
}

// Ten frames against twelve make the renumbering throw before the results are set, so the clip
// stays without a camera move. The scripted clip has the right length but is no VideoClip, so the
// cast fails first.
TEST_F(SceneOfAnAnalysis, ABaseClipThatCannotServeMakesNoScene) {
  std::unique_ptr<VideoClip> shorter = makeClip(kFrames - 2);
  marquelle::testing::expectThrowsMessage(
      [&] { SceneNode scene(*mAnalysis, shorter.get(), false); },
      "Cannot reassign frame numbers to a sequence of different length");
  EXPECT_EQ(nullptr, shorter->getCameraMove());
  marquelle::testing::ScriptedClip scripted(kFrames, 64, 64);
  marquelle::testing::expectThrowsMessage(
      [&] { SceneNode scene(*mAnalysis, &scripted, false); },
      "scene node failed to get base video clip");
}

TEST_F(SceneOfAnAnalysis, AProjectTakesScenesButNoCameraMoves) {
  auto scene = std::make_shared<SceneNode>(*mAnalysis, nullptr, true);
  EXPECT_TRUE(mProject.canAttach(scene));
  EXPECT_FALSE(mProject.canAttach(std::make_shared<CameraMoveNode>(320, 240, 5, 2.0, 25.0)));
  mProject.addChild(scene);
  // Child 0 is the original camera move; its ancestor search must stop at the scene, although the
  // scene now lies inside a project.
  EXPECT_EQ(scene.get(), scene->child(0)->findAncestor<SceneNode>());
}

}  // namespace
}  // namespace marquelle::app::models
