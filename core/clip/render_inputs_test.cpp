// Render inputs built from analysis results: the input clip covers exactly the oriented frames,
// and the replay frames are the clip's own orientations numbered from 1.

#include "core/clip/render_inputs.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/geometry/point3.h"
#include "testing/exception_expectations.h"
#include "testing/geometry_expectations.h"
#include "testing/memory_movie.h"

namespace marquelle::core::clip {
namespace {

using analyser::InterFrameRotation;
using geometry::Point3;
using geometry::Quaternion;

InterFrameRotation pan(int f1, int f2, double degrees) {
  return InterFrameRotation(f1, f2, Quaternion(Point3<double>(0.1, 1, 0.2), degrees * M_PI / 180),
                            2.0, 1.0, 1.0);
}

// Frame i of the movie is uniformly i / 10, so a read shows which frame it got.
testing::MemoryMovie indexedMovie(int count) {
  std::vector<image::Image<float, 3>> frames;
  for (int i = 0; i < count; ++i) {
    image::Image<float, 3> frame(4, 3);
    for (int c = 0; c < 3; ++c) {
      for (int p = 0; p < 12; ++p) frame.view().plane(c)[p] = i / 10.0f;
    }
    frames.push_back(std::move(frame));
  }
  return testing::MemoryMovie(std::move(frames));
}

// Clip frame indexes 2 … 7, measured only from frame number 4 (index 3) to 7 (index 6).
AnalysisResults partlyAnalysed() {
  AnalysisResults results;
  results.reassignFrameNumbers(sequence::Sequence(2, 7));
  results.update({pan(4, 5, 2), pan(5, 6, 3), pan(6, 7, 1)}, true, false);
  return results;
}

TEST(RenderInputs, theInputClipCoversTheOrientedFramesOnly) {
  const AnalysisResults results = partlyAnalysed();
  ASSERT_EQ(4u, results.getFrameRotations().size());
  testing::MemoryMovie movie = indexedMovie(10);
  const std::shared_ptr<render::InputClip> clip = makeInputClip(movie, results);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6}), clip->getInputFrameIndices().values());
  ASSERT_EQ(4, clip->getCameraMove().size());
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    testing::expectSameRotation(results.getFrameRotations()[k].mRotation,
                                clip->getCameraMove().getFrames()[k].getRotation(), 0);
    // Clip frame index k reads movie frame index k + 3.
    const render::InputClip::FrameView view = clip->loadFrameUnlocked(k);
    ASSERT_FALSE(view.isEmpty());
    EXPECT_FLOAT_EQ((k + 3) / 10.0f, view.plane(0)[0]);
  }
}

TEST(RenderInputs, regionsMustMatchTheCoveredFrames) {
  const AnalysisResults results = partlyAnalysed();
  testing::MemoryMovie movie = indexedMovie(10);
  const std::vector<geometry::region::Region> four(4);
  EXPECT_EQ(4u, makeInputClip(movie, results, four)->getActionRegions().size());
  // One region per clip frame is one too many for the covered part.
  const std::vector<geometry::region::Region> six(6);
  testing::expectThrowsMessage([&] { makeInputClip(movie, results, six); },
                               "input clip camera move and action regions sizes differ");
}

TEST(RenderInputs, replayFramesAreTheClipsOwnNumberedFromOne) {
  const AnalysisResults results = partlyAnalysed();
  const std::vector<render::OutputFrame> frames = makeReplayFrames(results);
  ASSERT_EQ(4u, frames.size());
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(k + 1, frames[k].getFrameNumber());
    EXPECT_TRUE(frames[k].mRender);
    testing::expectSameRotation(results.getFrameRotations()[k].mRotation, frames[k].getRotation(),
                                0);
    EXPECT_EQ(results.getFrameRotations()[k].mLens.mFocalLength, frames[k].getFocalLength());
  }
  EXPECT_TRUE(makeReplayFrames(AnalysisResults()).empty());
}

}  // namespace
}  // namespace marquelle::core::clip
