// The camera move of an input clip built over a clip's analysis results: one frame per frame
// rotation, with a rolling-shutter model exactly where the results have one.

#include <gtest/gtest.h>

#include <vector>

#include "core/clip/analysis_results.h"
#include "core/render/camera_move.h"
#include "core/render/frame.h"
#include "core/geometry/rotation.h"
#include "testing/geometry_expectations.h"
#include "testing/nodal_accuracy.h"
#include "testing/nodal_clip.h"
#include "testing/true_camera_move.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using geometry::Point3;
using geometry::Quaternion;

InterFrameRotation pan(int f1, int f2, double degrees) {
  return InterFrameRotation(f1, f2, Quaternion(Point3<double>(0.2, 1, 0.1), degrees * M_PI / 180),
                            2.0, 1.0, 1.0);
}

TEST(AnalysedCameraMove, oneFramePerRecordWithModelsWhereTheResultsHaveThem) {
  AnalysisResults results;
  results.reassignFrameNumbers(sequence::Sequence(0, 5));
  // Rolling shutter over the first two steps only, then the clip measured to its end.
  results.update({pan(1, 2, 2), pan(2, 3, 3)}, true, true);
  ASSERT_TRUE(results.createRollingShutterRotations(1.5, 0.5, false, 5));
  results.update({pan(1, 2, 2), pan(2, 3, 3), pan(3, 4, 1), pan(4, 6, 4)}, true, true);
  const std::vector<bool> expectedModels = {true, true, true, false, false, false};

  const render::CameraMove<render::Frame> move(results);
  const auto& records = results.getFrameRotations();
  ASSERT_EQ(records.size(), move.getFrames().size());
  ASSERT_EQ(expectedModels.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const render::Frame& frame = move.getFrames()[i];
    testing::expectSameRotation(records[i].mRotation, frame.getRotation(), 0);
    EXPECT_EQ(records[i].mLens.mFocalLength, frame.getFocalLength());
    ASSERT_EQ(expectedModels[i], frame.hasRollingShutter());
    if (!frame.hasRollingShutter()) continue;
    const analyser::RollingShutterRotation& model =
        results.getRollingShutterRotation(records[i].mFrameNumber2);
    ASSERT_EQ(model.getSliceCount(), frame.getRollingShutter()->getSliceCount());
    for (int s = 0; s < model.getSliceCount(); ++s) {
      EXPECT_EQ(model.getSliceRotation(s), frame.getRollingShutter()->getSliceRotation(s));
    }
  }
  // The frames own their models: clearing the results' leaves the move's.
  results.clearRollingShutterRotations();
  EXPECT_TRUE(move.getFrames()[0].hasRollingShutter());
  EXPECT_EQ(5, move.getFrames()[0].getRollingShutter()->getSliceCount());

  const AnalysisResults empty;
  EXPECT_EQ(0, render::CameraMove<render::Frame>(empty).size());
}

// Steps set to a synthetic clip's true turns give the clip's true camera move: its first camera
// is the world's, so every frame's orientation is the camera's own rotation.
TEST(AnalysedCameraMove, followsTheTrueCameraMoveOfASyntheticClip) {
  const testing::NodalClipSpec spec = testing::makeSteadyClip(
      320, 240, 6, testing::NodalPose{}, 1.0 * M_PI / 180, 0.4 * M_PI / 180, 0.2 * M_PI / 180);
  AnalysisResults results;
  results.update(testing::trueSteps(spec), true, true);
  const render::CameraMove<render::Frame> move(results);
  const std::vector<InterFrameRotation> truth = testing::trueFrameRotations(spec);
  ASSERT_EQ(truth.size(), move.getFrames().size());
  for (std::size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE(k);
    testing::expectSameRotation(truth[k].mRotation, move.getFrames()[k].getRotation(), 1e-12);
    EXPECT_NEAR(truth[k].mLens.mFocalLength, move.getFrames()[k].getFocalLength(), 1e-12);
    EXPECT_FALSE(move.getFrames()[k].hasRollingShutter());
  }
}

}  // namespace
}  // namespace marquelle::core::clip
