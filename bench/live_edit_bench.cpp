// The rolling-shutter dialog's live preview against the node's own work of the same amount.
//  - BM_RollingShutterSliderStep: one step of the dialog's rate slider on a rolling-shutter node
//    below a complete analysis of 1,000 frames (the rolling-shutter model of every frame remade),
//    followed by a redraw of a 3-D panel, against setToolSet(toolSet, true) called directly with
//    the same rate plus the same redraw. Counters dialog_ms, direct_ms and ratio =
//    dialog_ms / direct_ms, goals: ratio at most 1.3, dialog_ms under 100 on 2 cores.
// Both sides run in turns in one iteration, so that the load of a shared machine falls on both
// alike. Runs under Xvfb (./run.sh), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include <osg/Image>
#include <osgDB/WriteFile>

#include "app/framework/controller.h"
#include "app/framework/meta_types.h"
#include "app/handlers/rolling_shutter_properties_dialog.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/meta_types.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/views/clipgeometry/geometry_manager.h"
#include "bench/plain_picture_widget.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace {

namespace app = marquelle::app;
using marquelle::bench::finishDrawing;
using marquelle::bench::millisecondsOf;

constexpr int kFrames = 1000;

std::string writeFrames(const std::filesystem::path& parent) {
  const std::filesystem::path dir = parent / "frames";
  std::filesystem::create_directories(dir);
  for (int i = 0; i < kFrames; ++i) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(64, 48, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (unsigned int p = 0; p < image->getTotalSizeInBytes(); ++p) {
      image->data()[p] = static_cast<unsigned char>(i + p);
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame%04d.png", i);
    osgDB::writeImageFile(*image, (dir / name).string());
  }
  return dir.string();
}

void BM_RollingShutterSliderStep(benchmark::State& state) {
  app::framework::registerMetaTypes();
  app::models::registerMetaTypes();
  app::framework::Controller controller(20);
  app::framework::Controller::setInstance(&controller);
  marquelle::testing::TemporaryDirectory directory;
  app::models::VideoClip clip(std::vector<std::string>{writeFrames(directory.path())});
  auto project = std::make_shared<app::models::Project>(clip, "shot");
  auto analysis =
      std::dynamic_pointer_cast<app::models::AnalysisNodeImpl>(project->child(0)->child(0));
  marquelle::core::clip::AnalysisResults results =
      marquelle::testing::completeResults(marquelle::core::sequence::Sequence(0, kFrames - 1));
  analysis->setAnalysisResults(results);
  auto node = app::models::RollingShutterNodeImpl::create();
  analysis->addChild(node);
  node->applyToolSet();

  app::views::GeometryManager panel;
  auto* layout = new QVBoxLayout(&panel);
  auto* view = new app::qosgutil::QGLGraphicsView(&panel);
  layout->addWidget(view);
  panel.resize(640, 480);
  panel.show();
  auto* viewport = qobject_cast<QOpenGLWidget*>(view->viewport());
  const auto redraw = [&] {
    viewport->repaint();
    QApplication::processEvents();
    if (viewport != nullptr) finishDrawing(*viewport);
  };

  app::handlers::RollingShutterPropertiesDialog dialog(*node, nullptr);
  dialog.show();
  auto* slider = dialog.findChild<QSlider*>("rateSlider");
  QApplication::processEvents();
  redraw();

  int position = 50;
  double dialogMs = 0.0;
  double directMs = 0.0;
  for (auto _ : state) {
    position = position == 50 ? 51 : 50;
    dialogMs += millisecondsOf([&] {
      slider->setValue(position);
      redraw();
    });
    app::models::RollingShutterNode::ToolSet toolSet = node->getToolSet();
    toolSet.mRate = (position == 50 ? 51 : 50) / 100.0;
    directMs += millisecondsOf([&] {
      node->setToolSet(toolSet, true);
      redraw();
    });
  }
  dialog.reject();
  const double runs = static_cast<double>(state.iterations());
  state.counters["dialog_ms"] = dialogMs / runs;
  state.counters["direct_ms"] = directMs / runs;
  state.counters["ratio"] = directMs > 0.0 ? dialogMs / directMs : 0.0;
  app::framework::Controller::setInstance(nullptr);
}
BENCHMARK(BM_RollingShutterSliderStep)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
