// The frame view and the timeline stepping through a clip: 60 PNG frames of 1280 x 720 imported
// as an image directory, each step a seek of the clip's player until the frame view shows the
// frame and has drawn it (the decode on the player's thread, the picture handed to the view, the
// timeline moved, the redraw the view asks for at the next pass of the event loop, drawn and
// finished), against a plain QOpenGLWidget of the
// views' surface format that reads the same file through osgDB (under the image-file lock),
// uploads it and draws it as one quad. Both windows are shown side by side and step in turn, so
// that the load of a shared machine falls on both alike.
//  - BM_FrameViewStep: per frame, view_ms (the frame view and timeline), plain_ms (the plain
//    widget) and ratio = view_ms / plain_ms. Goal: ratio at most 1.5 (both decode: the ratio is
//    the player, the view and the scene graph). seek_ms: the part of view_ms until the views had
//    the frame (the player's decode and its hand-over to the GUI thread).
// Runs under Xvfb (./run.sh), on Mesa's software renderer unless the display has another.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QSettings>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>
#include <osg/FrameStamp>

#include "app/framework/meta_types.h"
#include "app/models/clips/playable.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/meta_types.h"
#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/movieview/movie_viewer.h"
#include "app/views/movieview/timeline_viewer.h"
#include "bench/plain_picture_widget.h"
#include "core/movie/image_file_mutex.h"
#include "testing/temporary_directory.h"

namespace {

using marquelle::bench::finishDrawing;
using marquelle::bench::kPictureHeight;
using marquelle::bench::kPictureWidth;
using marquelle::bench::millisecondsOf;

constexpr int kFrames = 60;
constexpr int kWarmUpFrames = 10;

// The clip's frames on disk, written once, and the pictures they hold.
class Frames {
 public:
  static Frames& get() {
    static Frames frames;
    return frames;
  }
  std::string directory() const { return mDirectory.path().string(); }
  std::string file(int index) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", index + 1);
    return mDirectory.file(name);
  }
  const osg::Image& picture(int index) const { return *mPictures[static_cast<std::size_t>(index)]; }

 private:
  // The test pictures without their alpha channel, as a clip's frames come: RGB.
  Frames() {
    for (const osg::ref_ptr<osg::Image>& rgba : marquelle::bench::makeTestPictures(kFrames)) {
      osg::ref_ptr<osg::Image> rgb = new osg::Image;
      rgb->allocateImage(kPictureWidth, kPictureHeight, 1, GL_RGB, GL_UNSIGNED_BYTE);
      const unsigned char* from = rgba->data();
      unsigned char* to = rgb->data();
      for (int p = 0; p < kPictureWidth * kPictureHeight; ++p, from += 4, to += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
      mPictures.push_back(rgb);
    }
    std::lock_guard<std::recursive_mutex> lock(marquelle::core::movie::imageFileMutex());
    for (int i = 0; i < kFrames; ++i) osgDB::writeImageFile(*mPictures[i], file(i));
  }
  marquelle::testing::TemporaryDirectory mDirectory;
  std::vector<osg::ref_ptr<osg::Image>> mPictures;
};

// The frame view over the timeline, as the main window lays them out, showing the clip.
class FrameViewPath {
 public:
  FrameViewPath() : mNode(std::make_shared<marquelle::app::models::ImportedMovieNode>(
                        Frames::get().directory())) {
    auto* layout = new QVBoxLayout(&mWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mViewer = new marquelle::app::views::MovieViewer(&mWindow);
    auto* frameLayout = new QVBoxLayout(mViewer);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    mView = new marquelle::app::qosgutil::QGLGraphicsView(mViewer);
    mView->setObjectName("frameGeometry");
    mView->setFrameShape(QFrame::NoFrame);
    mView->setFixedSize(kPictureWidth, kPictureHeight);
    frameLayout->addWidget(mView);
    layout->addWidget(mViewer);
    mTimeline = new marquelle::app::views::TimelineViewer(&mWindow);
    auto* timelineLayout = new QHBoxLayout(mTimeline);
    timelineLayout->addWidget(new QSlider(Qt::Horizontal, mTimeline));
    timelineLayout->addWidget(new QTimeEdit(mTimeline));
    layout->addWidget(mTimeline);
    mWindow.setWindowTitle("frame view and timeline");
    mWindow.move(0, 0);
    mWindow.show();
    mViewer->newSelection(mNode.get(), nullptr);
    mTimeline->newSelection(mNode.get(), nullptr);
    mPlayer = mViewer->getPlayable();
    if (mPlayer != nullptr) {
      // Connected after the views: this learns of a frame once they have shown it.
      QObject::connect(mPlayer, &marquelle::app::models::Playable::frameChanged, &mWindow,
                       [this](int index) { mShown = index; });
    }
  }

  bool isReady() const { return mPlayer != nullptr && mViewer->getScene() != nullptr; }
  // Seeks the frame and waits until the views have it and the frame view has drawn it through
  // its own redraw (the one it asks for, as in the program); the milliseconds until the views
  // had it are added to seekMs.
  bool step(int index, double& seekMs) {
    mShown = -1;
    // Nothing else draws the frame view meanwhile: its next frame is the one with the picture.
    const unsigned int drawnBefore = frameNumber();
    const auto start = std::chrono::steady_clock::now();
    const auto late = [&] {
      return std::chrono::steady_clock::now() - start > std::chrono::seconds(10);
    };
    mPlayer->seek(index, true, false);
    while (mShown != index) {
      QApplication::processEvents();
      if (late()) return false;
    }
    seekMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    // The player hands the frame to each view in turn from its own thread: the frame view may
    // have drawn it before this learnt of it.
    while (frameNumber() == drawnBefore) {
      QApplication::processEvents();
      if (late()) return false;
    }
    finishDrawing(*static_cast<QOpenGLWidget*>(mView->viewport()));
    return true;
  }
  QWidget& widget() { return *mView->viewport(); }

 private:
  unsigned int frameNumber() const {
    return mViewer->getScene()->getFrameStamp()->getFrameNumber();
  }

  std::shared_ptr<marquelle::app::models::ImportedMovieNode> mNode;
  QWidget mWindow;
  marquelle::app::views::MovieViewer* mViewer = nullptr;
  marquelle::app::qosgutil::QGLGraphicsView* mView = nullptr;
  marquelle::app::views::TimelineViewer* mTimeline = nullptr;
  marquelle::app::models::Playable* mPlayer = nullptr;
  int mShown = -1;
};

// The same files read, uploaded and drawn by hand.
class PlainFileWidget : public marquelle::bench::PlainPictureWidget {
 public:
  PlainFileWidget()
      : PlainPictureWidget(marquelle::app::qosgutil::getViewSurfaceFormat(), kPictureWidth) {}
  bool step(int index) {
    {
      std::lock_guard<std::recursive_mutex> lock(marquelle::core::movie::imageFileMutex());
      mPicture = osgDB::readImageFile(Frames::get().file(index));
    }
    if (!mPicture.valid() || mPicture->s() != kPictureWidth || mPicture->t() != kPictureHeight)
      return false;
    draw(mPicture.get());
    return true;
  }

 private:
  osg::ref_ptr<osg::Image> mPicture;
};

void BM_FrameViewStep(benchmark::State& state) {
  if (!marquelle::app::qosgutil::isOpenGLUsable()) {
    state.SkipWithError("no OpenGL on this display");
    return;
  }
  marquelle::app::framework::registerMetaTypes();
  marquelle::app::models::registerMetaTypes();
  // The frame view keeps its background colour in the settings: not in the user's.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString(Frames::get().directory()));
  FrameViewPath view;
  PlainFileWidget plain;
  QApplication::processEvents();
  if (!view.isReady()) {
    state.SkipWithError("the frame view has no player for the clip");
    return;
  }
  double seekMs = 0;
  for (int i = 0; i < kWarmUpFrames; ++i) {
    if (!view.step(i, seekMs) || !plain.step(i)) {
      state.SkipWithError("a frame was not shown");
      return;
    }
  }
  // Timing a path that shows the wrong picture would say nothing.
  const osg::Image& last = Frames::get().picture(kWarmUpFrames - 1);
  if (!marquelle::bench::showsPicture(view.widget(), last) ||
      !marquelle::bench::showsPicture(plain, last)) {
    state.SkipWithError("a window does not show the picture it was given");
    return;
  }
  seekMs = 0;
  double viewMs = 0;
  double plainMs = 0;
  long frames = 0;
  bool shown = true;
  for (auto _ : state) {
    const int index = static_cast<int>(frames % kFrames);
    viewMs += millisecondsOf([&] { shown = view.step(index, seekMs) && shown; });
    plainMs += millisecondsOf([&] { shown = plain.step(index) && shown; });
    ++frames;
  }
  if (!shown) state.SkipWithError("a frame was not shown");
  state.counters["view_ms"] = viewMs / frames;
  state.counters["plain_ms"] = plainMs / frames;
  state.counters["ratio"] = viewMs / plainMs;
  // Of view_ms, the part until the views had the frame (the player's decode and hand-over).
  state.counters["seek_ms"] = seekMs / frames;
}
BENCHMARK(BM_FrameViewStep)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
