// The camera move of a stored clip read from its analysis results: the frame numbers it asks
// for, missing rotations, rolling-shutter slices and point correction, and new results.

#include "app/models/clips/analysed_camera_move.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/models/clips/osg_rotation.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"

namespace marquelle::app::models {
namespace {

using core::analyser::InterFrameRotation;
using core::geometry::Point2;
using core::geometry::Point3;
using core::geometry::Quaternion;

// The axis lies mostly along y, which is why a test below can look at mY to tell a real turn from
// the identity.
Quaternion turn(double radians) { return Quaternion(Point3<double>(0.2, 1, 0.1), radians); }

// Steps between consecutive frame numbers first, first + 1, …, each turning by its own angle.
core::clip::AnalysisResults resultsFrom(int firstFrameNumber, int steps, double angle) {
  // Gives steps + 1 frames: two steps from 11 cover frame numbers 11, 12 and 13.
  core::clip::AnalysisResults results;
  std::vector<InterFrameRotation> rotations;
  for (int k = 0; k < steps; ++k) {
    // The angle grows with k, so 0.01 gives turns of 0.01 and 0.02. Equal turns would hide a
    // mix-up of neighbouring steps.
    rotations.emplace_back(firstFrameNumber + k, firstFrameNumber + k + 1, turn(angle * (k + 1)),
                           2.0, 1.0, 1.0);
  }
  results.update(rotations, true, true);
  return results;
}

Quaternion rotationOf(const osg::Matrixd& transform) {
  Quaternion rotation;
  toQuaternion(transform.getRotate(), rotation);
  return rotation;
}

// Rows 0, 1, 2 over source frames 10, 11, 12: frame numbers 11, 12, 13.
class AnalysedCameraMoveTest : public ::testing::Test {
 protected:
  marquelle::testing::ScriptedClip mClip{3, 320, 240, 10};
  core::clip::AnalysisResults mResults = resultsFrom(11, 2, 0.01);
  // Declared last because members are initialised in order of declaration, and the move needs the
  // clip and the results.
  AnalysedCameraMove mMove{&mClip, mResults};
};

TEST_F(AnalysedCameraMoveTest, AsksForTheFrameNumbersOfTheClipsRows) {
  // Covers a span of two steps forward and single steps backward, so direction and accumulation
  // are both checked.
  for (const auto& [from, to] : {std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 0}}) {
    SCOPED_TRACE(::testing::Message() << from << " to " << to);
    Quaternion expected;
    // Row 0 shows source frame 10, whose 1-based number is 11; hence the offset.
    ASSERT_TRUE(mResults.getRelativeRotation(from + 11, to + 11, expected));
    marquelle::testing::expectSameTurn(expected, rotationOf(mMove.getRelativeTransform(from, to)),
                                       1e-12);
    // Not the identity: frame numbers 1 to 3 would have no rotation.
    EXPECT_GT(std::abs(expected.getV().mY), 1e-3);
  }
  EXPECT_DOUBLE_EQ(2.0, mMove.getFocalLength(1));
  EXPECT_TRUE(mMove.getOriginTransform().isIdentity());
}

TEST_F(AnalysedCameraMoveTest, AFrameWithoutRotationStandsAsTheFirst) {
  // Five rows now stand for frame numbers 11 to 15, but the results end at 13, so rows 3 and 4
  // have no orientation.
  mClip.setSource(5, 10);
  EXPECT_TRUE(mMove.getRelativeTransform(3, 3).isIdentity());
  EXPECT_TRUE(mMove.getRelativeTransform(0, 4).isIdentity());
  EXPECT_TRUE(mMove.getRelativeTransform(4, 1).isIdentity());
}

TEST_F(AnalysedCameraMoveTest, ReadsTheRollingShutterModelOfTheRowsFrame) {
  // An arbitrary value that no slice index can take, to show that the output is left alone when
  // there is no model.
  int lastSlice = -5;
  EXPECT_FALSE(mMove.getRollingShutterSliceCount(1, lastSlice));
  EXPECT_EQ(-5, lastSlice);
  const Point2<double> point(0.3, -0.4);
  // Tolerance 0: without a model the point must come back exactly as given.
  marquelle::testing::expectNear(point, mMove.correctPoint(1, point), 0);

  core::clip::AnalysisResults shuttered = mResults;
  ASSERT_TRUE(shuttered.createRollingShutterRotations(320.0 / 240.0, 1.0, false, 8));
  // A move of its own, because mMove holds a copy of the results made before the slices were
  // added.
  AnalysedCameraMove move(&mClip, shuttered);
  EXPECT_TRUE(move.getRollingShutterSliceCount(1, lastSlice));
  EXPECT_EQ(7, lastSlice);
  // Row 1 is frame number 12. The next check makes sure the correction really moves the point, as
  // two unchanged points would also agree.
  marquelle::testing::expectNear(shuttered.correctPoint(12, point), move.correctPoint(1, point), 0);
  EXPECT_GT((move.correctPoint(1, point) - point).length(), 1e-4);
}

TEST_F(AnalysedCameraMoveTest, NewResultsKeepTheClipsNumberingAndAreAnnounced) {
  marquelle::testing::SignalLog log;
  log.watch(&mClip, &VideoClipModel::transformChanged, "transform");
  // Three frames like the held results, but numbered 1 to 3 and with larger turns, so old and new
  // rotations can be told apart.
  const core::clip::AnalysisResults fresh = resultsFrom(1, 2, 0.03);
  mMove.setAnalysisResults(fresh);
  // The signal carries the first row and the row count, 3, not the last row.
  EXPECT_EQ("transform(0,3)", log.text().toStdString());
  EXPECT_EQ(mResults.getClipFrameIndexes().toString(1),
            mMove.getAnalysisResults().getClipFrameIndexes().toString(1));
  Quaternion expected;
  // Frames 1 and 3 of the fresh results are rows 0 and 2 of the clip once renumbered to 11 and 13.
  ASSERT_TRUE(fresh.getRelativeRotation(1, 3, expected));
  marquelle::testing::expectSameTurn(expected, rotationOf(mMove.getRelativeTransform(0, 2)), 1e-12);
  log.clear();

  marquelle::testing::expectThrowsMessage(
      [&] { mMove.setAnalysisResults(resultsFrom(1, 4, 0.05)); },
      "Cannot reassign frame numbers to a sequence of different length");
  // The refused results must neither be announced nor replace the earlier ones, which the next
  // check reads back.
  EXPECT_EQ("", log.text().toStdString());
  marquelle::testing::expectSameTurn(expected, rotationOf(mMove.getRelativeTransform(0, 2)), 1e-12);
}

TEST_F(AnalysedCameraMoveTest, WritesItsFrameRotations) {
  std::ostringstream expected;
  mResults.printFrameRotations(expected);
  std::ostringstream written;
  written << mMove;
  EXPECT_EQ(expected.str(), written.str());
  // Keeps the comparison from passing on two empty texts.
  EXPECT_NE(std::string::npos, written.str().find("mean FL: "));
}

// A camera move that keeps the interface's defaults.
class PlainMove : public CameraMove {
 public:
  osg::Matrixd getRelativeTransform(int, int) override { return {}; }
  osg::Matrixd getOriginTransform() override { return {}; }
  double getFocalLength(int) override { return 1.0; }
};

TEST(CameraMoveDefaults, NoRollingShutterAndPointsUnchanged) {
  PlainMove move;
  // Any value but one the default might write, so that an untouched output can be recognised.
  int lastSlice = 12;
  EXPECT_FALSE(move.getRollingShutterSliceCount(0, lastSlice));
  EXPECT_EQ(12, lastSlice);
  const Point2<double> point(-0.7, 0.25);
  marquelle::testing::expectNear(point, move.correctPoint(0, point), 0);
}

}  // namespace
}  // namespace marquelle::app::models
