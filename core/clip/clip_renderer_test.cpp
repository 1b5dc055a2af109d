// The clip renderers' worker: how the panorama renderer's reports become the owner's progress,
// what is written, stops, failures and the strategy lookup. A scripted panorama renderer stands
// in for the real one through the test constructor.

#include "core/clip/background_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/movie/video_track.h"
#include "core/render/blend_strategies.h"
#include "core/threads/work_priority.h"
#include "testing/conditioned_clips.h"
#include "testing/exception_expectations.h"
#include "testing/temporary_directory.h"
#include "testing/wait.h"

namespace marquelle::core::clip {
namespace {

namespace fs = std::filesystem;

// What the scripted renderer does; shared with the test, which may outlive the renderer.
struct Script {
  enum class Failure { kNone, kNotAnException, kException };
  int mFailAtFrame = -1;
  Failure mFailure = Failure::kNone;
  // Called before the report that completes each frame, with its number.
  std::function<void(int)> mBeforeComplete;
  // Keep reporting progress within frame 1 until told to stop (bounded).
  bool mSpinInFirstFrame = false;
  std::atomic<bool> mSpinning{false};
  std::atomic<bool> mEnded{false};
};

// Renders every flagged output frame as a uniform image of its frame number / 10, one report
// within the frame and one completing it; an unflagged last frame is reported complete without
// an image, as the real renderers do.
class ScriptedRender : public render::Renderer {
 public:
  ScriptedRender(const render::RenderCamera& camera, const ProgressCallback& callback,
                 std::shared_ptr<Script> script)
      : render::Renderer(camera, callback), mFrames(camera.getFrames()), mScript(std::move(script)) {}
  ~ScriptedRender() override { mScript->mEnded = true; }

  void render() override {
    for (const render::OutputFrame& frame : mFrames) {
      if (!frame.mRender) {
        if (&frame == &mFrames.back() && !sendReport(frame.getFrameNumber(), true, 0, true)) return;
        continue;
      }
      if (!renderFrame(frame.getFrameNumber())) return;
    }
  }
  bool renderFrame(int frameNumber) override {
    if (frameNumber == mScript->mFailAtFrame) {
      if (mScript->mFailure == Script::Failure::kNotAnException) throw 42;
      throw std::runtime_error("scripted failure");
    }
    for (int y = 0; y < mImageView.height(); ++y) {
      for (int x = 0; x < mImageView.width(); ++x) {
        const float v = frameNumber / 10.0f;
        setPixel(x, y, render::Colour{{v, v, v}});
      }
    }
    if (frameNumber == 1 && mScript->mSpinInFirstFrame) {
      mScript->mSpinning = true;
      // Reports until one is refused (a stop) or the limit has passed.
      if (testing::waitUntil([&] { return !sendReport(frameNumber, false, 0, false); }, 60))
        return false;
    }
    if (!sendReport(frameNumber, false, mImageView.height() / 2, false)) return false;
    if (mScript->mBeforeComplete) mScript->mBeforeComplete(frameNumber);
    return sendReport(frameNumber, true, 0, false);
  }
  bool renderLines(int, int, int) override { return true; }

 private:
  std::vector<render::OutputFrame> mFrames;
  std::shared_ptr<Script> mScript;
};

render::RenderCamera cameraOf(int width, int height, const std::vector<bool>& flags) {
  render::Camera camera(width, height, 2.0);
  std::vector<render::OutputFrame> frames;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    frames.emplace_back(static_cast<int>(i) + 1, geometry::Quaternion(), 2.0, flags[i]);
  }
  return render::RenderCamera(camera, frames);
}

struct Received {
  int mFrame;
  bool mComplete;
  int mState;
  std::string mError;
};

// Collects the owner's reports (on the worker thread; read after wait).
struct Owner {
  std::mutex mMutex;
  std::vector<Received> mReports;
  Renderer::ProgressCallback callback() {
    return [this](const Renderer::Progress& p) {
      std::lock_guard<std::mutex> lock(mMutex);
      mReports.push_back(
          Received{p.mReport.mFrameIndex, p.mReport.mFrameIsComplete, p.mState, p.mErrorText});
    };
  }
  std::vector<int> states() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<int> states;
    for (const auto& r : mReports) states.push_back(r.mState);
    return states;
  }
};

struct RenderRig {
  testing::TemporaryDirectory mDir;
  std::shared_ptr<Script> mScript = std::make_shared<Script>();
  Owner mOwner;

  // threads: the tool set's render threads, and so the worker's writers. With one, each frame
  // is told at the report after its own, which the tests of stops and failures count on.
  std::unique_ptr<BackgroundRenderer> make(const render::RenderCamera& camera,
                                           movie::OutputMovie::Configuration configuration,
                                           int threads = 1) {
    render::BackgroundToolset toolset;
    toolset.mPerformanceConfig.mNumberOfThreads = threads;
    const BackgroundRenderer::Parameters parameters(camera, configuration, toolset);
    std::shared_ptr<Script> script = mScript;
    return std::make_unique<BackgroundRenderer>(
        output(), parameters, [script, camera](const render::Renderer::ProgressCallback& progress) {
          return std::make_unique<ScriptedRender>(camera, progress, script);
        });
  }
  std::string output() const { return mDir.file("out"); }
  bool written(int frame) const {
    return fs::exists(mDir.path() / "out" / ("frame-" + std::to_string(frame) + ".png"));
  }
};

using render_state::kComplete;
using render_state::kFailed;
using render_state::kRunning;
using render_state::kStopped;

TEST(ClipRenderer, completedFramesAreWrittenAndReported) {
  struct Case {
    const char* name;
    std::vector<bool> flags;
    std::vector<int> states;
    std::vector<bool> written;
  } cases[] = {
      {"three frames", {true, true, true}, {kRunning, kRunning, kComplete}, {true, true, true}},
      // The unflagged last frame is reported complete without an image and not written.
      {"unflagged last frame", {true, true, false}, {kRunning, kRunning, kComplete},
       {true, true, false}},
      {"unflagged middle frame", {true, false, true}, {kRunning, kComplete}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig setup;
    auto renderer = setup.make(cameraOf(8, 6, c.flags), testing::pngConfiguration(8, 6));
    renderer->start(setup.mOwner.callback());
    renderer->wait();
    EXPECT_EQ(c.states, setup.mOwner.states());
    for (const auto& r : setup.mOwner.mReports) EXPECT_TRUE(r.mComplete);  // nothing in-frame
    for (std::size_t f = 0; f < c.written.size(); ++f) {
      EXPECT_EQ(c.written[f], setup.written(static_cast<int>(f) + 1)) << f + 1;
    }
    EXPECT_TRUE(setup.mScript->mEnded);
    const testing::WrittenFrame first = testing::readWrittenFrame(setup.output(), 1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(movie::toByte(0.1f), first.at(3, 3, 1));
  }
}

// A render fills the processors: its worker thread, which renders and reports, runs below the
// thread that started it (the GUI thread in the application), which keeps its own.
TEST(ClipRenderer, theRenderRunsAtTheWorkPriority) {
  RenderRig setup;
  const int starting = threads::currentThreadNiceValue();
  std::atomic<int> rendering{-100};
  setup.mScript->mBeforeComplete = [&](int) { rendering = threads::currentThreadNiceValue(); };
  auto renderer = setup.make(cameraOf(8, 6, {true, true}), testing::pngConfiguration(8, 6));
  renderer->start(setup.mOwner.callback());
  renderer->wait();
  EXPECT_EQ(threads::workNiceValue(), rendering.load());
  if (starting < 19) EXPECT_GT(rendering.load(), starting);
  EXPECT_EQ(starting, threads::currentThreadNiceValue());
}

// Files are written on threads of the worker's, one per render thread, while the render goes on
// with the next frames: each frame is told complete only once its file is there, in frame order,
// and the report shows that frame's own pixels, not those of the frames the render has drawn
// since; a stop tells every frame written before it. Twelve frames, so that frames wait for a
// free writer.
TEST(ClipRenderer, eachCompleteReportComesAfterItsFileAndShowsItsOwnFrame) {
  struct Case {
    int threads;
    int stopAtFrame;  // the stop asked for before this frame's complete report; 0 for none
  } cases[] = {{1, 0}, {3, 0}, {8, 0}, {3, 7}, {8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", stop at " +
                 std::to_string(c.stopAtFrame));
    RenderRig setup;
    auto renderer = setup.make(cameraOf(8, 6, std::vector<bool>(12, true)),
                               testing::pngConfiguration(8, 6), c.threads);
    BackgroundRenderer* target = renderer.get();
    setup.mScript->mBeforeComplete = [&c, target](int frame) {
      if (frame == c.stopAtFrame) target->stop();
    };
    std::vector<int> told;
    std::vector<bool> fileThere;
    std::vector<float> shown;
    std::vector<int> states;
    renderer->start([&](const Renderer::Progress& progress) {
      states.push_back(progress.mState);
      // The stop's report carries the frame it came at, told before.
      if (!progress.mReport.mFrameIsComplete || progress.mState == kStopped) return;
      const int frame = progress.mReport.mFrameIndex;
      told.push_back(frame);
      fileThere.push_back(setup.written(frame));
      shown.push_back(progress.mReport.mImageView.plane(0)[3]);
    });
    renderer->wait();
    const int frames = c.stopAtFrame > 0 ? c.stopAtFrame : 12;
    std::vector<int> expectedTold;
    std::vector<float> expectedShown;
    for (int f = 1; f <= frames; ++f) {
      expectedTold.push_back(f);
      expectedShown.push_back(f / 10.0f);
    }
    EXPECT_EQ(expectedTold, told);
    EXPECT_EQ(std::vector<bool>(static_cast<std::size_t>(frames), true), fileThere);
    EXPECT_EQ(expectedShown, shown);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(c.stopAtFrame > 0 ? kStopped : kComplete, states.back());
    EXPECT_FALSE(setup.written(frames + 1));
  }
}

TEST(ClipRenderer, theOutputMovieReadsTheWrittenFrames) {
  RenderRig setup;
  auto renderer = setup.make(cameraOf(8, 6, {true, true, true}), testing::pngConfiguration(8, 6));
  renderer->start(setup.mOwner.callback());
  renderer->wait();
  const std::unique_ptr<movie::Movie> output = renderer->makeOutputMovie();
  ASSERT_NE(nullptr, output);
  EXPECT_EQ(3, output->getVideoTrack().getFrameCount());
  EXPECT_EQ(8, output->getVideoTrack().getWidth());
}

TEST(ClipRenderer, theOutputHasTheCamerasSize) {
  RenderRig setup;
  auto renderer = setup.make(cameraOf(1920, 1080, {true}), testing::pngConfiguration(640, 480));
  renderer->start(setup.mOwner.callback());
  renderer->wait();
  EXPECT_EQ(std::vector<int>{kComplete}, setup.mOwner.states());
  const testing::WrittenFrame written = testing::readWrittenFrame(setup.output(), 1);
  EXPECT_EQ(1920, written.mWidth);
  EXPECT_EQ(1080, written.mHeight);
}

TEST(ClipRenderer, aStopBeforeTheFirstFrameCompletesWritesItAndEnds) {
  RenderRig setup;
  auto renderer = setup.make(cameraOf(8, 6, {true, true, true}), testing::pngConfiguration(8, 6));
  BackgroundRenderer* target = renderer.get();
  setup.mScript->mBeforeComplete = [target](int frame) {
    if (frame == 1) target->stop();
  };
  renderer->start(setup.mOwner.callback());
  renderer->wait();
  EXPECT_EQ((std::vector<int>{kRunning, kStopped}), setup.mOwner.states());
  EXPECT_TRUE(setup.written(1));
  EXPECT_FALSE(setup.written(2));
}

TEST(ClipRenderer, aStopWithinAFrameIsReportedAtTheNextReport) {
  RenderRig setup;
  setup.mScript->mSpinInFirstFrame = true;
  auto renderer = setup.make(cameraOf(8, 6, {true, true}), testing::pngConfiguration(8, 6));
  renderer->start(setup.mOwner.callback());
  testing::waitUntil([&] { return setup.mScript->mSpinning.load(); }, 60);
  renderer->stop();
  renderer->wait();
  ASSERT_EQ(std::vector<int>{kStopped}, setup.mOwner.states());
  EXPECT_FALSE(setup.mOwner.mReports[0].mComplete);
  EXPECT_FALSE(setup.written(1));
}

TEST(ClipRenderer, aRenderThatThrowsEndsWithAFailedReport) {
  struct Case {
    Script::Failure failure;
    const char* text;
  } cases[] = {{Script::Failure::kNotAnException, "unknown failure"},
               {Script::Failure::kException, "scripted failure"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RenderRig setup;
    setup.mScript->mFailAtFrame = 2;
    setup.mScript->mFailure = c.failure;
    auto renderer = setup.make(cameraOf(8, 6, {true, true, true}), testing::pngConfiguration(8, 6));
    renderer->start(setup.mOwner.callback());
    renderer->wait();
    ASSERT_EQ((std::vector<int>{kRunning, kFailed}), setup.mOwner.states());
    const Received& last = setup.mOwner.mReports.back();
    EXPECT_EQ(c.text, last.mError);
    EXPECT_EQ(1, last.mFrame);  // the frames completed so far
    EXPECT_FALSE(last.mComplete);
    EXPECT_TRUE(setup.written(1));
  }
}

TEST(ClipRenderer, aFailedWriteCarriesItsTextAndEndsTheRender) {
  RenderRig setup;
  movie::OutputMovie::Configuration configuration = testing::pngConfiguration(8, 6);
  configuration.mFileSpec = "frame-%d.no-such-image-format";
  auto renderer = setup.make(cameraOf(8, 6, {true, true}), configuration);
  renderer->start(setup.mOwner.callback());
  renderer->wait();
  ASSERT_EQ((std::vector<int>{kRunning, kFailed, kFailed}), setup.mOwner.states());
  const std::vector<Received>& reports = setup.mOwner.mReports;
  EXPECT_EQ("", reports[0].mError);
  EXPECT_NE(std::string::npos, reports[1].mError.find("failed to write image file"))
      << reports[1].mError;
  EXPECT_EQ(reports[1].mError, reports[2].mError);
  EXPECT_EQ(0, reports[2].mFrame);  // nothing was completed
}

TEST(ClipRenderer, destroyingARunningRendererStopsAndJoinsIt) {
  RenderRig setup;
  setup.mScript->mSpinInFirstFrame = true;
  auto renderer = setup.make(cameraOf(8, 6, {true, true}), testing::pngConfiguration(8, 6));
  renderer->start(setup.mOwner.callback());
  testing::waitUntil([&] { return setup.mScript->mSpinning.load(); }, 60);
  renderer.reset();
  // The worker ended (and destroyed its panorama renderer) before the destructor returned.
  EXPECT_TRUE(setup.mScript->mEnded);
  EXPECT_EQ(std::vector<int>{kStopped}, setup.mOwner.states());
}

// An owner may let go of its renderer from its own callback, on the worker thread: when the
// last frame is reported complete, or earlier, which stops the render. The thread ends by itself
// and the owner hears nothing more.
TEST(ClipRenderer, anOwnerMayReleaseItsRendererFromItsCallback) {
  struct Case {
    const char* name;
    int releaseAt;  // the state of the report at which the owner lets go
    std::vector<int> states;
    std::vector<bool> written;
  } cases[] = {
      {"at the complete report", kComplete, {kRunning, kRunning, kComplete}, {true, true, true}},
      {"while running", kRunning, {kRunning}, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig setup;
    std::unique_ptr<BackgroundRenderer> renderer =
        setup.make(cameraOf(8, 6, {true, true, true}), testing::pngConfiguration(8, 6));
    std::atomic<bool> released{false};
    const Renderer::ProgressCallback record = setup.mOwner.callback();
    // Every report is recorded, so that one after the release shows in the states.
    renderer->start([&, record](const Renderer::Progress& progress) {
      record(progress);
      if (!released && progress.mState == c.releaseAt) {
        renderer.reset();
        released = true;
      }
    });
    ASSERT_TRUE(testing::waitUntil([&] { return released.load(); }, 60));
    // The thread destroyed its panorama renderer: it has returned and will touch nothing of the
    // owner's.
    ASSERT_TRUE(testing::waitUntil([&] { return setup.mScript->mEnded.load(); }, 60));
    EXPECT_EQ(c.states, setup.mOwner.states());
    for (std::size_t f = 0; f < c.written.size(); ++f) {
      EXPECT_EQ(c.written[f], setup.written(static_cast<int>(f) + 1)) << f + 1;
    }
  }
}

TEST(ClipRenderer, unknownStrategiesAreRefusedBeforeAnythingIsWritten) {
  for (const int id : {0, 7, -1}) {
    SCOPED_TRACE(id);
    testing::TemporaryDirectory dir;
    render::BackgroundToolset toolset;
    toolset.mStrategy.mId = id;
    const BackgroundRenderer::Parameters parameters(cameraOf(8, 6, {true}),
                                                    testing::pngConfiguration(8, 6), toolset);
    testing::expectThrowsMessage(
        [&] { BackgroundRenderer(dir.file("out"), nullptr, parameters); },
        "unknown renderer background blend method");
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
}

TEST(ClipRenderer, aStrategyParameterOfTheWrongKindGivesTheLookupsError) {
  testing::TemporaryDirectory dir;
  render::BackgroundToolset toolset;
  toolset.mStrategy = render::findBackgroundBlendStrategy(2, 1);
  ASSERT_EQ(1u, toolset.mStrategy.mParameters.size());
  const std::string name = toolset.mStrategy.mParameters[0].mName;
  toolset.mStrategy.mParameters[0].mValue = 2.5;  // Median wants an integer
  const BackgroundRenderer::Parameters parameters(cameraOf(8, 6, {true}),
                                                  testing::pngConfiguration(8, 6), toolset);
  testing::expectThrowsMessage([&] { BackgroundRenderer(dir.file("out"), nullptr, parameters); },
                               "invalid type of renderer background blend parameter: " + name);
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(ClipRenderer, progressText) {
  image::Image<float, 3> image(2, 2);
  image::ImageView<float, 3> view = image.view();
  Renderer::Progress progress(render::Renderer::ProgressReport(3, view, true, 0, false));
  EXPECT_EQ(render_state::kUnknown, progress.mState);
  progress.mState = kComplete;
  EXPECT_EQ("renderer progress: frame number 3 frame is complete yes scanline 0 state 5 error \"\"",
            progress.toString());
  progress.mErrorText = "why";
  const Renderer::Progress copy(progress);
  EXPECT_EQ(kComplete, copy.mState);
  EXPECT_EQ("why", copy.mErrorText);
  EXPECT_EQ(3, copy.mReport.mFrameIndex);
}

}  // namespace
}  // namespace marquelle::core::clip
