/*
 * Sends rays through a small synthetic clip and checks what blend passes to the blend function and
 * what it leaves in best. NodalFixture provides the movie, its true camera move and the input
 * clip; RecordingBlend keeps the arguments of each call, so the sampled point and colour can be
 * compared with the movie. Further tests watch seeks, the cache and releases, to show that a miss
 * fetches nothing and that a frame handed out uncached is not released.
 */
#include "core/render/action.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/rectangle.h"
#include "core/render/input_clip.h"
#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"
#include "testing/nodal_frames.h"
#include "testing/true_camera_move.h"

namespace marquelle::core::render {
namespace {

using geometry::Point2;
using geometry::Point3;
using geometry::Rectangle;
using geometry::region::Region;
using image::Pixel;

constexpr double kDegree = M_PI / 180.0;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 3;

// A synthetic nodal clip of three frames with its true camera move, and an input clip over it.
struct NodalFixture {
  // The three regions differ on purpose: the whole frame, none, and a small rectangle. An action
  // made by the clip for frames 0, 1 and 2 therefore has nothing to add for output frame 2.
  NodalFixture()
      : spec(makeSpec()),
        movie(frames(spec), spec.pixelAspect),
        clip(movie, trueMove(spec), sequence::Sequence(0, kFrames - 1),
             {Region(Rectangle<int>(0, 0, kWidth, kHeight)), Region(),
              Region(Rectangle<int>(8, 8, 20, 20))}) {}

  static testing::NodalClipSpec makeSpec() {
    testing::NodalClipSpec s = testing::makeSteadyClip(
        kWidth, kHeight, kFrames, testing::NodalPose{0.3, -0.1, 0.05, 1.6}, 4 * kDegree,
        1 * kDegree, 0.5 * kDegree);
    // Pixels that are not square give x and y different scales, so a mapping that ignored the
    // aspect would miss the expected points.
    s.pixelAspect = 1.1;
    s.supersampling = 1;
    return s;
  }
  static std::vector<image::Image<float, 3>> frames(const testing::NodalClipSpec& s) {
    std::vector<image::Image<float, 3>> result;
    for (int k = 0; k < kFrames; ++k) result.push_back(testing::renderPlanarFrame(s, k));
    return result;
  }
  static CameraMove<Frame> trueMove(const testing::NodalClipSpec& s) {
    std::vector<Frame> move;
    for (const analyser::InterFrameRotation& record : testing::trueFrameRotations(s)) {
      move.emplace_back(record);
    }
    return CameraMove<Frame>(move);
  }

  // The world ray of pixel (x, y) of a frame seen through `camera`, as the renderers make it:
  // the frame point of the pixel at the camera's focal length, turned into the world.
  Point3<double> pixelRay(const Frame& camera, double x, double y) const {
    // The centre, (31.5, 23.5), maps to zero and the left side is positive: x = 0 gives 63/64 =
    // 0.984 and x = 63 gives −0.984. Both axes are divided by the width, which leaves y in the
    // unit of x.
    const double fx = -2.0 * (x - (kWidth - 1) / 2.0) / kWidth;
    const double fy = -2.0 * (y - (kHeight - 1) / 2.0) / (kWidth * spec.pixelAspect);
    return camera.getRotation().rotate(Point3<double>(fx, fy, camera.getFocalLength()));
  }

  // The order of declaration matters: movie is built from spec, and clip from both.
  testing::NodalClipSpec spec;
  testing::MemoryMovie movie;
  InputClip clip;
};

// Records every call and answers with a fixed weight.
struct RecordingBlend {
  struct Call {
    Point2<double> point;
    Pixel<float, 3> background, foreground;
    int polygons;
  };
  float weight = 0.5f;
  std::vector<Call> calls;

  Action::BlendFunction function() {
    // The function holds a pointer to this recorder, so the recorder must stay in place for as
    // long as the function is used.
    return [this](const Point2<double>& point, const Region& region,
                  const Pixel<float, 3>& background, const Pixel<float, 3>& foreground) {
      calls.push_back({point, background, foreground, region.polygonCount()});
      Pixel<float, 4> result;
      result[0] = foreground[0];
      result[1] = foreground[1];
      result[2] = foreground[2];
      result[3] = weight;
      return result;
    };
  }
};

TEST(Action, SourceFramesAndRegionsMustPair) {
  NodalFixture f;
  testing::expectThrowsMessage(
      [&] { Action(&f.clip, {Region(), Region()}, {0, 1, 2}); },
      "action source frames (3) and regions (2) sizes differ");
  testing::expectThrowsMessage(
      [&] { Action(&f.clip, {Region()}, {}, SamplingConfig(1, 1)); },
      "action source frames (0) and regions (1) sizes differ");
  // Two entries suffice although the clip has three frames; the lists only have to match each
  // other. Index 2 is then the first one past the end.
  const Action action(&f.clip, {Region(), Region()}, {1, 2});
  EXPECT_EQ(2u, action.getRegions().size());
  testing::expectThrowsMessage([&] { action.getRegion(2); },
                               "action has no region for output frame index 2");
}

TEST(Action, FollowsTheRayIntoItsSourceFrame) {
  NodalFixture f;
  const std::shared_ptr<Action> action = f.clip.createAction({0, 1, 2});
  const Region whole(Rectangle<int>(0, 0, kWidth, kHeight));
  // An action whose every entry shows source frame j with a region, for each j.
  for (int j = 0; j < kFrames; ++j) {
    // With a single entry the output frame number is 1 whichever source frame j is shown.
    const Action single(&f.clip, {whole}, {j});
    // Output and source share one camera here, so the ray must come back to the pixel it started
    // from.
    const Frame& output = f.clip.getCameraMove().mFrames[j];
    const auto view = f.movie.clone();
    // The movie numbers its frames from 1, the clip from 0.
    ASSERT_TRUE(view->seekToFrame(j + 1, true));
    const auto source = view->getVideoTrack().getFrameView();
    for (const auto& pixel : {Point2<double>(0, 0), Point2<double>(63, 47), Point2<double>(31, 17),
                              Point2<double>(5, 40)}) {
      RecordingBlend blend;
      Pixel<float, 3> background;
      background[0] = 0.1f;
      Pixel<float, 4> best;
      single.blend(1, output, f.pixelRay(output, pixel.mX, pixel.mY), background, best,
                   blend.function());
      ASSERT_EQ(1u, blend.calls.size()) << j << " " << pixel;
      EXPECT_NEAR(pixel.mX, blend.calls[0].point.mX, 1e-9);
      EXPECT_NEAR(pixel.mY, blend.calls[0].point.mY, 1e-9);
      EXPECT_EQ(0.1f, blend.calls[0].background[0]);
      // Row times width plus column: pixel (63, 47) is 47 × 64 + 63 = 3071, the last of 3072.
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(pixel.mY) * kWidth + pixel.mX;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(source.plane(c)[at], blend.calls[0].foreground[c], 1e-6) << j << " " << pixel;
      }
      EXPECT_EQ(0.5f, best[3]);
      EXPECT_EQ(blend.calls[0].foreground[0], best[0]);
    }
  }
  // A pixel of frame 1 seen through frame 0's camera lands where the clip films that direction.
  const Frame& camera0 = f.clip.getCameraMove().mFrames[0];
  const Action intoOne(&f.clip, {whole}, {1});
  RecordingBlend blend;
  Pixel<float, 4> best;
  intoOne.blend(1, camera0, f.pixelRay(camera0, 40, 20), {}, best, blend.function());
  double qx;
  double qy;
  // The expected position comes from the clip's specification, independently of the frames'
  // rotations used by blend.
  ASSERT_TRUE(testing::mapPixel(f.spec, 0, 1, 40, 20, qx, qy));
  ASSERT_EQ(1u, blend.calls.size());
  EXPECT_NEAR(qx, blend.calls[0].point.mX, 1e-9);
  EXPECT_NEAR(qy, blend.calls[0].point.mY, 1e-9);
  EXPECT_EQ(1, blend.calls[0].polygons);
  // The frames went back to the cache.
  f.clip.purgeFrameCache();
  EXPECT_EQ(0, f.clip.getFrameCache().getFrameCount());
}

TEST(Action, RaysThatMissAddNothing) {
  NodalFixture f;
  const std::shared_ptr<Action> action = f.clip.createAction({0, 1, 2});
  const Frame& camera = f.clip.getCameraMove().mFrames[0];
  struct Case {
    const char* what;
    int outputFrame;
    Point3<double> ray;
  };
  // This ray hits the middle of the frame, so in the first case nothing but the empty region can
  // stop it.
  const Point3<double> centre = f.pixelRay(camera, 31.5, 23.5);
  // The frame ends at 1 in x, so 1.02 is just outside.
  const Point3<double> past = camera.getRotation().rotate(Point3<double>(1.02, 0, camera.getFocalLength()));
  // The aspect is 1.1 × 64 / 48 = 1.467, so the frame ends at −0.682 in y and this ray meets the
  // image plane at −0.695.
  const Point3<double> below = camera.getRotation().rotate(
      Point3<double>(0, -1.02 / (1.1 * kWidth / kHeight), camera.getFocalLength()));
  for (const Case& c : {Case{"empty region", 2, centre},
                        Case{"behind the camera", 1, Point3<double>(-centre.mX, -centre.mY, -centre.mZ)},
                        Case{"past the left edge", 1, past},
                        Case{"below the bottom edge", 1, below}}) {
    RecordingBlend blend;
    Pixel<float, 4> best;
    // Values set beforehand would reveal a write to best even where the blend function was not
    // called.
    best[0] = 0.3f;
    best[3] = 0.2f;
    const int seeks = static_cast<int>(f.movie.cloneSeeks().size());
    action->blend(c.outputFrame, camera, c.ray, {}, best, blend.function());
    EXPECT_TRUE(blend.calls.empty()) << c.what;
    EXPECT_EQ(0.3f, best[0]) << c.what;
    EXPECT_EQ(0.2f, best[3]) << c.what;
    // Nothing fetched.
    EXPECT_EQ(seeks, static_cast<int>(f.movie.cloneSeeks().size())) << c.what;
    EXPECT_EQ(0, f.clip.getFrameCache().getFrameCount()) << c.what;
  }
  // Just inside the edge counts.
  RecordingBlend blend;
  Pixel<float, 4> best;
  // 0.999 is inside the frame but beyond the outermost pixel centre at 0.984, at about x = −0.47,
  // so the sampling has to accept a point nearly half a pixel outside the centres.
  action->blend(1, camera,
                camera.getRotation().rotate(Point3<double>(0.999, 0, camera.getFocalLength())), {},
                best, blend.function());
  EXPECT_EQ(1u, blend.calls.size());
}

TEST(Action, OnlyAHeavierContributionReplacesTheBest) {
  NodalFixture f;
  const std::shared_ptr<Action> action = f.clip.createAction({0});
  const Frame& camera = f.clip.getCameraMove().mFrames[0];
  const Point3<double> ray = f.pixelRay(camera, 20, 20);
  struct Case {
    float best, offered;
    bool replaced;
  };
  // The equal pairs, 0 with 0 and 0.5 with 0.5, pin down the strict comparison: a tie leaves best
  // alone.
  for (const Case& c : {Case{0.0f, 0.0f, false}, Case{0.0f, 0.01f, true}, Case{0.5f, 0.5f, false},
                        Case{0.5f, 0.4f, false}, Case{0.5f, 0.6f, true}}) {
    RecordingBlend blend;
    blend.weight = c.offered;
    Pixel<float, 4> best;
    // The red value of −1 is a marker: if it changes, the colour was replaced along with the
    // weight.
    best[0] = -1.0f;
    best[3] = c.best;
    action->blend(1, camera, ray, {}, best, blend.function());
    // The blend function is asked even when its answer then loses, since the weight is known only
    // from its result.
    ASSERT_EQ(1u, blend.calls.size());
    EXPECT_EQ(c.replaced ? c.offered : c.best, best[3]) << c.best << " " << c.offered;
    EXPECT_EQ(c.replaced, best[0] != -1.0f) << c.best << " " << c.offered;
  }
}

// Counts releases, to show which frames go back.
class ReleaseCountingClip : public InputClip {
 public:
  using InputClip::InputClip;
  bool releaseFrame(int index) override {
    ++mReleases;
    // Passing the call on keeps the cache's own counts right while the test adds its tally.
    return InputClip::releaseFrame(index);
  }
  int mReleases = 0;
};

TEST(Action, FramesHandedOutUncachedAreNotReleased) {
  const testing::NodalClipSpec spec = NodalFixture::makeSpec();
  testing::MemoryMovie movie(NodalFixture::frames(spec), spec.pixelAspect);
  const Region whole(Rectangle<int>(0, 0, kWidth, kHeight));
  ReleaseCountingClip clip(movie, NodalFixture::trueMove(spec), sequence::Sequence(0, 2),
                           {whole, whole, whole});
  const Frame& camera = clip.getCameraMove().mFrames[1];
  const Action action(&clip, {whole}, {1});
  const Point3<double> ray = camera.getRotation().rotate(Point3<double>(0.1, 0.1, camera.getFocalLength()));
  RecordingBlend blend;
  Pixel<float, 4> best;
  action.blend(1, camera, ray, {}, best, blend.function());
  // The first fetch came through the cache, so blend owed exactly one release.
  EXPECT_EQ(1, clip.mReleases);

  // A frame handed out through keep-alive was never counted by the cache: it is not released,
  // which could otherwise take another user's count of the index.
  clip.setFrameCacheLimit(0);
  // The first blend went through the cache, so it is emptied as well as limited to make the next
  // fetch an uncached one.
  clip.getFrameCache().purge(false);
  action.blend(1, camera, ray, {}, best, blend.function());
  // The second blend did reach the blend function, as the two recorded calls show, yet the number
  // of releases has not moved.
  EXPECT_EQ(1, clip.mReleases);
  EXPECT_EQ(2u, blend.calls.size());
}

TEST(Action, AnUnreadableFrameIsNamed) {
  const testing::NodalClipSpec spec = NodalFixture::makeSpec();
  testing::MemoryMovie movie(NodalFixture::frames(spec), spec.pixelAspect);
  // Seeks count from 1, so failing seek 3 makes clip frame 2 unreadable, and the message names it
  // by the clip's number.
  movie.mFailingSeeks = {3};
  const Region whole(Rectangle<int>(0, 0, kWidth, kHeight));
  InputClip clip(movie, NodalFixture::trueMove(spec), sequence::Sequence(0, 2), {whole, whole, whole});
  // 7 % 3 is 1, so the two entries show source frames 2 and 1.
  const std::shared_ptr<Action> action = clip.createAction({2, 7 % 3});
  const Frame& camera = clip.getCameraMove().mFrames[2];
  RecordingBlend blend;
  Pixel<float, 4> best;
  testing::expectThrowsMessage(
      [&] {
        // A ray along the axis of the source camera meets the centre of its frame, so it passes
        // the geometric tests and reaches the fetch.
        action->blend(1, camera, camera.getRotation().rotate(Point3<double>(0, 0, 1)), {}, best,
                      blend.function());
      },
      "renderer: cannot read input frame 2");
  EXPECT_TRUE(blend.calls.empty());
  // Entries and source frames the action or its clip lacks are named.
  testing::expectThrowsMessage(
      [&] { action->blend(3, camera, Point3<double>(0, 0, 1), {}, best, blend.function()); },
      "action has no region for output frame index 2");
  // Construction succeeds, since it compares only the lengths of the lists. Source frame 5 is
  // found to be outside the three-frame clip when blend looks it up.
  const Action stray(&clip, {whole}, {5});
  testing::expectThrowsMessage(
      [&] { stray.blend(1, camera, Point3<double>(0, 0, 1), {}, best, blend.function()); },
      "action source frame 5 is not in its input clip");
}

}  // namespace
}  // namespace marquelle::core::render
