// The foreground clip dialog's preview refresh against a direct render of the same frame.
//  - BM_ForegroundPreviewRefresh: frame 1 of a foreground clip over a completely rendered
//    background of three 1280 x 720 frames, refreshed by the dialog (strategy unloaded from its
//    page, the frame rendered, handed to the image view, the view centred) against
//    renderForegroundPreview with the same toolset into a new image. Counters dialog_ms,
//    direct_ms and ratio = dialog_ms / direct_ms, goal at most 1.2.
// Both sides run in turns in one iteration, so that the load of a shared machine falls on both
// alike. Runs under Xvfb (./run.sh): the dialog's image view is an OpenGL view.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QSettings>
#include <osg/Image>
#include <osgDB/WriteFile>

#include "app/handlers/foreground_clip_properties_dialog.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/output/foreground_preview.h"
#include "core/utils/sequence_pattern.h"
#include "testing/temporary_directory.h"

namespace {

namespace models = marquelle::app::models;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 3;

class ClipScene : public models::SceneNode {
 public:
  models::VideoClipModel* getVideoClipModel() override { return mClip.get(); }
  std::unique_ptr<models::VideoClip> mClip;
};

void writeFrames(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  for (int f = 1; f <= kFrames; ++f) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(kWidth, kHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int y = 0; y < kHeight; ++y) {
      unsigned char* row = image->data(0, y);
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<unsigned char>(x + f);
        row[3 * x + 1] = static_cast<unsigned char>(y);
        row[3 * x + 2] = static_cast<unsigned char>((x ^ y) * f);
      }
    }
    osgDB::writeImageFile(
        *image, (directory / marquelle::core::utils::formatString("frame-%04d.png", f)).string());
  }
}

void BM_ForegroundPreviewRefresh(benchmark::State& state) {
  QCoreApplication::setOrganizationName("Brenwick Labs");
  QCoreApplication::setApplicationName("foreground preview bench");
  marquelle::testing::TemporaryDirectory directory;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(directory.file("settings")));
  QSettings().setValue("Foreground ClipPropertiesDialog/Preview", true);
  writeFrames(directory.path() / "source");
  writeFrames(directory.path() / "bg");

  auto scene = std::make_shared<ClipScene>();
  scene->mClip = std::make_unique<models::VideoClip>(directory.file("source"), "frame-%04d.png");
  scene->addChild(std::make_shared<models::StreamsNode>(models::StreamsNode::Action));
  auto move = std::make_shared<models::CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0);
  scene->addChild(move);
  auto background = std::make_shared<models::BackgroundClipNode>();
  move->addChild(background);
  background->getOutputClipProperties().mFilename =
      marquelle::core::utils::Pathname(directory.file("bg"));
  background->getOutputClipProperties().mImageFileSpec = "frame-%04d.png";
  background->setCameraMoveNodeCopy(
      std::make_shared<models::CameraMoveNode>(kWidth, kHeight, kFrames, 2.0, 25.0));
  background->initialise();
  auto foreground = std::make_shared<models::ForegroundClipNode>();
  background->addChild(foreground);

  marquelle::app::handlers::ForegroundClipPropertiesDialog dialog(foreground->getProperties(),
                                                                  foreground.get());
  const std::unique_ptr<models::ForegroundPreview> preview = foreground->makeBackground();
  if (!dialog.hasPreviewInput() || !preview || !dialog.getImageView()) {
    state.SkipWithError("no preview: the background is incomplete or there is no OpenGL");
    return;
  }
  dialog.show();
  using Clock = std::chrono::steady_clock;
  double dialogSeconds = 0.0;
  double directSeconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    dialog.updateImage();
    const auto middle = Clock::now();
    osg::ref_ptr<osg::Image> image = new osg::Image;
    models::renderForegroundPreview(*preview, foreground->getProperties().mToolset, 0, *image);
    const auto end = Clock::now();
    benchmark::DoNotOptimize(image->data());
    dialogSeconds += std::chrono::duration<double>(middle - start).count();
    directSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["dialog_ms"] = 1000.0 * dialogSeconds / n;
  state.counters["direct_ms"] = 1000.0 * directSeconds / n;
  state.counters["ratio"] = dialogSeconds / directSeconds;
  QSettings().clear();
}
BENCHMARK(BM_ForegroundPreviewRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
