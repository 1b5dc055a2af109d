// The displayed frames of the views against plain scene-graph and clip work of the same amount.
//  - BM_FrameNodesDrawn: 300 frame nodes of 320 x 240 pictures, every presentation function set,
//    built, traversed and drawn once in a 1280 x 720 view, against the same pictures as plain
//    textured quads (one osg::Geometry each) built and drawn once in the same window; both upload
//    the same textures. The frames lie side by side in a 20 x 15 mosaic that fills the view, as
//    the 3-D panel lays a clip's frames out around the eye (stacked on one another, every frame
//    would be drawn over all the others, since frame pictures blend and go to the transparent bin
//    drawn back to front, while opaque quads drawn front to back are mostly hidden by the depth
//    test: a measure of overdraw, not of the frame nodes). Counters nodes_ms, plain_ms and
//    ratio = nodes_ms / plain_ms, goal at most 1.5.
//  - BM_FrameNodesRestyled: one update traversal of 35 frame nodes whose draw style and outline
//    colour change at every traversal, restyle_us.
//  - BM_FrameGetterLoads: the 60 frames of a clip of 1280 x 720 PNG files loaded through a frame
//    getter at normal priority until the last gotFrame has arrived, against the clip's own
//    getFrame and getFrameData of the same rows, whose pictures are kept as the frames keep
//    theirs: getter_ms, clip_ms and ratio, goal at most 1.1.
// Both sides of a ratio run in turns in one iteration, so that the load of a shared machine falls
// on both alike. Runs under Xvfb (./run.sh), on Mesa's software renderer unless the display has
// another.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QOpenGLWidget>
#include <osg/FrameStamp>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgDB/WriteFile>
#include <osgUtil/UpdateVisitor>

#include "app/framework/meta_types.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/meta_types.h"
#include "app/qosgutil/opengl_support.h"
#include "app/qosgutil/qgl_graphics_view.h"
#include "app/qosgutil/qosg_scene.h"
#include "app/views/frames/frame_getter.h"
#include "app/views/frames/frame_nodes.h"
#include "bench/plain_picture_widget.h"
#include "core/movie/image_file_mutex.h"
#include "testing/temporary_directory.h"

namespace {

using marquelle::app::views::FramePresentation;
using marquelle::app::views::FramePtr;
using marquelle::bench::finishDrawing;
using marquelle::bench::millisecondsOf;

constexpr int kNodeFrames = 300;
constexpr int kRestyledFrames = 35;
constexpr int kClipFrames = 60;
// The mosaic: 20 columns of 15 rows of frames 2 units wide and 1.5 high, at a depth where it
// fills the view.
constexpr int kMosaicColumns = 20;
constexpr float kMosaicDepth = 19.5f;

osg::Matrix mosaicPlace(int i) {
  const int column = i % kMosaicColumns;
  const int row = i / kMosaicColumns;
  return osg::Matrix::translate(2.0f * (static_cast<float>(column) - 9.5f),
                                1.5f * (static_cast<float>(row) - 7.0f), 0.0f);
}

osg::MatrixTransform* placed(osg::Node* node, int i) {
  auto* transform = new osg::MatrixTransform(mosaicPlace(i));
  transform->addChild(node);
  return transform;
}

std::vector<osg::ref_ptr<osg::Image>> smallPictures(int count) {
  std::vector<osg::ref_ptr<osg::Image>> pictures;
  for (int p = 0; p < count; ++p) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(320, 240, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char* data = image->data();
    for (int i = 0; i < 320 * 240; ++i, data += 4) {
      data[0] = static_cast<unsigned char>(i + p * 31);
      data[1] = static_cast<unsigned char>(i / 320 + p * 17);
      data[2] = static_cast<unsigned char>(p * 5);
      data[3] = 255;
    }
    pictures.push_back(image);
  }
  return pictures;
}

// Frame i shows picture i.
std::vector<FramePtr> framesShowing(const std::vector<osg::ref_ptr<osg::Image>>& pictures) {
  std::vector<FramePtr> frames;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    frames.push_back(
        std::make_shared<marquelle::app::views::Frame>(static_cast<int>(i), pictures[i], 1.0));
  }
  return frames;
}

// A presentation with every function set, answering what the defaults would.
void setEveryFunction(FramePresentation& presentation, int& style) {
  presentation.setDrawStyleFunction([&style](FramePtr) { return style; });
  presentation.setOutlineColourFunction([&style](FramePtr, int, osg::Vec4& colour) {
    colour = style == 2 ? osg::Vec4(1, 0, 0, 1) : osg::Vec4(0, 1, 0, 1);
  });
  presentation.setOpacityFunction([](FramePtr) { return 1.0f; });
  presentation.setDepthFunction([](FramePtr) { return kMosaicDepth; });
  presentation.setImageFunction([](FramePtr frame) { return frame->getImage(); });
  presentation.setOutlineWidthFunction([](FramePtr, int) { return 3.0f; });
  presentation.setHiddenPredicate([](FramePtr) { return false; });
  presentation.setScaleFunction([](FramePtr frame) { return frame->getScale(); });
  presentation.setRegionFunction(
      [](FramePtr, marquelle::core::geometry::region::Region&,
         marquelle::app::views::AlphaMap&) { return false; });
  presentation.setMeshFunctions([](FramePtr, int&) { return false; },
                                [](FramePtr, const osg::Vec3d& point) { return point; });
}

// A 1280 x 720 view of the 3-D panel's kind: the eye at the origin looking along +z.
class PanelView {
 public:
  PanelView() : mScene(new marquelle::app::qosgutil::QOSGScene) {
    osg::Camera* camera = mScene->getCamera();
    camera->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    camera->setProjectionResizePolicy(osg::Camera::FIXED);
    camera->setProjectionMatrixAsPerspective(60.0, 1280.0 / 720.0, 0.1, 100.0);
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 1, 0));
    mView = std::make_unique<marquelle::app::qosgutil::QGLGraphicsView>(mScene.get());
    mView->setFrameShape(QFrame::NoFrame);
    mView->resize(marquelle::bench::kPictureWidth, marquelle::bench::kPictureHeight);
    mView->move(0, 0);
    mView->show();
  }
  ~PanelView() { mView.reset(); }

  // Shows the scene and waits until a frame of it is drawn and finished.
  bool draw(osg::Node* root) {
    mScene->setSceneData(root);
    const unsigned int drawn = mScene->getFrameStamp()->getFrameNumber();
    mView->viewport()->update();
    const auto start = std::chrono::steady_clock::now();
    while (mScene->getFrameStamp()->getFrameNumber() == drawn) {
      QApplication::processEvents();
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) return false;
    }
    finishDrawing(*static_cast<QOpenGLWidget*>(mView->viewport()));
    return true;
  }

 private:
  osg::ref_ptr<marquelle::app::qosgutil::QOSGScene> mScene;
  std::unique_ptr<marquelle::app::qosgutil::QGLGraphicsView> mView;
};

osg::ref_ptr<osg::Group> buildFrameNodes(FramePresentation& presentation,
                                         const std::vector<FramePtr>& frames) {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    root->addChild(
        placed(marquelle::app::views::createFrameNode(presentation, frames[i]), static_cast<int>(i)));
  }
  return root;
}

// The same pictures as plain textured quads where the frame nodes draw them.
osg::ref_ptr<osg::Group> buildPlainQuads(const std::vector<osg::ref_ptr<osg::Image>>& pictures) {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(
        osg::Vec3(1.0f, -0.75f, kMosaicDepth), osg::Vec3(-2.0f, 0.0f, 0.0f), osg::Vec3(0.0f, 1.5f, 0.0f));
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(pictures[i].get());
    // The frame nodes' filters: no mipmaps to build on either side.
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setResizeNonPowerOfTwoHint(false);
    osg::StateSet* state = quad->getOrCreateStateSet();
    state->setTextureAttributeAndModes(0, texture.get());
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    root->addChild(placed(geode.get(), static_cast<int>(i)));
  }
  return root;
}

bool checkOpenGL(benchmark::State& state) {
  if (marquelle::app::qosgutil::isOpenGLUsable()) return true;
  state.SkipWithError("no OpenGL on this display");
  return false;
}

void BM_FrameNodesDrawn(benchmark::State& state) {
  if (!checkOpenGL(state)) return;
  const std::vector<osg::ref_ptr<osg::Image>> pictures = smallPictures(kNodeFrames);
  const std::vector<FramePtr> frames = framesShowing(pictures);
  int style = 2;
  FramePresentation presentation;
  setEveryFunction(presentation, style);
  PanelView view;
  bool drawn = view.draw(buildFrameNodes(presentation, frames).get()) &&
               view.draw(buildPlainQuads(pictures).get());
  double nodesMs = 0;
  double plainMs = 0;
  long runs = 0;
  for (auto _ : state) {
    nodesMs += millisecondsOf([&] {
      drawn = view.draw(buildFrameNodes(presentation, frames).get()) && drawn;
    });
    plainMs += millisecondsOf([&] { drawn = view.draw(buildPlainQuads(pictures).get()) && drawn; });
    ++runs;
  }
  if (!drawn) state.SkipWithError("a frame was not drawn");
  state.counters["nodes_ms"] = nodesMs / runs;
  state.counters["plain_ms"] = plainMs / runs;
  state.counters["ratio"] = nodesMs / plainMs;
}
BENCHMARK(BM_FrameNodesDrawn)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FrameNodesRestyled(benchmark::State& state) {
  const std::vector<osg::ref_ptr<osg::Image>> pictures = smallPictures(kRestyledFrames);
  const std::vector<FramePtr> frames = framesShowing(pictures);
  int style = 2;
  FramePresentation presentation;
  setEveryFunction(presentation, style);
  osg::ref_ptr<osg::Group> root = buildFrameNodes(presentation, frames);
  osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
  osgUtil::UpdateVisitor visitor;
  visitor.setFrameStamp(stamp.get());
  double microseconds = 0;
  long runs = 0;
  for (auto _ : state) {
    style = style == 2 ? 3 : 2;
    stamp->setFrameNumber(stamp->getFrameNumber() + 1);
    microseconds += 1000.0 * millisecondsOf([&] { root->accept(visitor); });
    ++runs;
  }
  state.counters["restyle_us"] = microseconds / runs;
}
BENCHMARK(BM_FrameNodesRestyled)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The clip's frames on disk, written once.
class ClipFiles {
 public:
  static ClipFiles& get() {
    static ClipFiles files;
    return files;
  }
  std::string directory() const { return mDirectory.path().string(); }

 private:
  ClipFiles() {
    std::lock_guard<std::recursive_mutex> lock(marquelle::core::movie::imageFileMutex());
    int index = 0;
    for (const osg::ref_ptr<osg::Image>& picture : marquelle::bench::makeTestPictures(kClipFrames)) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.png", ++index);
      osgDB::writeImageFile(*picture, mDirectory.file(name));
    }
  }
  marquelle::testing::TemporaryDirectory mDirectory;
};

void BM_FrameGetterLoads(benchmark::State& state) {
  marquelle::app::framework::registerMetaTypes();
  marquelle::app::models::registerMetaTypes();
  auto node = std::make_shared<marquelle::app::models::ImportedMovieNode>(ClipFiles::get().directory());
  marquelle::app::models::VideoClipModel* clip = node->getVideoClipModel();
  if (clip == nullptr || clip->getFrameCount() != kClipFrames) {
    state.SkipWithError("the clip of PNG files did not open");
    return;
  }
  marquelle::app::views::FrameGetter getter("Visible frame getter", clip);
  int got = 0;
  QObject receiver;
  QObject::connect(&getter, &marquelle::app::views::FrameGetter::gotFrame, &receiver,
                   [&got](int) { ++got; });
  getter.start(marquelle::app::views::FrameGetter::Priority::Inherit);
  double getterMs = 0;
  double clipMs = 0;
  bool loaded = true;
  long runs = 0;
  const std::string key = clip->getImageKey();
  for (auto _ : state) {
    // The getter files what it loads in the image registry, where a picture still held (the
    // clips keep their last frame's) would be found instead of read: every run reads the files.
    for (int row = 0; row < kClipFrames; ++row) {
      marquelle::app::models::ImageRegistry::clearImage(key, clip->getSourceFrameIndex(row) + 1);
    }
    getterMs += millisecondsOf([&] {
      std::vector<FramePtr> frames;
      got = 0;
      for (int row = 0; row < kClipFrames; ++row) {
        frames.push_back(std::make_shared<marquelle::app::views::Frame>(row, nullptr, 1.0));
        bool loadedNow = false;
        loaded = getter.fetch(frames.back(), loadedNow) == 1 && !loadedNow && loaded;
      }
      const auto start = std::chrono::steady_clock::now();
      while (got < kClipFrames) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) break;
      }
      loaded = got == kClipFrames && loaded;
    });
    clipMs += millisecondsOf([&] {
      // Kept, as the frames keep theirs: both sides hold the same 60 pictures at the end.
      std::vector<osg::ref_ptr<osg::Image>> images(kClipFrames);
      for (int row = 0; row < kClipFrames; ++row) {
        double aspect = 1.0;
        int number = 0;
        double time = 0.0;
        bool key = false;
        clip->getFrame(row)->getFrameData(images[row], aspect, number, time, key);
        loaded = images[row].valid() && loaded;
      }
    });
    ++runs;
  }
  getter.stop();
  getter.wait();
  if (!loaded) state.SkipWithError("a frame was not loaded");
  state.counters["getter_ms"] = getterMs / runs;
  state.counters["clip_ms"] = clipMs / runs;
  state.counters["ratio"] = getterMs / clipMs;
}
BENCHMARK(BM_FrameGetterLoads)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
