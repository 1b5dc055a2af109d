// The frame selector dock showing a clip of 1,000 PNG frames of 1280 x 720 imported as an image
// directory, on an 800 x 120 dock: from the clip's selection until the miniatures the camera sees
// (7) show their images and are drawn (the strip built, the two loader threads reading and the
// images scaled to the dock's height), against reading the same 7 files through osgDB (under the
// image-file lock) and scaling them to a height of 120 on one thread.
//  - BM_FrameSelectorFirstView: strip_ms, direct_ms and ratio = strip_ms / direct_ms. Goal: ratio
//    at most 2 (the difference is the getters and the strip). roll_ms: from centring the strip 35
//    frames on until the miniatures then seen show their images and are drawn.
// One run; under Xvfb (./run.sh), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <string>

#include <QApplication>
#include <QSettings>
#include <QVBoxLayout>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

#include "app/framework/meta_types.h"
#include "app/models/clips/playable.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/meta_types.h"
#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/imagesequenceviewer/frame_selector.h"
#include "app/views/imagesequenceviewer/frame_selector_manager.h"
#include "bench/plain_picture_widget.h"
#include "core/movie/image_file_mutex.h"
#include "testing/temporary_directory.h"

namespace {

using marquelle::bench::millisecondsOf;
namespace views = marquelle::app::views;

constexpr int kFrames = 1000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kVisible = 7;

std::string frameFile(const marquelle::testing::TemporaryDirectory& directory, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", index + 1);
  return directory.file(name);
}

// Flat frames of a colour each: quick to write, as large to read as any.
void writeFrames(const marquelle::testing::TemporaryDirectory& directory) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(kWidth, kHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
  for (int i = 0; i < kFrames; ++i) {
    for (int p = 0; p < kWidth * kHeight; ++p) {
      image->data()[3 * p] = static_cast<unsigned char>(i);
      image->data()[3 * p + 1] = static_cast<unsigned char>(i / 256 * 60);
      image->data()[3 * p + 2] = static_cast<unsigned char>(p % kWidth / 5);
    }
    osgDB::writeImageFile(*image, frameFile(directory, i));
  }
}

// Until every miniature in the visible range shows a read image, processing events; then draws.
bool waitUntilShown(views::FrameSelectorManager& dock, QWidget& viewport) {
  views::FrameSelector* strip = dock.getFrameSelector();
  if (!strip) return false;
  for (int round = 0; round < 200000; ++round) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto [first, last] = strip->getVisibleRange();
    bool shown = last > first;
    for (const views::FramePtr& frame : strip->getMiniatures()) {
      const int n = frame->getNumber();
      if (n >= first && n < last && frame->getImage() == strip->getImageForFrame(-1)) shown = false;
    }
    if (shown) {
      viewport.repaint();
      return true;
    }
  }
  return false;
}

void BM_FrameSelectorFirstView(benchmark::State& state) {
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  marquelle::app::framework::registerMetaTypes();
  marquelle::app::models::registerMetaTypes();
  marquelle::testing::TemporaryDirectory directory;
  writeFrames(directory);
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString(directory.path().string()));
  auto node = std::make_shared<marquelle::app::models::ImportedMovieNode>(directory.path().string());

  views::FrameSelectorManager dock;
  auto* layout = new QVBoxLayout(&dock);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new marquelle::app::qosgutil::QGLGraphicsView(&dock);
  view->setFrameShape(QFrame::NoFrame);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(view);
  dock.resize(800, 120);
  dock.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();

  double stripMs = 0, directMs = 0, rollMs = 0;
  bool shown = true;
  for (auto _ : state) {
    stripMs = millisecondsOf([&] {
      dock.newSelection(node.get(), nullptr);
      shown = waitUntilShown(dock, *view->viewport()) && shown;
    });
    directMs = millisecondsOf([&] {
      for (int i = 0; i < kVisible; ++i) {
        osg::ref_ptr<osg::Image> image;
        {
          std::lock_guard<std::recursive_mutex> lock(marquelle::core::movie::imageFileMutex());
          image = osgDB::readImageFile(frameFile(directory, i));
        }
        if (!image) {
          shown = false;
          continue;
        }
        image->scaleImage(120 * image->s() / image->t(), 120, 1, image->getDataType());
      }
    });
    rollMs = millisecondsOf([&] {
      if (views::FrameSelector* strip = dock.getFrameSelector()) strip->setCurrentFrame(38, true);
      shown = waitUntilShown(dock, *view->viewport()) && shown;
    });
  }
  if (!shown) state.SkipWithError("the miniatures did not show their images");
  state.counters["strip_ms"] = stripMs;
  state.counters["direct_ms"] = directMs;
  state.counters["ratio"] = stripMs / directMs;
  state.counters["roll_ms"] = rollMs;
}
BENCHMARK(BM_FrameSelectorFirstView)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
