// Renders of output clips: the on-screen ("Direct") generator's reports and files, the
// renderable node's life cycle and frame announcements, and whole renders of the synthetic
// nodal clip through the background and output clip nodes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/models/clips/video_clip.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "core/clip/analysis_results.h"
#include "core/movie/osg_image_conversion.h"
#include "core/render/blend_strategies.h"
#include "testing/render_clips.h"
#include "testing/true_camera_move.h"
#include <osgDB/ReadFile>
#include "app/models/clips/image_registry.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/output_clip_render_from_ui.h"
#include "app/models/nodes/renderable_node.h"
#include "core/clip/render_state.h"
#include "core/exception/exception.h"
#include "core/movie/movie_factory.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::sequence::Sequence;
namespace state = core::clip::render_state;

struct Reported {
  int mFrameNumber;
  bool mSkipped;
  int mState;
  std::string mError;
  bool operator==(const Reported& o) const {
    return mFrameNumber == o.mFrameNumber && mSkipped == o.mSkipped && mState == o.mState &&
           mError == o.mError;
  }
};
std::ostream& operator<<(std::ostream& out, const Reported& r) {
  return out << "{" << r.mFrameNumber << (r.mSkipped ? " skipped" : "") << " state " << r.mState
             << " \"" << r.mError << "\"}";
}

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr int kFrames = 4;

// A camera move of 4 frames whose on-screen images the test files in the image registry, and a
// Direct generator writing them into the test's directory.
class DirectRender : public ::testing::Test {
 protected:
  DirectRender() { mMove->createVirtualClip(); }

  std::unique_ptr<OutputClipRenderFromUi> makeGenerator(const Sequence& frames, bool selected) {
    core::movie::OutputMovie::Configuration configuration;
    configuration.mFileSpec = "%d.tif";
    return std::make_unique<OutputClipRenderFromUi>(*mMove, mDirectory.file("out"), configuration,
                                                    frames, selected);
  }
  void start(OutputClipRenderFromUi& generator) {
    generator.start([this](const core::clip::Renderer::Progress& progress) {
      mReports.push_back({progress.mReport.mFrameIndex, progress.mReport.mIsFinal, progress.mState,
                          progress.mErrorText});
    });
  }
  // The on-screen renderer's image of the frame, kept by the test (the registry holds it weakly).
  void showFrame(int frame, int width = kWidth) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(width, kHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(),
              static_cast<unsigned char>(40 * frame));
    ImageRegistry::storeImage(mMove->getVideoClipModel()->getImageKey(), frame + 1, image, 1.0f,
                              false);
    mImages.push_back(image);
  }
  bool fileWritten(int frame) const {
    return core::utils::sequenceFileExists(mDirectory.file("out"), "%d.tif", frame + 1);
  }
  bool ended() const { return !mReports.empty() && mReports.back().mState >= state::kStopped; }

  testing::TemporaryDirectory mDirectory;
  std::shared_ptr<CameraMoveNode> mMove =
      std::make_shared<CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0);
  std::vector<osg::ref_ptr<osg::Image>> mImages;
  std::vector<Reported> mReports;
};

TEST_F(DirectRender, AFullRunReportsEachFrameThenCompletesOnTheLast) {
  for (int f = 0; f < kFrames; ++f) showFrame(f);
  auto generator = makeGenerator(Sequence(0, kFrames - 1), false);
  start(*generator);
  // Any announcement makes it try the current frame, and it writes all that are ready.
  emit mMove->imageRendered(2);
  EXPECT_EQ((std::vector<Reported>{{1, false, state::kRunning, ""},
                                   {2, false, state::kRunning, ""},
                                   {3, false, state::kRunning, ""},
                                   {4, false, state::kComplete, ""}}),
            mReports);
  for (int f = 0; f < kFrames; ++f) EXPECT_TRUE(fileWritten(f)) << f;
  EXPECT_EQ(nullptr, generator->findChild<QTimer*>());
  // The final report is given once.
  generator->getFrame();
  generator.reset();
  EXPECT_EQ(4u, mReports.size());
}

TEST_F(DirectRender, AWholeRenderPassesOverWrittenFilesASelectedOneWritesThemAgain) {
  for (int f = 0; f < kFrames; ++f) showFrame(f);
  auto first = makeGenerator(Sequence(0, kFrames - 1), false);
  start(*first);
  first->getFrame();
  ASSERT_TRUE(ended());
  mReports.clear();

  auto again = makeGenerator(Sequence(0, kFrames - 1), false);
  start(*again);
  again->getFrame();
  EXPECT_EQ((std::vector<Reported>{{4, true, state::kComplete, ""}}), mReports);
  mReports.clear();

  Sequence oneAndThree;
  oneAndThree.insert(std::vector<int>{1, 3});
  auto selected = makeGenerator(oneAndThree, true);
  start(*selected);
  selected->getFrame();
  EXPECT_EQ((std::vector<Reported>{{2, false, state::kRunning, ""}, {4, false, state::kComplete, ""}}),
            mReports);
}

TEST_F(DirectRender, AStopEndsAtTheNextCallAndKeepsTheFiles) {
  showFrame(0);
  showFrame(1);
  auto generator = makeGenerator(Sequence(0, kFrames - 1), false);
  start(*generator);
  generator->getFrame();  // frames 0 and 1, then waits for frame 2's image
  EXPECT_EQ(2u, mReports.size());
  generator->stop();
  EXPECT_EQ(2u, mReports.size());
  generator->getFrame();
  ASSERT_EQ(3u, mReports.size());
  EXPECT_EQ((Reported{3, true, state::kStopped, ""}), mReports.back());
  EXPECT_TRUE(fileWritten(0));
  EXPECT_TRUE(fileWritten(1));
  EXPECT_FALSE(fileWritten(2));
}

TEST_F(DirectRender, ADestroyedRunGivesOneFinalReport) {
  auto generator = makeGenerator(Sequence(0, kFrames - 1), false);
  start(*generator);
  generator.reset();
  EXPECT_EQ((std::vector<Reported>{{1, true, state::kStopped, ""}}), mReports);
}

TEST_F(DirectRender, AFailingWriteEndsTheRenderWithItsReason) {
  showFrame(0);
  showFrame(1);
  auto generator = makeGenerator(Sequence(0, kFrames - 1), false);
  // Frame 2's file name leads into a directory that does not exist: the writer cannot write it.
  std::filesystem::create_symlink(mDirectory.file("nowhere/2.tif"), mDirectory.file("out/2.tif"));
  start(*generator);
  // From the event loop, as the timer and the node's announcements call it.
  QTimer::singleShot(0, mMove.get(), [&] { emit mMove->imageRendered(0); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return ended(); })) << ::testing::PrintToString(mReports);
  ASSERT_EQ(2u, mReports.size());
  EXPECT_EQ((Reported{1, false, state::kRunning, ""}), mReports[0]);
  EXPECT_EQ(2, mReports[1].mFrameNumber);
  EXPECT_EQ(state::kFailed, mReports[1].mState);
  EXPECT_NE(std::string::npos, mReports[1].mError.find("failed to write image file")) << mReports[1].mError;
  EXPECT_EQ(nullptr, generator->findChild<QTimer*>());
  // Nothing more: no timer retries the frame.
  generator->getFrame();
  generator.reset();
  EXPECT_EQ(2u, mReports.size());
}

// An engine-like report of frame frameNumber (from 1) over the view (which must outlive it).
core::clip::Renderer::Progress makeReport(core::image::ImageView<float, 3>& view, int frameNumber,
                                          int renderState, bool skipped = false,
                                          const std::string& error = "") {
  core::clip::Renderer::Progress progress(
      core::render::Renderer::ProgressReport(frameNumber, view, true, 0, skipped));
  progress.mState = renderState;
  progress.mErrorText = error;
  return progress;
}

// What the node did with the generator it was given, read by the test.
struct GeneratorLog {
  core::clip::Renderer::ProgressCallback mCallback;
  int mStarts = 0;
  int mStops = 0;
  int mWaits = 0;
  int mConstructed = 0;
  int mDestroyed = 0;
};

class ScriptedGenerator : public OutputClipGenerator {
 public:
  ScriptedGenerator(std::shared_ptr<GeneratorLog> log, std::string directory, std::string spec,
                    bool ready)
      : mLog(std::move(log)), mDirectory(std::move(directory)), mSpec(std::move(spec)), mReady(ready) {
    ++mLog->mConstructed;
  }
  ~ScriptedGenerator() override {
    if (mWorker.joinable()) mWorker.join();
    ++mLog->mDestroyed;
  }
  std::unique_ptr<core::movie::Movie> makeMovie() override {
    std::filesystem::create_directories(mDirectory);
    return core::movie::makeImageSequenceMovie(mDirectory, mSpec, nullptr);
  }
  void start(const ProgressCallback& callback) override {
    ++mLog->mStarts;
    mLog->mCallback = callback;
    if (mWorkerFrames == 0) return;
    // As an engine renderer does: every frame from a thread of its own, then the final report
    // and, after it, one more.
    mWorker = std::thread([callback, frames = mWorkerFrames] {
      core::image::ImageView<float, 3> empty;
      for (int f = 1; f < frames; ++f) callback(makeReport(empty, f, state::kRunning));
      callback(makeReport(empty, frames, state::kComplete));
      callback(makeReport(empty, frames, state::kComplete, true));
    });
  }
  void stop() override { ++mLog->mStops; }
  void wait() override {
    ++mLog->mWaits;
    if (mWorker.joinable()) mWorker.join();
  }
  bool isReady() override { return mReady; }

  // Frames the generator reports from a thread of its own; 0: the test reports.
  int mWorkerFrames = 0;

 private:
  std::thread mWorker;
  std::shared_ptr<GeneratorLog> mLog;
  std::string mDirectory;
  std::string mSpec;
  bool mReady;
};

// A node kind whose generator the test scripts: it reports when the test says.
class ScriptedClipNode : public RenderableNode {
 public:
  enum class Generator { Ready, NotReady, None, Throws };
  ScriptedClipNode() : RenderableNode("Scripted Clip", "Scripted Clip") {}
  std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames&) override {
    if (mGenerator == Generator::Throws) throw core::exception::Exception("no source");
    if (mGenerator == Generator::None) return nullptr;
    auto generator = std::make_unique<ScriptedGenerator>(mLog, mProperties.mFilename.string(),
                                                         mProperties.mImageFileSpec,
                                                         mGenerator == Generator::Ready);
    generator->mWorkerFrames = mWorkerFrames;
    return generator;
  }
  const OutputClipProperties& getOutputClipProperties() const override { return mProperties; }
  OutputClipProperties& getOutputClipProperties() override { return mProperties; }

  OutputClipProperties mProperties;
  Generator mGenerator = Generator::Ready;
  int mWorkerFrames = 0;
  std::shared_ptr<GeneratorLog> mLog = std::make_shared<GeneratorLog>();
};

// A 6-frame move with a scripted clip node below it; the node's clock is the test's.
class NodeLifeCycle : public ::testing::Test {
 protected:
  NodeLifeCycle() {
    mMove->addChild(mNode);
    mNode->mProperties.mFilename = core::utils::Pathname(mDirectory.file("out"));
    mNode->setClock([this] { return mNow; });
    QObject::connect(mNode.get(), &RenderableNode::movieFrameAdded,
                     [this](std::vector<int> frames) { mAdded.push_back(frames); });
    QObject::connect(mNode.get(), &RenderableNode::movieFrameReplaced,
                     [this](std::vector<int> frames) { mReplaced.push_back(frames); });
  }
  // A report of the generator, on this (the GUI) thread, as the on-screen renderer gives them.
  void report(int frameNumber, int renderState, bool skipped = false, const std::string& error = "") {
    mNode->mLog->mCallback(makeReport(mEmptyView, frameNumber, renderState, skipped, error));
  }
  void at(double seconds) { mNow = std::chrono::milliseconds(static_cast<int>(seconds * 1000)); }

  testing::TemporaryDirectory mDirectory;
  core::image::ImageView<float, 3> mEmptyView;
  std::shared_ptr<CameraMoveNode> mMove = std::make_shared<CameraMoveNode>(32, 16, 6, 2.0, 25.0);
  std::shared_ptr<ScriptedClipNode> mNode = std::make_shared<ScriptedClipNode>();
  std::chrono::milliseconds mNow{100000};
  std::vector<std::vector<int>> mAdded;
  std::vector<std::vector<int>> mReplaced;
};

TEST_F(NodeLifeCycle, TheRenderTestRefusesWithoutAWayToRenderOrAnythingToDo) {
  using Generator = ScriptedClipNode::Generator;
  for (Generator generator : {Generator::NotReady, Generator::None, Generator::Throws}) {
    mNode->mGenerator = generator;
    EXPECT_FALSE(mNode->canRender());
  }
  mNode->mGenerator = Generator::Ready;
  EXPECT_TRUE(mNode->canRender());
  EXPECT_FALSE(mNode->canRender(Sequence(0, 2)));  // no frames of its own to replace yet
  mNode->mProperties.mFilename = core::utils::Pathname();
  EXPECT_FALSE(mNode->canRender());
  mNode->mProperties.mFilename = core::utils::Pathname(mDirectory.file("out"));

  mNode->render();
  ASSERT_TRUE(mNode->isRendering());
  EXPECT_TRUE(mNode->isBusy());
  EXPECT_FALSE(mNode->canRender());
  EXPECT_EQ(1, mNode->mLog->mStarts);
  // The generators asked for only to test were destroyed unstarted.
  EXPECT_EQ(mNode->mLog->mConstructed - 1, mNode->mLog->mDestroyed);
  // The camera move copy is childless; the move in the tree keeps its child.
  ASSERT_NE(nullptr, mNode->getCameraMoveNodeCopy());
  EXPECT_EQ(0, mNode->getCameraMoveNodeCopy()->childCount());
  EXPECT_EQ(1, mMove->childCount());
}

TEST_F(NodeLifeCycle, FramesAreAnnouncedAtOnceThenAtMostOnceASecondAndAtTheEnd) {
  std::vector<bool> renderingAtFinal;
  mNode->render();
  // Connected after the node: the node has handled each report first.
  QObject::connect(mNode.get(), &RenderableNode::renderingProgressed,
                   [&](const RenderProgress& progress) {
                     if (progress.endsRender()) renderingAtFinal.push_back(mNode->isRendering());
                   });
  const double times[] = {0.0, 0.4, 0.8, 1.3, 1.5};
  for (int f = 0; f < 5; ++f) {
    at(times[f]);
    report(f + 1, state::kRunning);
  }
  EXPECT_DOUBLE_EQ(5.0 / 6.0, mNode->getProgressFraction());
  at(1.6);
  report(6, state::kComplete);
  EXPECT_EQ((std::vector<std::vector<int>>{{0}, {1, 2, 3}, {4, 5}}), mAdded);
  EXPECT_TRUE(mReplaced.empty());
  EXPECT_EQ((std::vector<bool>{false}), renderingAtFinal);
  EXPECT_FALSE(mNode->isRendering());
  EXPECT_DOUBLE_EQ(1.0, mNode->getProgressFraction());
  EXPECT_EQ(1, mNode->mLog->mStops);
  EXPECT_EQ(1, mNode->mLog->mWaits);
}

TEST_F(NodeLifeCycle, TheClipsPlayerShowsEachAnnouncementsLastFrame) {
  mNode->render();
  VideoClipModel* clip = mNode->getVideoClipModel();
  ASSERT_NE(nullptr, clip);
  // Direct: the player announces a decoded frame on its own thread.
  std::atomic<int> shown{-1};
  QObject::connect(clip->getPlayable(), &Playable::frameChanged, [&](int index) { shown = index; });
  const double times[] = {0.0, 0.4, 0.8, 1.3, 1.5, 1.6};
  // The frame's file lands before its report, as a render writes it.
  core::movie::OutputMovie::Configuration configuration(32, 16);
  configuration.mFileSpec = mNode->mProperties.mImageFileSpec;
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(32, 16, 1, GL_RGB, GL_UNSIGNED_BYTE);
  for (int f = 0; f < 6; ++f) {
    core::movie::OutputMovie(mDirectory.file("out"), configuration).writeFrame(image.get(), f + 1);
    at(times[f]);
    report(f + 1, f == 5 ? state::kComplete : state::kRunning);
    if (f == 0 || f == 3 || f == 5) {
      ASSERT_TRUE(testing::processEventsUntil([&] { return shown == f; }))
          << "frame " << f << " shown " << shown;
    }
  }
  EXPECT_EQ((std::vector<std::vector<int>>{{0}, {1, 2, 3}, {4, 5}}), mAdded);
}

TEST_F(NodeLifeCycle, ACancelledRenderEndsAtItsStoppedReportAndLaterReportsChangeNothing) {
  mNode->render();
  EXPECT_EQ(0.0, mNode->getProgressFraction());
  report(1, state::kRunning);
  mNode->cancelRender();
  EXPECT_EQ(1, mNode->mLog->mStops);
  EXPECT_TRUE(mNode->isRendering());
  report(2, state::kStopped, true);
  EXPECT_FALSE(mNode->isRendering());
  ASSERT_NE(nullptr, mNode->getLastProgressUpdate());
  EXPECT_EQ(state::kStopped, mNode->getLastProgressUpdate()->mState);
  // The engine's extra report after the end.
  report(3, state::kStopped, true);
  EXPECT_EQ(1, mNode->getLastProgressUpdate()->mFrameIndex);
  EXPECT_EQ((std::vector<std::vector<int>>{{0}}), mAdded);
}

TEST_F(NodeLifeCycle, ASelectedRenderAnnouncesReplacedFrames) {
  mNode->render();
  for (int f = 1; f <= 6; ++f) report(f, f == 6 ? state::kComplete : state::kRunning);
  ASSERT_FALSE(mNode->isRendering());
  // The files are not there (the generator is scripted), but the clip of the node has them not
  // either: give it the move's frames through images on disk.
  for (int f = 1; f <= 6; ++f) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(32, 16, 1, GL_RGB, GL_UNSIGNED_BYTE);
    core::movie::OutputMovie::Configuration configuration(32, 16);
    configuration.mFileSpec = mNode->mProperties.mImageFileSpec;
    core::movie::OutputMovie(mDirectory.file("out"), configuration).writeFrame(image.get(), f);
  }
  mNode->initialise();
  ASSERT_TRUE(mNode->isComplete());
  EXPECT_FALSE(mNode->canRender());  // complete: nothing left for a whole render
  Sequence twoAndFour;
  twoAndFour.insert(std::vector<int>{2, 4});
  ASSERT_TRUE(mNode->canRender(twoAndFour));
  mAdded.clear();
  mNode->render(twoAndFour);
  at(200);
  report(3, state::kRunning);
  report(5, state::kComplete);
  EXPECT_TRUE(mAdded.empty());
  EXPECT_EQ((std::vector<std::vector<int>>{{2}, {4}}), mReplaced);
}

// A file deleted from the folder of a finished clip: the next whole render is allowed and renders
// that frame alone, its clip ending before the gap meanwhile (the rows after it would show the
// files after the missing one); reopened, as a project opens it, the clip stops at the gap too.
TEST_F(NodeLifeCycle, AFileDeletedFromAFinishedClipIsFoundAndRenderedAgain) {
  // The pattern fitted to the move, as a node's first clip fits it.
  mNode->mProperties.mImageFileSpec =
      core::utils::formatSequenceName(mNode->mProperties.mImageFileSpec, 6);
  mNode->render();
  for (int f = 1; f <= 6; ++f) report(f, f == 6 ? state::kComplete : state::kRunning);
  ASSERT_FALSE(mNode->isRendering());
  core::movie::OutputMovie::Configuration configuration(32, 16);
  configuration.mFileSpec = mNode->mProperties.mImageFileSpec;
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(32, 16, 1, GL_RGB, GL_UNSIGNED_BYTE);
  const auto write = [&](int frameNumber) {
    core::movie::OutputMovie(mDirectory.file("out"), configuration).writeFrame(image.get(),
                                                                               frameNumber);
  };
  for (int f = 1; f <= 6; ++f) write(f);
  mNode->initialise();
  ASSERT_TRUE(mNode->isComplete());
  ASSERT_FALSE(mNode->canRender());
  VideoClipModel* clip = mNode->getVideoClipModel();
  ASSERT_EQ(6, clip->getFrameCount());

  const std::string third = mDirectory.file("out") + "/" +
                            core::utils::formatString(configuration.mFileSpec, 3);
  ASSERT_TRUE(std::filesystem::remove(third)) << third;
  ASSERT_TRUE(mNode->canRender());
  const core::render::RenderCamera camera =
      mNode->makeRenderCamera(mNode->makeOutputMovieConfiguration().mFileSpec, std::nullopt);
  std::vector<int> toRender;
  for (const core::render::OutputFrame& frame : camera.getFrames())
    if (frame.mRender) toRender.push_back(frame.mFrameNumber);
  EXPECT_EQ((std::vector<int>{3}), toRender);

  mAdded.clear();
  mNode->render();
  ASSERT_TRUE(mNode->isRendering());
  ASSERT_EQ(clip, mNode->getVideoClipModel());
  EXPECT_EQ(2, clip->getFrameCount());
  write(3);
  at(300);
  report(3, state::kRunning);
  for (int f = 4; f <= 6; ++f) report(f, f == 6 ? state::kComplete : state::kRunning, true);
  EXPECT_FALSE(mNode->isRendering());
  EXPECT_EQ(6, clip->getFrameCount());
  EXPECT_TRUE(mNode->isComplete());
  EXPECT_FALSE(mNode->canRender());

  // Reopened over a folder with a gap.
  ASSERT_TRUE(std::filesystem::remove(third));
  mNode->initialise();
  ASSERT_NE(nullptr, mNode->getVideoClipModel());
  EXPECT_EQ(2, mNode->getVideoClipModel()->getFrameCount());
  EXPECT_FALSE(mNode->isComplete());
  EXPECT_TRUE(mNode->canRender());
}

TEST_F(NodeLifeCycle, ReportsOfARenderThreadAreHandedOnInOrderOnTheGuiThread) {
  constexpr int kMoveFrames = 6;
  mNode->mWorkerFrames = kMoveFrames;
  std::vector<int> frames;
  std::vector<int> states;
  std::vector<bool> onGuiThread;
  std::vector<bool> renderingAtFinal;
  mNode->render();
  QObject::connect(mNode.get(), &RenderableNode::renderingProgressed,
                   [&](const RenderProgress& progress) {
                     frames.push_back(progress.mFrameIndex);
                     states.push_back(progress.mState);
                     onGuiThread.push_back(QThread::currentThread() == qApp->thread());
                     if (progress.endsRender()) renderingAtFinal.push_back(mNode->isRendering());
                   });
  ASSERT_TRUE(testing::processEventsUntil([&] { return frames.size() == kMoveFrames + 1; }))
      << ::testing::PrintToString(frames);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 5}), frames);
  EXPECT_EQ((std::vector<int>{state::kRunning, state::kRunning, state::kRunning, state::kRunning,
                              state::kRunning, state::kComplete, state::kComplete}),
            states);
  EXPECT_EQ(std::vector<bool>(kMoveFrames + 1, true), onGuiThread);
  // The node had handled the final report (and waited for the thread) before the others saw it;
  // the one after it changed nothing.
  EXPECT_EQ((std::vector<bool>{false, false}), renderingAtFinal);
  EXPECT_EQ(1, mNode->mLog->mWaits);
  ASSERT_NE(nullptr, mNode->getLastProgressUpdate());
  EXPECT_FALSE(mNode->getLastProgressUpdate()->mFrameIsSkipped);
  std::vector<int> announced;
  for (const std::vector<int>& batch : mAdded) announced.insert(announced.end(), batch.begin(), batch.end());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), announced);
}

TEST_F(NodeLifeCycle, ADestroyedNodeStopsAndWaitsForItsRender) {
  mNode->render();
  const std::shared_ptr<GeneratorLog> log = mNode->mLog;
  mMove->removeChild(mNode);
  mNode.reset();
  EXPECT_EQ(1, log->mStops);
  EXPECT_EQ(1, log->mWaits);
  EXPECT_EQ(log->mConstructed, log->mDestroyed);
}

}  // namespace
}  // namespace marquelle::app::models
