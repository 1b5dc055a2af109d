// The camera move node as a move: construction, frame numbering, the search for neighbouring
// control frames, interpolation, the "Original Camera Move" of an analysed clip, and what the
// node takes as children.

#include "app/models/nodes/camera_move_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/analysis_results.h"
#include "testing/camera_moves.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"
#include "testing/memory_movie.h"
#include "testing/scripted_clip.h"
#include "testing/true_camera_move.h"

namespace marquelle::app::models {
namespace {

using core::geometry::Point3;
using core::geometry::Quaternion;
using marquelle::testing::expectSameTurn;
using marquelle::testing::controlFramePositions;
using marquelle::testing::expectThrowsMessage;

constexpr double kDegree = M_PI / 180.0;

// Turns about one shared axis add up, so the expected values below can be worked out in degrees:
// yaw(24) followed by yaw(60) is yaw(84).
Quaternion yaw(double degrees) { return Quaternion(Point3<double>(0, 1, 0), degrees * kDegree); }

// A project refuses a move whose rate is not above 0, so a move never takes one: a rate the
// source cannot tell is an image sequence's.
TEST(CameraMoveNode, ARateTheSourceCannotTellBecomesAnImageSequencesRate) {
  // NaN fails every ordered comparison and infinity passes a plain test for above 0, so a check
  // that only looks for a rate of 0 or less would let both through.
  for (double fps : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(fps);
    EXPECT_DOUBLE_EQ(25.0, CameraMoveNode(320, 240, 4, 2.0, fps).getFps());
  }
  EXPECT_DOUBLE_EQ(12.5, CameraMoveNode(320, 240, 4, 2.0, 12.5).getFps());
}

TEST(NewCameraMove, PutsControlFramesAtTheEndsAndRoundsTheWidth) {
  struct Case {
    int width;
    int frames;
    int roundedWidth;
    std::vector<int> positions;
  };
  // Widths go to the nearest multiple of 16, and a tie goes down: 1000 lies 8 from both 992 and
  // 1008 and becomes 992, while 1001 is nearer to 1008. In a move of one frame the first and last
  // frame are the same, so it gets one control frame, not two at position 0.
  const Case cases[] = {{720, 1, 720, {0}},
                        {720, 100, 720, {0, 99}},
                        {1000, 2, 992, {0, 1}},
                        {1001, 10, 1008, {0, 9}},
                        {1020, 3, 1024, {0, 2}},
                        // Widths of 1 to 8 would round to nothing.
                        {1, 5, 16, {0, 4}},
                        {8, 5, 16, {0, 4}},
                        {9, 5, 16, {0, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " wide, " << c.frames << " frames");
    CameraMoveNode node(c.width, 480, c.frames, 2.5, 30.0);
    EXPECT_EQ(c.roundedWidth, node.getFrameWidth());
    EXPECT_EQ(480, node.getFrameHeight());
    EXPECT_EQ(c.positions, controlFramePositions(node));
    EXPECT_EQ(c.frames, node.getFrameCount());
    EXPECT_EQ(c.frames, node.getVideoClipModel()->getFrameCount());
    EXPECT_DOUBLE_EQ(30.0, node.getFps());
    EXPECT_DOUBLE_EQ(2.5, node.getFocalLength(c.frames - 1));
    // No tolerance: a new move holds the identity at both ends, and the frame between them must
    // come out as exactly that. For one frame, frames / 2 is 0, the control frame itself.
    expectSameTurn(Quaternion(), node.getRotation(c.frames / 2), 0);
  }
  CameraMoveNode node(720, 576, 10, 2.0, 25.0);
  // setFrameSize takes the size as given: 1000 stays 1000 here, where the constructor would have
  // made it 992.
  node.setFrameSize(1000, 333);
  EXPECT_EQ(1000, node.getFrameWidth());
  EXPECT_EQ(333, node.getFrameHeight());
}

TEST(NewCameraMove, NeedsFrames) {
  for (int frames : {0, -3}) {
    expectThrowsMessage([&] { CameraMoveNode(720, 576, frames, 2.0, 25.0); },
                        "CameraMoveNode has invalid clip length ");
  }
}

TEST(NewCameraMove, TakesOutputAndBackgroundClipsOnly) {
  CameraMoveNode node(720, 576, 10, 2.0, 25.0);
  EXPECT_TRUE(node.canAttach(std::make_shared<OutputClipNode>()));
  EXPECT_TRUE(node.canAttach(std::make_shared<BackgroundClipNode>()));
  // A foreground clip belongs under a background clip.
  EXPECT_FALSE(node.canAttach(std::make_shared<ForegroundClipNode>()));
  EXPECT_FALSE(node.canAttach(std::make_shared<StreamsNode>(StreamsNode::Action)));
  EXPECT_FALSE(node.canAttach(std::make_shared<CameraMoveNode>(720, 576, 2, 2.0, 25.0)));
  EXPECT_FALSE(node.canAttach(nullptr));
  // The search begins at the node it is given, so a camera move is found as its own ancestor.
  EXPECT_EQ(&node, findCameraMoveAncestor(node));
}

// Control frames at 0 and 10, focal lengths 2 and 4, identity and a 120 degree yaw.
class TwoControlFrames : public ::testing::Test {
 protected:
  // The setters take a control frame's index, not a frame number: index 1 is the control frame at
  // frame 10, the last of the 11. The constructor's focal length of 1.0 is replaced at both ends,
  // so no expected value can come from it.
  TwoControlFrames() {
    mNode.setControlFrameFocalLength(0, 2.0);
    mNode.setControlFrameFocalLength(1, 4.0);
    mNode.setRotation(1, yaw(120));
  }
  CameraMoveNode mNode{720, 576, 11, 1.0, 25.0};
};

TEST_F(TwoControlFrames, FindsTheNeighbouringControlFramesButNeverTheFrameItself) {
  struct Case {
    int frame;
    int previous;
    int previousPosition;
    int next;
    int nextPosition;
  };
  // A missing neighbour is index -1 in both directions, but the positions differ: -1 before the
  // first frame and 11, the frame count, after the last. In each case the two positions enclose
  // the frame. Frame 10 has 0 as its previous control frame although it is one itself.
  const Case cases[] = {{0, -1, -1, 1, 10}, {1, 0, 0, 1, 10}, {5, 0, 0, 1, 10}, {10, 0, 0, -1, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // 77 is no case's answer, so a search that leaves the position unwritten fails.
    int position = 77;
    EXPECT_EQ(c.previous, mNode.getPrevious(c.frame, position));
    EXPECT_EQ(c.previousPosition, position);
    position = 77;
    EXPECT_EQ(c.next, mNode.getNext(c.frame, position));
    EXPECT_EQ(c.nextPosition, position);
  }
  // Takes a frame number and returns a control frame index, for an exact hit only: frame 9 is next
  // to a control frame and still gives -1.
  EXPECT_EQ(1, mNode.findControlFrame(10));
  EXPECT_EQ(-1, mNode.findControlFrame(9));
  EXPECT_TRUE(mNode.isControlFrame(0));
  EXPECT_FALSE(mNode.isControlFrame(11));
}

TEST_F(TwoControlFrames, InterpolatesBetweenControlFrames) {
  // Linear in the frame number: 2 + (4 - 2) * 3 / 10 = 2.6.
  EXPECT_DOUBLE_EQ(2.6, mNode.getFocalLength(3));
  EXPECT_DOUBLE_EQ(4.0, mNode.getFocalLength(10));
  // The angle grows evenly, 120 / 10 = 12 degrees a frame, so frame 2 is at 24. Blending the
  // components and normalising would agree at frame 5, the middle, but not here.
  expectSameTurn(yaw(24), mNode.getRotation(2), 1e-12);
  expectSameTurn(yaw(60), mNode.getRotation(5), 1e-12);
  // A control frame's own rotation, not an interpolation near it.
  const Quaternion last = mNode.getRotation(10);
  const Quaternion stored = mNode.getControlFrameRotation(1);
  EXPECT_EQ(stored.getS(), last.getS());
  EXPECT_EQ(stored.getV().mX, last.getV().mX);
  EXPECT_EQ(stored.getV().mY, last.getV().mY);
  EXPECT_EQ(stored.getV().mZ, last.getV().mZ);
  // The rotation between two frames takes the first orientation to the second.
  const Quaternion between = mNode.getRotationBetween(2, 7);
  expectSameTurn(mNode.getRotation(7), between * mNode.getRotation(2), 1e-12);
  // Frame 2 stands at 24 degrees and frame 7 at 84, which leaves 60.
  expectSameTurn(yaw(60), between, 1e-12);
}

TEST_F(TwoControlFrames, FramesAndIndexesOutsideTheMoveThrowTheirOperationsMessage) {
  // getRotation and getFocalLength are expected to fail with this text too: an outside frame is
  // turned away by their search for the previous control frame.
  const std::string previous = "CameraMoveNode::getPrevious, invalid index";
  int position = 0;
  for (int frame : {11, -1, -50}) {
    SCOPED_TRACE(frame);
    expectThrowsMessage([&] { mNode.getPrevious(frame, position); }, previous);
    expectThrowsMessage([&] { mNode.getRotation(frame); }, previous);
    expectThrowsMessage([&] { mNode.getFocalLength(frame); }, previous);
    expectThrowsMessage([&] { mNode.getNext(frame, position); },
                        "CameraMoveNode::getNext, invalid index");
  }
  // Indexes come from clipboard text too: every index is checked.
  for (int index : {2, -1}) {
    SCOPED_TRACE(index);
    expectThrowsMessage([&] { mNode.getControlFrameFocalLength(index); },
                        "CameraMoveNode::getControlFrameFocalLength, invalid index");
    expectThrowsMessage([&] { mNode.getControlFrameRotation(index); },
                        "CameraMoveNode::getControlFrameRotation, invalid index");
    expectThrowsMessage([&] { mNode.setControlFrameFocalLength(index, 9.0); },
                        "CameraMoveNode::setControlFrameFocalLength, invalid index");
    expectThrowsMessage([&] { mNode.setRotation(index, yaw(3)); },
                        "CameraMoveNode::setRotation, invalid index");
  }
  expectThrowsMessage([&] { mNode.getControlFramePosition(2); },
                      "CameraMoveNode::getControlFramePosition, invalid index");
  // Index -1 is what the searches return for a missing neighbour, so it has an answer here instead
  // of an error: the same -1 that getPrevious gives as the position.
  EXPECT_EQ(-1, mNode.getControlFramePosition(-1));
  // Nothing changed on the way.
  EXPECT_EQ((std::vector<int>{0, 10}), controlFramePositions(mNode));
  // The refused calls carried 9.0 and yaw(3); either would show here if it had been stored before
  // the index was checked.
  EXPECT_DOUBLE_EQ(4.0, mNode.getControlFrameFocalLength(1));
  expectSameTurn(yaw(120), mNode.getControlFrameRotation(1), 1e-15);
}

// A clip without footage whose camera move reads analysis results, turned as a whole by an
// origin of its own when one is given.
class AnalysedScriptedClip : public marquelle::testing::ScriptedClip {
 public:
  class Move : public AnalysedCameraMove {
   public:
    Move(VideoClipModel* clip, const core::clip::AnalysisResults& results, const Quaternion& origin)
        : AnalysedCameraMove(clip, results), mOrigin(origin) {}
    // A pure rotation: the matrix starts as the identity and only its rotation is set, so the
    // origin shifts nothing. The quaternion goes through toOsgQuat because the matrix takes OSG's
    // own type.
    osg::Matrixd getOriginTransform() override {
      osg::Quat quat;
      toOsgQuat(mOrigin, quat);
      osg::Matrixd matrix;
      matrix.setRotate(quat);
      return matrix;
    }

   private:
    Quaternion mOrigin;
  };

  AnalysedScriptedClip(int frames, const core::clip::AnalysisResults& results,
                       const Quaternion& origin)
      : ScriptedClip(frames, 320, 240), mMove(this, results, origin) {}
  CameraMove* getCameraMove() override { return &mMove; }

 private:
  Move mMove;
};

// Fills the results from the steps of the spec directly, with no images to analyse, so the
// expected values carry no tracking error.
core::clip::AnalysisResults trueResults(const marquelle::testing::NodalClipSpec& spec) {
  core::clip::AnalysisResults results;
  results.update(marquelle::testing::trueSteps(spec), true, true);
  return results;
}

void expectSameMatrix(const osg::Matrixd& expected, const osg::Matrixd& actual, double tolerance) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(expected(row, column), actual(row, column), tolerance) << row << ", " << column;
    }
  }
}

// The parameter is the angle, in degrees, of the origin's turn.
class OriginalCameraMove : public ::testing::TestWithParam<double> {};

TEST_P(OriginalCameraMove, ReproducesTheAnalysedCameraFrameByFrame) {
  constexpr int kFrames = 7;
  const marquelle::testing::NodalClipSpec spec =
      marquelle::testing::makeSteadyClip(320, 240, kFrames, marquelle::testing::NodalPose{},
                                         1.0 * kDegree, 0.4 * kDegree, 0.2 * kDegree);
  const core::clip::AnalysisResults results = trueResults(spec);
  const Quaternion origin(Point3<double>(0.2, 1.0, -0.4), GetParam() * kDegree);
  AnalysedScriptedClip clip(kFrames, results, origin);
  CameraMoveNode node(clip);

  EXPECT_EQ("Original Camera Move", node.name().toStdString());
  // Each frame has a control frame of its own, so nothing here is interpolated. The assertion ends
  // the test on a mismatch, as the loop indexes all seven.
  ASSERT_EQ(kFrames, node.getControlFrameCount());
  for (int c = 0; c < kFrames; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(c, node.getControlFramePosition(c));
    // The analysed orientation of the frame, followed by the orientation of the clip's origin.
    expectSameTurn(results.getFrameRotations()[static_cast<std::size_t>(c)].mRotation * origin,
                   node.getControlFrameRotation(c), 1e-9);
    EXPECT_DOUBLE_EQ(spec.poses[static_cast<std::size_t>(c)].focalLength,
                     node.getControlFrameFocalLength(c));
  }
  CameraMove* virtualMove = node.getVideoClipModel()->getCameraMove();
  ASSERT_NE(nullptr, virtualMove);
  // The pairs run forwards, backwards and from a frame to itself, so a transform taken in the
  // wrong direction shows.
  for (int a : {0, 3, kFrames - 1}) {
    for (int b : {0, 3, kFrames - 1}) {
      SCOPED_TRACE(::testing::Message() << a << " to " << b);
      expectSameMatrix(clip.getCameraMove()->getRelativeTransform(a, b),
                       virtualMove->getRelativeTransform(a, b), 1e-9);
    }
  }
  // Without a movie the rate is unknown: the move plays at an image sequence's rate, which a
  // project file takes back (it refuses a rate of 0).
  EXPECT_DOUBLE_EQ(25.0, node.getFps());
}

// An origin turned away from the identity tells the order of the product apart.
INSTANTIATE_TEST_SUITE_P(Origins, OriginalCameraMove, ::testing::Values(0.0, 35.0));

// A clip over a movie the test made.
class OpenedClip : public VideoClip {
 public:
  explicit OpenedClip(std::unique_ptr<core::movie::Movie> movie) : VideoClip(std::move(movie)) {}
};

TEST(OriginalCameraMoveOfAMovie, HasSquarePixelsAndTheMoviesFrameRate) {
  struct Case {
    double pixelAspect;
    int width;
  };
  // The width is stretched by the pixel aspect: 720 * 16 / 15 = 768 and 720 * 64 / 45 = 1024. All
  // three widths are multiples of 16, so rounding to 16 would not change them.
  const Case cases[] = {{1.0, 720}, {16.0 / 15.0, 768}, {64.0 / 45.0, 1024}};
  constexpr int kFrames = 4;
  const core::clip::AnalysisResults results = trueResults(marquelle::testing::makeSteadyClip(
      320, 240, kFrames, marquelle::testing::NodalPose{}, 1.0 * kDegree, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixelAspect);
    std::vector<core::image::Image<float, 3>> frames;
    for (int i = 0; i < kFrames; ++i) frames.emplace_back(720, 4);
    OpenedClip clip(
        std::make_unique<marquelle::testing::MemoryMovie>(std::move(frames), c.pixelAspect));
    // The results go in before the node is built, since the node is made from the clip's own
    // camera move and a clip that has none is refused.
    clip.setAnalysisResults(results);
    CameraMoveNode node(clip);
    EXPECT_EQ(c.width, node.getFrameWidth());
    EXPECT_EQ(4, node.getFrameHeight());
    EXPECT_DOUBLE_EQ(25.0, node.getFps());
    EXPECT_EQ(kFrames, node.getFrameCount());
  }
}

TEST(OriginalCameraMoveOfAMovie, NeedsTheClipsCameraMove) {
  // Unlike AnalysedScriptedClip, the plain ScriptedClip offers no camera move, so there is nothing
  // to take control frames from.
  marquelle::testing::ScriptedClip clip(5, 320, 240);
  expectThrowsMessage([&] { CameraMoveNode node(clip); },
                      "Basis for camera move node must have its own camera model ");
}

}  // namespace
}  // namespace marquelle::app::models
