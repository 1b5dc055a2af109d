// Output clips rendered through their nodes, against the engine and the writer they stand on, on
// 60 frames of 640×480 of the synthetic nodal clip (made when the benchmark starts, as PNG files,
// with its true camera steps as the analysis). Figures, each with its time per run:
//  - engine_source_frame: core::clip::BackgroundRenderer rendering the "Source Frame" clip of the
//    Original Camera Move from the render inputs an output clip node makes: the yardstick of
//  - node_source_frame: the same clip rendered through an output clip node (its generator, its
//    reports and frame announcements through the event loop); counter ratio (its time over the
//    yardstick's, this run). Goal: at most 1.1.
//  - output_movie_write: 60 images of 640×480 written as TIFF files by
//    core::movie::OutputMovie::writeFrame: the yardstick of
//  - direct_render: a "Direct" render of the same 60 images, taken from the image registry as the
//    on-screen renderer leaves them; counter ratio. Goal: at most 1.1.
//  - can_render_10000_frames: canRender of an output clip under a camera move of 10,000 frames,
//    which the menus ask at every refresh (it builds the clip's generator).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <osg/Image>

#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/output_clip_render_from_ui.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/persistence/archived_forms.h"
#include "core/clip/analysis_results.h"
#include "core/clip/background_renderer.h"
#include "core/movie/output_movie.h"
#include "core/render/blend_strategies.h"
#include "core/utils/pathname.h"
#include "testing/nodal_clip.h"
#include "testing/nodal_scene.h"
#include "testing/temporary_directory.h"
#include "testing/true_camera_move.h"

namespace {

namespace fs = std::filesystem;
using marquelle::app::models::CameraMoveNode;
using marquelle::app::models::ImageRegistry;
using marquelle::app::models::OutputClipNode;
using marquelle::app::models::OutputClipRenderFromUi;
using marquelle::app::models::SceneNode;
using marquelle::app::models::StreamsNode;
using marquelle::app::models::VideoClip;
using marquelle::app::models::VideoClipModel;
namespace models = marquelle::app::models;
namespace core = marquelle::core;

constexpr int kFrames = 60;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kThreads = 4;

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A scene over a clip of its own, as a project's scene is over its analysis's clip.
// The clip on disk, its scene and the scene's Original Camera Move; a fresh output directory per
// render.
class Road {
 public:
  static Road& get() {
    static Road road;
    return road;
  }
  CameraMoveNode& move() { return *mMove; }

  std::string freshOutput(const std::string& name) {
    const fs::path path = mDirectory.path() / name;
    fs::remove_all(path);
    return path.string();
  }

  // An output clip of the move rendering "Source Frame" into the directory.
  std::shared_ptr<OutputClipNode> makeOutputClip(const std::string& directory) {
    auto node = std::make_shared<OutputClipNode>();
    mMove->addChild(node);
    OutputClipNode::Properties properties = node->getProperties();
    properties.mFilename = core::utils::Pathname(directory);
    properties.mToolset.mStrategy = core::render::getSourceFrameStrategies()[0];
    properties.mToolset.mPerformanceConfig.mNumberOfThreads = kThreads;
    node->setProperties(properties);
    return node;
  }

  void remove(const std::shared_ptr<OutputClipNode>& node) { mMove->removeChild(node); }

 private:
  Road() {
    constexpr double kDegree = M_PI / 180.0;
    const marquelle::testing::NodalClipSpec spec = marquelle::testing::makeSteadyClip(
        kWidth, kHeight, kFrames, marquelle::testing::NodalPose{}, 0.3 * kDegree, 0.1 * kDegree,
        0.05 * kDegree);
    mMove = marquelle::testing::fillNodalScene(*mScene, spec, mDirectory.file("source"));
  }

  const marquelle::testing::TemporaryDirectory mDirectory;
  std::shared_ptr<marquelle::testing::NodalScene> mScene =
      std::make_shared<marquelle::testing::NodalScene>();
  std::shared_ptr<CameraMoveNode> mMove;
};

double engineSourceFrame(const std::string& directory) {
  Road& road = Road::get();
  const std::shared_ptr<OutputClipNode> node = road.makeOutputClip(directory);
  const core::movie::OutputMovie::Configuration configuration =
      node->makeOutputMovieConfiguration();
  const core::clip::BackgroundRenderer::Parameters parameters(
      node->makeRenderCamera(configuration.mFileSpec, std::nullopt), configuration,
      node->getProperties().mToolset);
  const auto source = node->makeInputClip();
  const auto start = std::chrono::steady_clock::now();
  core::clip::BackgroundRenderer renderer(directory, source, parameters);
  renderer.start([](const core::clip::Renderer::Progress&) {});
  renderer.wait();
  const double time = seconds(start);
  road.remove(node);
  return time;
}

double nodeSourceFrame(const std::string& directory) {
  Road& road = Road::get();
  const std::shared_ptr<OutputClipNode> node = road.makeOutputClip(directory);
  const auto start = std::chrono::steady_clock::now();
  if (!node->canRender()) throw std::runtime_error("the output clip cannot render");
  node->render();
  while (node->isRendering()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double time = seconds(start);
  road.remove(node);
  return time;
}

void BM_SourceFrameThroughTheNode(benchmark::State& state) {
  Road& road = Road::get();
  double engine = 0.0;
  double node = 0.0;
  for (auto _ : state) {
    const double engineTime = engineSourceFrame(road.freshOutput("engine"));
    const double nodeTime = nodeSourceFrame(road.freshOutput("node"));
    engine += engineTime;
    node += nodeTime;
    state.SetIterationTime(nodeTime);
  }
  state.counters["engine_source_frame_s"] = engine / state.iterations();
  state.counters["node_source_frame_s"] = node / state.iterations();
  state.counters["ratio"] = node / engine;
}
BENCHMARK(BM_SourceFrameThroughTheNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 60 images as the on-screen renderer leaves them, kept here (the registry holds them weakly).
class ShownFrames {
 public:
  explicit ShownFrames(CameraMoveNode& move) {
    for (int f = 0; f < kFrames; ++f) {
      osg::ref_ptr<osg::Image> image = new osg::Image;
      image->allocateImage(kWidth, kHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
      unsigned char* data = image->data();
      for (int p = 0; p < kWidth * kHeight * 3; ++p) data[p] = static_cast<unsigned char>((p / 3 + 7 * f) % 251);
      ImageRegistry::storeImage(move.getVideoClipModel()->getImageKey(), f + 1, image, 1.0f, false);
      mImages.push_back(image);
    }
  }
  const std::vector<osg::ref_ptr<osg::Image>>& images() const { return mImages; }

 private:
  std::vector<osg::ref_ptr<osg::Image>> mImages;
};

void BM_DirectRender(benchmark::State& state) {
  Road& road = Road::get();
  CameraMoveNode move(kWidth, kHeight, kFrames, 700.0, 25.0);
  move.createVirtualClip();
  const ShownFrames shown(move);
  double written = 0.0;
  double direct = 0.0;
  for (auto _ : state) {
    {
      const std::string directory = road.freshOutput("written");
      const auto start = std::chrono::steady_clock::now();
      core::movie::OutputMovie::Configuration configuration(kWidth, kHeight);
      configuration.mFileSpec = "%d.tif";
      core::movie::OutputMovie output(directory, configuration);
      for (int f = 0; f < kFrames; ++f) output.writeFrame(shown.images()[f].get(), f + 1);
      written += seconds(start);
    }
    const std::string directory = road.freshOutput("direct");
    const auto start = std::chrono::steady_clock::now();
    core::movie::OutputMovie::Configuration configuration;
    configuration.mFileSpec = "%d.tif";
    OutputClipRenderFromUi generator(move, directory, configuration,
                                     core::sequence::Sequence(0, kFrames - 1), false);
    int finalState = 0;
    generator.start([&](const core::clip::Renderer::Progress& progress) {
      finalState = progress.mState;
    });
    // Any announcement of the on-screen renderer makes it write every frame that is ready.
    emit move.imageRendered(0);
    const double time = seconds(start);
    if (finalState != core::clip::render_state::kComplete)
      throw std::runtime_error("the direct render did not complete");
    direct += time;
    state.SetIterationTime(time);
  }
  state.counters["output_movie_write_s"] = written / state.iterations();
  state.counters["direct_render_s"] = direct / state.iterations();
  state.counters["ratio"] = direct / written;
}
BENCHMARK(BM_DirectRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CanRenderOn10000Frames(benchmark::State& state) {
  Road& road = Road::get();
  auto move = std::make_shared<CameraMoveNode>(kWidth, kHeight, 10000, 700.0, 25.0);
  move->createVirtualClip();
  auto node = std::make_shared<OutputClipNode>();
  move->addChild(node);
  OutputClipNode::Properties properties = node->getProperties();
  properties.mFilename = core::utils::Pathname(road.freshOutput("long"));
  node->setProperties(properties);
  bool answer = false;
  for (auto _ : state) {
    answer = node->canRender();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["can_render"] = answer ? 1 : 0;
}
BENCHMARK(BM_CanRenderOn10000Frames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  marquelle::app::models::persistence::registerArchivedForms();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
