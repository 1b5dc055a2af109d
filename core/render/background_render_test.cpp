#include "core/render/background_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/render/blend_strategies.h"
#include "core/render/input_clip.h"
#include "core/render/ray_group_factory.h"
#include "core/render/ray_groups.h"
#include "testing/exception_expectations.h"
#include "testing/moving_disc.h"
#include "testing/render_clips.h"
#include "testing/render_recorder.h"

namespace marquelle::core::render {
namespace {

using geometry::Point3;
using geometry::Quaternion;
using testing::completeReports;
using testing::finalReports;
using testing::HoldingClip;
using testing::inputCameras;
using testing::Recorder;
using testing::Report;
using testing::sameImages;
using testing::steadyClip;

utils::ParameterisedMethod backgroundMethod(int id) { return findBackgroundBlendStrategy(id, 0); }

std::string methodName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"",         "Nearest", "Median", "Mean", "SourceFrame",
                                       "TimeMean", "Majority"};
  return kNames[info.param];
}

BackgroundToolset toolsetOf(int methodId, int threads, int thousandRaysPerPass = 2048) {
  BackgroundToolset toolset;
  toolset.mStrategy = backgroundMethod(methodId);
  toolset.mPerformanceConfig.mNumberOfThreads = threads;
  toolset.mPerformanceConfig.mMaxThousandRaysPerPass = thousandRaysPerPass;
  toolset.mBackground = geometry::Point4<float>(0.2f, 0.7f, 0.1f, 1.0f);
  return toolset;
}

// A clip that counts the frames fetched from it.
class CountingClip : public InputClip {
 public:
  using InputClip::InputClip;
  FrameView getFrame(int index, std::shared_ptr<FrameImage>& keepAlive) override {
    ++mFetches;
    return InputClip::getFrame(index, keepAlive);
  }
  std::atomic<int> mFetches{0};
};

std::shared_ptr<CountingClip> countingClip(const testing::NodalClipSpec& spec) {
  const int n = static_cast<int>(spec.poses.size());
  const testing::MemoryMovie movie(testing::renderPlanarFrames(spec));
  return std::make_shared<CountingClip>(movie, testing::trueRenderCameraMove(spec),
                                        sequence::Sequence(0, n - 1));
}

TEST(BackgroundRender, AStepHoldsNoMoreFramesThanTheCacheLimitKeeps) {
  // Mean of 30 over 30 frames that every ray meets: each pass wants all of them. A frame of
  // 200 × 145 pixels takes 348000 bytes of the limit, so 1 MiB holds 3, and 200 MiB more than a
  // step. How many of those the loading thread gets ahead of the sampling depends on their pace
  // (frame_window_test shows that it fills the step); never more.
  const testing::NodalClipSpec spec = steadyClip(200, 145, 30, 0.5);
  const RenderCamera camera(Camera(16, 12, 1.0),
                            {OutputFrame(1, testing::trueRotation(spec, 15), 2.0, true)});
  struct Case {
    int mMegaBytes;
    int mMostHeld;
  } cases[] = {{0, 1}, {1, 3}, {200, static_cast<int>(BackgroundRender::kFramesPerStep)}};
  std::unique_ptr<image::Image<float, 3>> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mMegaBytes);
    const testing::MemoryMovie movie(testing::renderPlanarFrames(spec));
    auto clip = std::make_shared<HoldingClip>(movie, testing::trueRenderCameraMove(spec),
                                              sequence::Sequence(0, 29));
    BackgroundToolset toolset = toolsetOf(3, 2);
    toolset.mStrategy.mParameters.at(0).mValue = 30;
    toolset.mPerformanceConfig.mFrameCacheLimitMegaBytes = c.mMegaBytes;
    Recorder recorder;
    BackgroundRender render(clip, camera, toolset, makeRayGroupFactory(toolset.mStrategy),
                            recorder.callback());
    render.render();
    EXPECT_LE(clip->mostHeld(), c.mMostHeld);
    EXPECT_GE(clip->mostHeld(), 1);
    EXPECT_EQ(0, clip->held());
    ASSERT_EQ(1u, recorder.mImages.size());
    // Smaller steps change what is held, not the picture.
    if (!first) {
      first = std::make_unique<image::Image<float, 3>>(recorder.mImages[0].view());
    } else {
      EXPECT_TRUE(sameImages(first->view(), recorder.mImages[0].view()));
    }
  }
}

// A clip without frames renders the background, whether the cache is primed first or not.
TEST(BackgroundRender, AClipWithoutFramesGivesTheBackgroundPrimedOrNot) {
  std::vector<image::Image<float, 3>> frames;
  frames.emplace_back(8, 6);
  const testing::MemoryMovie movie(std::move(frames));
  for (const bool prime : {false, true}) {
    SCOPED_TRACE(prime);
    auto clip = std::make_shared<InputClip>(movie, CameraMove<Frame>(std::vector<Frame>()),
                                            sequence::Sequence());
    BackgroundToolset toolset = toolsetOf(3, 2);
    toolset.mPerformanceConfig.mPrimeFrameCache = prime;
    Recorder recorder;
    BackgroundRender render(
        clip, RenderCamera(Camera(8, 6, 1.0), {OutputFrame(1, Quaternion(), 2.0, true)}), toolset,
        makeRayGroupFactory(toolset.mStrategy), recorder.callback());
    ASSERT_NO_THROW(render.render());
    ASSERT_EQ(1u, recorder.mImages.size());
    const auto& view = recorder.mImages[0].view();
    for (int c = 0; c < 3; ++c) {
      const float background = c == 0 ? 0.2f : (c == 1 ? 0.7f : 0.1f);
      for (int i = 0; i < 8 * 6; ++i) ASSERT_EQ(background, view.plane(c)[i]) << c << " " << i;
    }
    EXPECT_EQ(0, clip->getFrameCache().getFrameCount());
  }
}

TEST(BackgroundRender, SourceFrameWithTheInputCamerasGivesTheInputFrames) {
  const testing::NodalClipSpec spec = steadyClip(64, 48, 5, 2.0, 0.5, 0.3);
  const auto frames = testing::renderPlanarFrames(spec);
  auto clip = testing::makeInputClip(testing::renderPlanarFrames(spec),
                                     testing::trueRenderCameraMove(spec));
  Recorder recorder;
  BackgroundRender render(clip, RenderCamera(Camera(64, 48, 1.0), inputCameras(spec)),
                          toolsetOf(4, 3), makeRayGroupFactory(backgroundMethod(4)),
                          recorder.callback());
  render.render();
  ASSERT_EQ(frames.size(), recorder.mImages.size());
  for (std::size_t k = 0; k < frames.size(); ++k) {
    double worst = 0.0;
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 64 * 48; ++i) {
        worst = std::max<double>(worst, std::fabs(recorder.mImages[k].view().plane(c)[i] -
                                                  frames[k].view().plane(c)[i]));
      }
    }
    EXPECT_LE(worst, 1e-6) << "output frame " << k + 1;
  }
}

TEST(BackgroundRender, SourceFrameReadsEachFrameOnceAheadOfItsPasses) {
  // 12 output frames, each from its own input frame, read ahead of their passes on a thread of
  // their own: whatever the threads and the cache's room, the same pictures as one thread
  // without room for a second frame, and each input frame loaded once where the cache holds the
  // frames read ahead (a frame loaded again, or loaded by a pass beside the reading, shows here).
  const testing::NodalClipSpec spec = steadyClip(64, 48, 12, 2.0, 0.5, 0.3);
  const RenderCamera camera(Camera(64, 48, 1.0), inputCameras(spec));
  std::vector<image::Image<float, 3>> reference;
  for (const int threads : {1, 3, 8}) {
    for (const int megaBytes : {0, 200}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << megaBytes << " MiB");
      auto clip = testing::makeInputClip(testing::renderPlanarFrames(spec),
                                         testing::trueRenderCameraMove(spec));
      FrameCache& cache = clip->getFrameCache();
      auto loads = std::make_shared<std::map<int, int>>();
      auto loadsMutex = std::make_shared<std::mutex>();
      cache.setLoader([loader = cache.getLoader(), loads, loadsMutex](int index) {
        {
          std::lock_guard<std::mutex> lock(*loadsMutex);
          ++(*loads)[index];
        }
        return loader(index);
      });
      BackgroundToolset toolset = toolsetOf(4, threads);
      toolset.mPerformanceConfig.mFrameCacheLimitMegaBytes = megaBytes;
      Recorder recorder;
      {
        BackgroundRender render(clip, camera, toolset, makeRayGroupFactory(backgroundMethod(4)),
                                recorder.callback());
        render.render();
      }
      ASSERT_EQ(spec.poses.size(), recorder.mImages.size());
      if (reference.empty()) {
        for (const auto& image : recorder.mImages) reference.emplace_back(image.view());
      }
      for (std::size_t k = 0; k < reference.size(); ++k)
        EXPECT_TRUE(sameImages(reference[k].view(), recorder.mImages[k].view()))
            << "output frame " << k + 1;
      if (megaBytes == 0) continue;
      std::lock_guard<std::mutex> lock(*loadsMutex);
      EXPECT_EQ(spec.poses.size(), loads->size());
      for (const auto& [index, count] : *loads) EXPECT_EQ(1, count) << "input frame " << index;
    }
  }
}

// The Source Frame method's factory, but of a class of its own: its groups are made and walked as
// every other method's are, which the render's straight sampling of the source frame must match.
class SourceFrameGroups : public RayGroupFactory<SourceFrameRayGroup> {};

TEST(BackgroundRender, SourceFrameSampledStraightGivesThePixelsOfItsGroups) {
  // Frame 2 with a rolling-shutter model; output frames beside the clip's at another focal
  // length, so that their edges show the background colour; every sample count and sampler.
  const testing::NodalClipSpec spec = steadyClip(64, 48, 4, 3.0, 0.8, 0.4);
  CameraMove<Frame> move = testing::trueRenderCameraMove(spec);
  analyser::RollingShutterRotation shutter(4.0 / 3.0, 4);
  shutter.distributeRotation(Quaternion(Point3<double>(0.2, 1.0, 0.0), 0.03));
  move.mFrames[1] = Frame(move.mFrames[1].getRotation(), move.mFrames[1].getFocalLength(), shutter);
  auto clip = testing::makeInputClip(testing::renderPlanarFrames(spec), move);
  std::vector<OutputFrame> outputs;
  for (int k = 0; k < 4; ++k) {
    const Quaternion aside = Quaternion(Point3<double>(0.3, 1.0, 0.1), 0.02);
    outputs.emplace_back(k + 1, aside * testing::trueRotation(spec, k),
                         spec.poses[k].focalLength * 1.3, true);
  }
  const RenderCamera camera(Camera(80, 60, 1.1), outputs);
  const auto straight = makeRayGroupFactory(backgroundMethod(4));
  const auto groups = std::make_shared<SourceFrameGroups>();
  ASSERT_TRUE(straight->samplesSourceFrameOnly());
  ASSERT_FALSE(groups->samplesSourceFrameOnly());
  for (const int samples : {1, 2, 3, 4}) {
    for (const int method : {1, 2, 3, 4}) {
      std::vector<image::Image<float, 3>> images[2];
      for (int k = 0; k < 2; ++k) {
        BackgroundToolset toolset = toolsetOf(4, 3);
        toolset.mSamplingConfig.mSamplesPerPixel = samples;
        toolset.mSamplingConfig.mMethod = method;
        Recorder recorder;
        BackgroundRender render(clip, camera, toolset, k == 0 ? straight : groups,
                                recorder.callback());
        render.render();
        images[k] = std::move(recorder.mImages);
      }
      ASSERT_EQ(4u, images[0].size());
      ASSERT_EQ(4u, images[1].size());
      for (std::size_t f = 0; f < 4; ++f) {
        EXPECT_TRUE(sameImages(images[1][f].view(), images[0][f].view()))
            << samples << " samples, sampler " << method << ", output frame " << f + 1;
      }
    }
  }
}

class EveryMethod : public ::testing::TestWithParam<int> {};

// The render's steps written plainly, for one output frame at one sample per pixel: each pixel's
// group made alone by create, offered every input frame in order, then given the samples of the
// frames it wants in ascending order, each fetched from the clip as it is needed.
image::Image<float, 3> referenceRender(const std::shared_ptr<InputClip>& clip, const Camera& camera,
                                       const OutputFrame& output, const BackgroundToolset& toolset,
                                       const RayGroupFactoryInterface& factory) {
  const RendererBase base(clip, camera);
  const Colour background{{toolset.mBackground.mX, toolset.mBackground.mY, toolset.mBackground.mZ}};
  const std::vector<Frame>& cameras = clip->getCameraMove().mFrames;
  const image::FrameToImage mapping(clip->getFrameWidth(), clip->getFrameHeight(),
                                    clip->getPixelAspectRatio());
  image::Image<float, 3> image(camera.getWidth(), camera.getHeight());
  for (int y = 0; y < camera.getHeight(); ++y) {
    for (int x = 0; x < camera.getWidth(); ++x) {
      Renderer::Ray ray;
      ray.mRayGroup = factory.create(base.pixelRay(output, x, y), output.mFrameNumber, background);
      RayGroup& group = *ray.mRayGroup;
      for (int i = 0; factory.needsIntersection() && i < static_cast<int>(cameras.size()); ++i) {
        geometry::Point2<double> p;
        if (!projectRay(group.mDirection, cameras[i].getFocalLength() / output.getFocalLength(),
                        cameras[i], p)) {
          continue;
        }
        if (std::fabs(p.mX) > 1.0 || std::fabs(p.mY) > 1.0 / mapping.getFrameAspectRatio()) continue;
        const geometry::Point2<double> at = mapping.map(p);
        if (at.mX > 0.5 && at.mX < clip->getFrameWidth() - 0.5 && at.mY > 0.5 &&
            at.mY < clip->getFrameHeight() - 0.5) {
          group.addRay(i, cameras[i], p);
        }
      }
      std::set<int> wanted;
      group.collectFrames(wanted);
      for (const int f : wanted) {
        std::shared_ptr<InputClip::FrameImage> keepAlive;
        InputClip::FrameView view = clip->getFrame(f, keepAlive);
        const bool cached = !view.isEmpty() && !keepAlive;
        if (view.isEmpty()) view = keepAlive->view();
        base.sampleFrame(ray, clip->getActionRegion(f),
                         cameras[f].getFocalLength() / output.getFocalLength(), cameras[f],
                         image::FrameToImage(view.width(), view.height(), clip->getPixelAspectRatio()),
                         view, toolset.mSamplingConfig);
        if (cached) clip->releaseFrame(f);
      }
      const Colour colour = group.getColour();
      for (int c = 0; c < 3; ++c) image.view().plane(c)[y * camera.getWidth() + x] = colour[c];
    }
  }
  return image;
}

TEST_P(EveryMethod, GivesThePixelsOfAPlainOneThreadReferenceRender) {
  // 25 frames, so that the threads wait for the progress reports after frames 0 and 20; and 25
  // frames around the whole horizon, most of which no band of the output can meet and the
  // render passes over.
  for (const double yaw : {0.6, 14.0}) {
  SCOPED_TRACE(yaw);
  const testing::NodalClipSpec spec = steadyClip(64, 48, 25, yaw, 0.2, 0.1);
  auto clip = countingClip(spec);
  const int id = GetParam();
  const Camera camera(96, 72, 1.0);
  const OutputFrame output(13, testing::trueRotation(spec, 12), 1.1, true);
  const auto factory = makeRayGroupFactory(backgroundMethod(id));
  const image::Image<float, 3> reference =
      referenceRender(clip, camera, output, toolsetOf(id, 1), *factory);
  // Whole frames and bands of 10 lines (1 × 1024 rays), a step of every frame the limit of
  // 200 MiB keeps at most and a step of one under the limit 0.
  for (const int threads : {1, 3, 8}) {
    for (const int thousands : {1, 2048}) {
      for (const int megaBytes : {0, 200}) {
        BackgroundToolset toolset = toolsetOf(id, threads, thousands);
        toolset.mPerformanceConfig.mFrameCacheLimitMegaBytes = megaBytes;
        Recorder recorder;
        BackgroundRender render(clip, RenderCamera(camera, {output}), toolset, factory,
                                recorder.callback());
        render.render();
        ASSERT_EQ(1u, recorder.mImages.size());
        EXPECT_TRUE(sameImages(reference.view(), recorder.mImages[0].view()))
            << threads << " threads, " << thousands << " thousand rays per pass, " << megaBytes
            << " MiB";
      }
    }
  }
  }
}

TEST_P(EveryMethod, ThreadsAndBandsDoNotChangeTheImage) {
  // 320 × 240 output: 1024 rays per pass are bands of 3 lines, 70 × 1024 bands of 224 lines and
  // a short last one of 16.
  const testing::NodalClipSpec spec = steadyClip(64, 48, 5, 4.0, 1.0, 0.5);
  auto clip = countingClip(spec);
  const Quaternion camera = testing::trueRotation(spec, 2);
  const int id = GetParam();
  const RenderCamera renderCamera(Camera(320, 240, 1.0), {OutputFrame(3, camera, 1.2, true)});
  std::unique_ptr<image::Image<float, 3>> first;
  for (const int threads : {1, 2, 3, 8}) {
    for (const int thousands : {1, 70, 2048}) {
      Recorder recorder;
      BackgroundRender render(clip, renderCamera, toolsetOf(id, threads, thousands),
                              makeRayGroupFactory(backgroundMethod(id)), recorder.callback());
      render.render();
      ASSERT_EQ(1u, recorder.mImages.size());
      if (!first) {
        first = std::make_unique<image::Image<float, 3>>(recorder.mImages[0].view());
        continue;
      }
      EXPECT_TRUE(sameImages(first->view(), recorder.mImages[0].view()))
          << threads << " threads, " << thousands << " thousand rays per pass";
    }
  }
  // Fewer rays than threads: the tasks get nothing, the calling thread everything.
  const RenderCamera tiny(Camera(2, 1, 1.0), {OutputFrame(3, camera, 1.2, true)});
  std::unique_ptr<image::Image<float, 3>> one;
  for (const int threads : {1, 8}) {
    Recorder recorder;
    BackgroundRender render(clip, tiny, toolsetOf(id, threads),
                            makeRayGroupFactory(backgroundMethod(id)), recorder.callback());
    render.render();
    ASSERT_EQ(1u, recorder.mImages.size());
    if (!one) {
      one = std::make_unique<image::Image<float, 3>>(recorder.mImages[0].view());
    } else {
      EXPECT_TRUE(sameImages(one->view(), recorder.mImages[0].view()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackgroundMethods, EveryMethod, ::testing::Values(1, 2, 3, 4, 5, 6),
                         methodName);

// Factories of the same groups, of classes of their own: the render offers their groups every
// frame the rays meet, as it does for groups it knows nothing of.
struct EveryFrameNearest : RayGroupFactory<NearestRayGroup> {};
template <typename Group>
struct EveryFrameOf : NearestNRaysGroupFactory<Group> {
  using NearestNRaysGroupFactory<Group>::NearestNRaysGroupFactory;
};

TEST(BackgroundRender, GroupsOfTheNearestFramesGetThePixelsOfEveryFrameOffered) {
  // 60 frames panning slowly, tilting and rolling, so that most of a ray's frames lie far from
  // its nearest ones and are left out; some zoomed in, two pairs with the same camera (ties of
  // distance, which go to the lower index) and action regions in every seventh frame.
  testing::NodalClipSpec spec = steadyClip(64, 48, 60, 0.3, 0.05, 0.02);
  for (std::size_t i = 0; i < spec.poses.size(); ++i) {
    spec.poses[i].focalLength *= 1.0 + 0.02 * static_cast<double>(i % 4);
  }
  spec.poses[31] = spec.poses[30];
  spec.poses[45] = spec.poses[44];
  std::vector<geometry::region::Region> regions(spec.poses.size());
  for (std::size_t i = 0; i < regions.size(); i += 7) {
    regions[i] = testing::discRegion(geometry::Point2<double>(20.0 + i % 20, 24.0));
  }
  const testing::MemoryMovie movie(testing::renderPlanarFrames(spec));
  auto clip = std::make_shared<InputClip>(movie, testing::trueRenderCameraMove(spec),
                                          sequence::Sequence(0, 59), regions);
  // Through the middle of the pan, at the frames' own field and wider; and looking well above
  // the frames' axes, where a ray meets many frames at nearly the same distance.
  Quaternion up = testing::trueRotation(spec, 40) *
                  Quaternion(geometry::Point3<double>(1.0, 0.0, 0.0), 0.25);
  const RenderCamera camera(Camera(80, 60, 1.0),
                            {OutputFrame(1, testing::trueRotation(spec, 29), 1.6, true),
                             OutputFrame(2, testing::trueRotation(spec, 20), 1.1, true),
                             OutputFrame(3, up, 1.4, true)});
  struct Case {
    int mId;
    int mNearest;
    std::shared_ptr<RayGroupFactoryInterface> mEveryFrame;
  } cases[] = {
      {1, 1, std::make_shared<EveryFrameNearest>()},
      {2, 5, std::make_shared<EveryFrameOf<MedianRayGroup>>(5)},
      {2, 1, std::make_shared<EveryFrameOf<MedianRayGroup>>(1)},
      {2, 40, std::make_shared<EveryFrameOf<MedianRayGroup>>(40)},
      {3, 5, std::make_shared<EveryFrameOf<MeanRayGroup>>(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.mId << ", " << c.mNearest << " nearest");
    BackgroundToolset toolset = toolsetOf(c.mId, 3);
    if (c.mId != 1) toolset.mStrategy.mParameters.at(0).mValue = c.mNearest;
    const auto factory = makeRayGroupFactory(toolset.mStrategy);
    ASSERT_EQ(c.mNearest, factory->nearestFramesOnly());
    ASSERT_EQ(0, c.mEveryFrame->nearestFramesOnly());
    Recorder nearest;
    BackgroundRender(clip, camera, toolset, factory, nearest.callback()).render();
    Recorder every;
    BackgroundRender(clip, camera, toolset, c.mEveryFrame, every.callback()).render();
    ASSERT_EQ(3u, nearest.mImages.size());
    ASSERT_EQ(3u, every.mImages.size());
    for (std::size_t f = 0; f < 3; ++f) {
      EXPECT_TRUE(sameImages(every.mImages[f].view(), nearest.mImages[f].view()))
          << "output frame " << f + 1;
    }
  }
}

TEST(BackgroundRender, AFrameWithTheCameraBeforeKeepsItsPixelsWhenOnlyGeometryCounts) {
  const testing::NodalClipSpec spec = steadyClip(48, 36, 4, 3.0);
  const Quaternion q = testing::trueRotation(spec, 1);
  const double f = spec.poses[1].focalLength;
  // The same rotation to within 1e-11 in every component.
  const Quaternion nearly(q.getS(), q.getV().mX + 1e-11, q.getV().mY, q.getV().mZ);
  const double nextFocal = std::nextafter(f, 10.0);
  struct Case {
    int mId;
    Quaternion mSecond;
    double mSecondFocal;
    bool mSkips;
  };
  const std::vector<Case> cases = {
      {1, q, f, true},  {3, q, f, true},  {2, q, f, true},      {6, q, f, true},
      {4, q, f, false}, {5, q, f, false}, {1, nearly, f, true}, {1, q, nextFocal, false},
  };
  for (const Case& c : cases) {
    auto clip = countingClip(spec);
    Recorder recorder;
    BackgroundRender render(
        clip,
        RenderCamera(Camera(16, 12, 1.0),
                     {OutputFrame(1, q, f, true), OutputFrame(2, c.mSecond, c.mSecondFocal, true)}),
        toolsetOf(c.mId, 2), makeRayGroupFactory(backgroundMethod(c.mId)), recorder.callback());
    render.render();
    std::vector<Report> second;
    for (const Report& r : recorder.mReports) {
      if (r.mFrame == 2) second.push_back(r);
    }
    ASSERT_EQ(2u, recorder.mImages.size()) << c.mId;
    if (c.mSkips) {
      EXPECT_EQ((std::vector<Report>{Report{2, true, false}}), second) << c.mId;
      EXPECT_TRUE(sameImages(recorder.mImages[0].view(), recorder.mImages[1].view())) << c.mId;
    }
    // Frames fetched for the second frame: none when it keeps the first one's pixels.
    auto once = countingClip(spec);
    BackgroundRender first(once, RenderCamera(Camera(16, 12, 1.0), {OutputFrame(1, q, f, true)}),
                           toolsetOf(c.mId, 2), makeRayGroupFactory(backgroundMethod(c.mId)),
                           nullptr);
    first.render();
    ASSERT_GT(once->mFetches.load(), 0);
    if (c.mSkips) {
      EXPECT_EQ(once->mFetches.load(), clip->mFetches.load()) << c.mId;
    } else {
      EXPECT_GT(clip->mFetches.load(), once->mFetches.load()) << c.mId;
    }
  }
}

TEST(BackgroundRender, AnUnrenderedLastFrameGetsOneFinalReport) {
  const testing::NodalClipSpec spec = steadyClip(48, 36, 3, 3.0);
  auto clip = countingClip(spec);
  const Quaternion q = testing::trueRotation(spec, 1);
  Recorder recorder;
  BackgroundRender render(clip,
                          RenderCamera(Camera(16, 12, 1.0),
                                       {OutputFrame(1, q, 2.0, false), OutputFrame(2, q, 2.0, true),
                                        OutputFrame(3, q, 1.0, false)}),
                          toolsetOf(1, 1), makeRayGroupFactory(backgroundMethod(1)),
                          recorder.callback());
  render.render();
  EXPECT_EQ((std::vector<Report>{{2, true, false}, {3, true, true}}), completeReports(recorder));
  EXPECT_EQ(1, finalReports(recorder));
  // A rendered last frame gets no final report.
  Recorder last;
  BackgroundRender rendered(clip, RenderCamera(Camera(16, 12, 1.0), {OutputFrame(1, q, 2.0, true)}),
                            toolsetOf(1, 1), makeRayGroupFactory(backgroundMethod(1)),
                            last.callback());
  rendered.render();
  EXPECT_EQ((std::vector<Report>{{1, true, false}}), completeReports(last));
  EXPECT_EQ(0, finalReports(last));
}

TEST(BackgroundRender, AStopEndsTheFrameNotComplete) {
  // 25 frames: reports after sampling frames 0 and 20, then the end of the frame.
  const testing::NodalClipSpec spec = steadyClip(48, 36, 25, 0.1);
  const Quaternion q = testing::trueRotation(spec, 12);
  const RenderCamera camera(Camera(16, 12, 1.0),
                            {OutputFrame(1, q, 1.0, true), OutputFrame(2, q, 2.0, true)});
  struct Case {
    int mStopAt;
    std::vector<Report> mReports;
  };
  const std::vector<Case> cases = {
      {-1,
       {{1, false, false},
        {1, false, false},
        {1, true, false},
        {2, false, false},
        {2, false, false},
        {2, true, false}}},
      // At frame 0 of the pass: the band ends, then the frame is reported not complete.
      {0, {{1, false, false}, {1, false, false}}},
      {1, {{1, false, false}, {1, false, false}, {1, false, false}}},
      // Refusing the complete report: it is followed by one not complete.
      {2, {{1, false, false}, {1, false, false}, {1, true, false}, {1, false, false}}},
  };
  for (const Case& c : cases) {
    auto clip = countingClip(spec);
    Recorder recorder;
    recorder.mStopAt = c.mStopAt;
    BackgroundRender render(clip, camera, toolsetOf(6, 3), makeRayGroupFactory(backgroundMethod(6)),
                            recorder.callback());
    render.render();
    EXPECT_EQ(c.mReports, recorder.mReports) << c.mStopAt;
  }
}

// A Nearest group that throws from addRay.
class ThrowingGroup : public NearestRayGroup {
 public:
  ThrowingGroup(std::function<void()> thrower, const Point3<double>& direction, int frameNumber,
                const Colour& colour)
      : NearestRayGroup(direction, frameNumber, colour), mThrower(std::move(thrower)) {}
  void addRay(int frameIndex, const Frame& frame,
              const geometry::Point2<double>& framePoint) override {
    mThrower();
    NearestRayGroup::addRay(frameIndex, frame, framePoint);
  }

 private:
  std::function<void()> mThrower;
};

// Makes Nearest groups, of which those with the given creation indices throw.
class ThrowingFactory : public RayGroupFactory<NearestRayGroup> {
 public:
  explicit ThrowingFactory(std::map<int, std::function<void()>> throwers)
      : mThrowers(std::move(throwers)) {}
  std::unique_ptr<RayGroup> create(const Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    const auto found = mThrowers.find(mCreated++);
    if (found == mThrowers.end()) {
      return RayGroupFactory<NearestRayGroup>::create(direction, frameNumber, colour);
    }
    return std::make_unique<ThrowingGroup>(found->second, direction, frameNumber, colour);
  }

 private:
  std::map<int, std::function<void()>> mThrowers;
  mutable int mCreated = 0;
};

// Wants frame 7 of whatever it is offered.
class FarGroup : public NearestRayGroup {
 public:
  using NearestRayGroup::NearestRayGroup;
  void collectFrames(std::set<int>& frames) const override { frames.insert(7); }
};

// The errors of a render's message, "thread i: text" and then "j: text" on a line each, by thread
// index; fails the test for another form, or threads out of order, repeated or beyond `threads`.
std::vector<std::string> threadErrors(const std::string& message, int threads) {
  std::vector<std::string> texts;
  const std::string lead = "thread ";
  if (message.compare(0, lead.size(), lead) != 0) {
    ADD_FAILURE() << "not a message of the threads: \"" << message << "\"";
    return texts;
  }
  int last = -1;
  std::size_t at = lead.size();
  while (at <= message.size()) {
    const std::size_t end = std::min(message.find('\n', at), message.size());
    const std::string line = message.substr(at, end - at);
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0 ||
        line.find_first_not_of("0123456789") != colon) {
      ADD_FAILURE() << "not a thread's error: \"" << line << "\" in \"" << message << "\"";
      return texts;
    }
    const int thread = std::stoi(line.substr(0, colon));
    EXPECT_GT(thread, last) << message;
    EXPECT_LT(thread, threads) << message;
    last = thread;
    texts.push_back(line.substr(colon + 2));
    at = end + 1;
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(BackgroundRender, ErrorsOfTheThreadsAreReportedTogether) {
  const testing::NodalClipSpec spec = steadyClip(48, 36, 5, 1.0);
  const Quaternion q = testing::trueRotation(spec, 2);
  // 16 × 12 rays at 4 threads: 16 chunks of 12 rays, taken by whichever thread comes first.
  const RenderCamera camera(Camera(16, 12, 1.0), {OutputFrame(1, q, 2.0, true)});
  auto boom = [] { throw std::runtime_error("boom"); };
  auto a = [] { throw exception::Exception("a"); };
  auto b = [] { throw std::logic_error("b"); };
  auto odd = [] { throw 42; };
  auto silent = [] { throw exception::Exception(""); };
  struct Case {
    std::map<int, std::function<void()>> mThrowers;
    std::vector<std::string> mTexts;  // sorted
  };
  const std::vector<Case> cases = {
      {{{50, boom}}, {"boom"}},
      // Two chunks: the thread that met the first error takes no more, so another meets the
      // second.
      {{{10, a}, {150, b}}, {"a", "b"}},
      {{{60, odd}}, {"unknown error"}},
      {{{100, silent}, {101, silent}}, {"unknown error"}},
      // A thread stops at its first error: the rest of its chunk is not intersected.
      {{{5, a}, {6, boom}}, {"a"}},
  };
  for (const Case& c : cases) {
    // The chunks go to the threads in another order in every run.
    for (int run = 0; run < 5; ++run) {
      auto clip = countingClip(spec);
      BackgroundRender render(clip, camera, toolsetOf(1, 4),
                              std::make_shared<ThrowingFactory>(c.mThrowers), nullptr);
      try {
        render.render();
        ADD_FAILURE() << "no exception";
      } catch (const exception::Exception& e) {
        EXPECT_EQ(c.mTexts, threadErrors(e.getMessage(), 4));
      }
    }
  }
  // One thread: the calling thread's index.
  auto clip = countingClip(spec);
  BackgroundRender single(
      clip, camera, toolsetOf(1, 1),
      std::make_shared<ThrowingFactory>(std::map<int, std::function<void()>>{{3, odd}}), nullptr);
  testing::expectThrowsMessage([&] { single.render(); }, "thread 0: unknown error");
}

class FarFactory : public RayGroupFactory<NearestRayGroup> {
 public:
  std::unique_ptr<RayGroup> create(const Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    return std::make_unique<FarGroup>(direction, frameNumber, colour);
  }
};

TEST(BackgroundRender, RefusesFramesOutsideTheClipAndBadSettings) {
  const testing::NodalClipSpec spec = steadyClip(48, 36, 5, 1.0);
  const Quaternion q = testing::trueRotation(spec, 2);
  const RenderCamera camera(Camera(16, 12, 1.0), {OutputFrame(1, q, 2.0, true)});
  auto clip = countingClip(spec);
  BackgroundRender far(clip, camera, toolsetOf(1, 2), std::make_shared<FarFactory>(), nullptr);
  testing::expectThrowsMessage([&] { far.render(); },
                               "renderer: invalid intersecting frame index: 7");

  auto factory = makeRayGroupFactory(backgroundMethod(1));
  for (const int samples : {0, 5, -1}) {
    BackgroundToolset toolset = toolsetOf(1, 2);
    toolset.mSamplingConfig.mSamplesPerPixel = samples;
    testing::expectThrowsMessage(
        [&] { BackgroundRender render(clip, camera, toolset, factory, nullptr); },
        "invalid number of renderer samples per pixel in config");
  }
  for (const int threads : {0, -1, -100}) {
    testing::expectThrowsMessage(
        [&] { BackgroundRender render(clip, camera, toolsetOf(1, threads), factory, nullptr); },
        "invalid number of renderer threads in config");
  }
  testing::expectThrowsMessage(
      [&] { BackgroundRender render(clip, camera, toolsetOf(1, 1026), factory, nullptr); },
      "insane number of threads given to threads::Task");
  testing::expectThrowsMessage(
      [&] {
        BackgroundRender render(clip, RenderCamera(Camera(0, 12, 1.0), {}), toolsetOf(1, 1),
                                factory, nullptr);
      },
      "invalid image coordinates");

  // The cache limit in 64 bits; a negative one is 0.
  struct Limit {
    int mMegaBytes;
    std::uint64_t mBytes;
  };
  for (const Limit& limit : {Limit{2048, 2048ull << 20}, Limit{4095, 4095ull << 20}, Limit{-5, 0},
                             Limit{200, 200ull << 20}}) {
    BackgroundToolset toolset = toolsetOf(1, 1);
    toolset.mPerformanceConfig.mFrameCacheLimitMegaBytes = limit.mMegaBytes;
    BackgroundRender render(clip, camera, toolset, factory, nullptr);
    EXPECT_EQ(limit.mBytes, clip->getFrameCacheLimit()) << limit.mMegaBytes;
  }
}

TEST(BackgroundRender, PrimingDecodesEveryFrameFirstAndChangesNothing) {
  const testing::NodalClipSpec spec = steadyClip(48, 36, 6, 2.0);
  const RenderCamera camera(Camera(24, 18, 1.0),
                            {OutputFrame(1, testing::trueRotation(spec, 2), 1.5, true)});
  std::vector<image::Image<float, 3>> images;
  for (const bool prime : {false, true}) {
    auto clip = countingClip(spec);
    BackgroundToolset toolset = toolsetOf(3, 2);
    toolset.mPerformanceConfig.mPrimeFrameCache = prime;
    Recorder recorder;
    BackgroundRender render(clip, camera, toolset, makeRayGroupFactory(toolset.mStrategy),
                            recorder.callback());
    render.render();
    ASSERT_EQ(1u, recorder.mImages.size());
    images.push_back(std::move(recorder.mImages[0]));
    if (prime) {
      // Every frame of the clip is in the cache, kept there in use by the priming.
      EXPECT_EQ(6, clip->getFrameCache().getFrameCount());
      std::shared_ptr<InputClip::FrameImage> keepAlive;
      const int fetches = clip->mFetches.load();
      EXPECT_FALSE(clip->getFrame(5, keepAlive).isEmpty());
      EXPECT_EQ(nullptr, keepAlive);
      EXPECT_TRUE(clip->releaseFrame(5));
      EXPECT_EQ(fetches + 1, clip->mFetches.load());
    }
  }
  EXPECT_TRUE(sameImages(images[0].view(), images[1].view()));
}

TEST(BackgroundRender, AFrameTheClipCannotReadIsNamed) {
  const testing::NodalClipSpec spec = steadyClip(48, 36, 5, 1.0);
  testing::MemoryMovie movie(testing::renderPlanarFrames(spec));
  movie.mFailingSeeks = {3};  // movie frame 3 is clip frame index 2
  auto clip = std::make_shared<InputClip>(movie, testing::trueRenderCameraMove(spec),
                                          sequence::Sequence(0, 4));
  const RenderCamera camera(Camera(16, 12, 1.0),
                            {OutputFrame(1, testing::trueRotation(spec, 2), 2.0, true)});
  // Mean of 5 and Majority want every frame the rays hit, frame 2 among them.
  for (const int id : {3, 6}) {
    BackgroundRender render(clip, camera, toolsetOf(id, 2),
                            makeRayGroupFactory(backgroundMethod(id)), nullptr);
    testing::expectThrowsMessage([&] { render.render(); }, "renderer: cannot read input frame 2");
  }
}

TEST(BackgroundRender, SeveralSamplesPerPixelAverage) {
  // A clip of one flat colour: every sample count gives that colour where frames cover.
  std::vector<image::Image<float, 3>> frames;
  for (int k = 0; k < 3; ++k) {
    frames.emplace_back(32, 24);
    for (int c = 0; c < 3; ++c) {
      std::fill(frames.back().view().plane(c), frames.back().view().plane(c) + 32 * 24,
                0.25f * (c + 1));
    }
  }
  std::vector<Frame> cameras(3, Frame(Quaternion(), 2.0));
  auto clip = testing::makeInputClip(std::move(frames), CameraMove<Frame>(cameras));
  for (const int samples : {1, 2, 3, 4}) {
    BackgroundToolset toolset = toolsetOf(3, 2);
    toolset.mSamplingConfig.mSamplesPerPixel = samples;
    Recorder recorder;
    BackgroundRender render(
        clip, RenderCamera(Camera(16, 12, 1.0), {OutputFrame(1, Quaternion(), 4.0, true)}), toolset,
        makeRayGroupFactory(toolset.mStrategy), recorder.callback());
    render.render();
    ASSERT_EQ(1u, recorder.mImages.size());
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(0.25f * (c + 1), recorder.mImages[0].view().plane(c)[6 * 16 + 8], 1e-6)
          << samples;
    }
  }
}


}  // namespace
}  // namespace marquelle::core::render
