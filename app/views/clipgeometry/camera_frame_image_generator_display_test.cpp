// Display tests of the Direct Renderer on Xvfb: a shown scene-graph view whose scene is one
// textured frame plane (the clip geometry convention: the eye at the origin looking along +z,
// +y up, a frame of half-width 1 at its focal length with image column 0 at x = +1), turned by a
// known rotation. A camera move with that rotation and focal length must render the frame's
// picture itself, row 0 at the bottom; sliced renders must assemble into the one-slice render;
// OpenGL errors (injected through the error check) lower the budget, then disable the renderer.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <osgDB/ReadFile>
#include <string>
#include <vector>

#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/output_clip_render_from_ui.h"
#include "app/views/clipgeometry/camera_frame_image_generator.h"
#include "core/clip/render_state.h"
#include "core/clip/renderer.h"
#include "core/geometry/quaternion.h"
#include "core/movie/output_movie.h"
#include "core/sequence/sequence.h"
#include "testing/display.h"
#include "testing/frame_plane.h"
#include "testing/scene_view.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::views {
namespace {

using core::geometry::Quaternion;
using marquelle::testing::framePlane;
using marquelle::testing::patternImage;

// Mean absolute difference per channel over all pixels, 0 to 255; a large value for images of
// different shapes.
double meanAbsoluteError(const osg::Image& a, const osg::Image& b) {
  if (a.s() != b.s() || a.t() != b.t() || a.s() == 0) return 1e9;
  double sum = 0.0;
  for (int row = 0; row < a.t(); ++row) {
    const unsigned char* pa = a.data(0, row);
    const unsigned char* pb = b.data(0, row);
    for (int i = 0; i < 3 * a.s(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
  }
  return sum / (3.0 * a.s() * a.t());
}

int maximumDifference(const osg::Image& a, const osg::Image& b) {
  if (a.s() != b.s() || a.t() != b.t()) return 1000;
  int most = 0;
  for (int row = 0; row < a.t(); ++row) {
    const unsigned char* pa = a.data(0, row);
    const unsigned char* pb = b.data(0, row);
    for (int i = 0; i < 3 * a.s(); ++i) most = std::max(most, std::abs(int(pa[i]) - int(pb[i])));
  }
  return most;
}

QImage toQImage(const osg::Image& image) {
  QImage picture(image.s(), image.t(), QImage::Format_RGB888);
  for (int row = 0; row < image.t(); ++row) {
    // Row 0 of the scene graph's image is the bottom row of the picture.
    std::memcpy(picture.scanLine(image.t() - 1 - row), image.data(0, row), 3 * image.s());
  }
  return picture;
}

class DirectRenderer : public ::testing::Test {
 protected:
  DirectRenderer() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("direct renderer display test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    QSettings().setValue("3DViewer/BackgroundColour", 0x000000);
    view = std::make_unique<marquelle::testing::PixelSceneView>();
  }
  ~DirectRenderer() override {
    generator.reset();
    view.reset();
    QSettings().clear();
  }

  // A move of the given size whose frames all look with the rotation and focal length, over a
  // scene of the pattern plane placed where that camera sees it whole.
  void makeMove(int width, int height, int frames, double f, const Quaternion& rotation) {
    picture = patternImage(width, height);
    view->root().removeChildren(0, view->root().getNumChildren());
    view->root().addChild(framePlane(picture, f, rotation).get());
    node = std::make_unique<models::CameraMoveNode>(width, height, frames, f, 25.0);
    for (int i = 0; i < node->getControlFrameCount(); ++i) node->setRotation(i, rotation);
    generator = std::make_unique<CameraFrameImageGenerator>(nullptr, nullptr, &view->scene(),
                                                            &view->view());
    generator->setNode(node.get());
    QObject::connect(node.get(), &models::CameraMoveNode::imageRendered,
                     [this](int frame) { rendered.push_back(frame); });
  }

  // Asks the node for the frame and waits for the image that the renderer posts.
  osg::ref_ptr<osg::Image> renderFrame(int frame, double limitSeconds = 60.0) {
    rendered.clear();
    if (osg::ref_ptr<osg::Image> held = node->getFrameImage(frame)) return held;
    QElapsedTimer clock;
    clock.start();
    while (rendered.empty() && clock.elapsed() < limitSeconds * 1000.0) {
      view->viewport().update();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (rendered.empty()) return nullptr;
    return node->getFrameImage(rendered.front());
  }

  void saveGrab(const osg::Image& image, const char* label) {
    marquelle::testing::saveScreenshot(toQImage(image), label);
  }

  marquelle::testing::TemporaryDirectory settingsDir;
  std::unique_ptr<marquelle::testing::PixelSceneView> view;
  osg::ref_ptr<osg::Image> picture;
  std::unique_ptr<models::CameraMoveNode> node;
  std::unique_ptr<CameraFrameImageGenerator> generator;
  std::vector<int> rendered;
};

// The move's camera, turned as the frame, sees the frame's own picture: a wrong sign, axis or
// row order turns or mirrors it away.
TEST_F(DirectRenderer, AMoveFrameSeesTheFramePlaneAsItsOwnPicture) {
  ASSERT_TRUE(view->isShown());
  const Quaternion turn = Quaternion(core::geometry::Point3<double>(0.3, 1.0, 0.2), 0.6);
  makeMove(160, 96, 8, 1.2, turn);
  ASSERT_TRUE(generator->isAttached());
  EXPECT_EQ(generator->getOffscreenCamera()->getName(), "Offscreen");
  EXPECT_EQ(generator->getOffscreenCamera()->getCullMask(), 2u);
  const osg::ref_ptr<osg::Image> image = renderFrame(5);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rendered.front(), 5);
  saveGrab(*image, "move_frame_5");
  saveGrab(*picture, "source_picture");
  EXPECT_LT(meanAbsoluteError(*image, *picture), 8.0);

  // Mirrored left to right, upside down, or turned the other way, it would not match.
  osg::ref_ptr<osg::Image> flipped = new osg::Image(*picture, osg::CopyOp::DEEP_COPY_ALL);
  flipped->flipVertical();
  EXPECT_GT(meanAbsoluteError(*image, *flipped), 40.0);
  flipped = new osg::Image(*picture, osg::CopyOp::DEEP_COPY_ALL);
  flipped->flipHorizontal();
  EXPECT_GT(meanAbsoluteError(*image, *flipped), 40.0);
}

// The Direct clip writes what the renderer posts: each file, read back, is the frame's picture
// as the move's camera sees it.
TEST_F(DirectRenderer, ADirectClipWritesTheRenderedFrames) {
  ASSERT_TRUE(view->isShown());
  const Quaternion turn(core::geometry::Point3<double>(0.0, 1.0, 0.0), -0.4);
  makeMove(96, 64, 3, 1.1, turn);
  core::movie::OutputMovie::Configuration configuration;
  configuration.mFileSpec = "%d.png";
  const std::string folder = settingsDir.file("direct");
  models::OutputClipRenderFromUi clip(*node, folder, configuration, core::sequence::Sequence(0, 2),
                                      false);
  ASSERT_TRUE(clip.isReady());
  int finalState = -1;
  std::string error;
  clip.start([&](const core::clip::Renderer::Progress& progress) {
    if (progress.mState != core::clip::render_state::kRunning) {
      finalState = progress.mState;
      error = progress.mErrorText;
    }
  });
  QElapsedTimer clock;
  clock.start();
  while (finalState < 0 && clock.elapsed() < 60000) {
    view->viewport().update();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_EQ(finalState, core::clip::render_state::kComplete) << error;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    osg::ref_ptr<osg::Image> written =
        osgDB::readImageFile(folder + "/" + std::to_string(frame + 1) + ".png");
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->s(), 96);
    ASSERT_EQ(written->t(), 64);
    osg::ref_ptr<osg::Image> rgb = new osg::Image;
    rgb->allocateImage(96, 64, 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
    const int channels = osg::Image::computeNumComponents(written->getPixelFormat());
    for (int row = 0; row < 64; ++row) {
      for (int column = 0; column < 96; ++column) {
        for (int c = 0; c < 3; ++c)
          rgb->data(column, row)[c] = written->data(column, row)[c * (channels >= 3 ? 1 : 0)];
      }
    }
    if (frame == 1) saveGrab(*rgb, "written_frame_2");
    EXPECT_LT(meanAbsoluteError(*rgb, *picture), 8.0);
  }
}

TEST_F(DirectRenderer, SlicesOfAFullHdFrameAssembleIntoTheOneSliceRender) {
  ASSERT_TRUE(view->isShown());
  makeMove(1920, 1080, 3, 1.0, Quaternion(core::geometry::Point3<double>(1.0, 0.0, 0.0), 0.2));
  EXPECT_EQ(generator->getSliceRowCount(), 520);
  EXPECT_EQ(generator->getSliceCount(), 3);
  EXPECT_EQ(generator->getOffscreenCamera()->getViewport()->height(), 520);
  const osg::ref_ptr<osg::Image> sliced = renderFrame(1);
  ASSERT_NE(sliced, nullptr);
  saveGrab(*sliced, "three_slices");

  QSettings().setValue("3DViewer/SliceSizePixels", 1920 * 1080);
  generator->handleCameraGeometryChange(0, 3);
  EXPECT_EQ(generator->getSliceCount(), 1);
  EXPECT_EQ(generator->getOffscreenCamera()->getViewport()->height(), 1080);
  node->releaseAllFrameImages();
  const osg::ref_ptr<osg::Image> whole = renderFrame(1);
  ASSERT_NE(whole, nullptr);
  saveGrab(*whole, "one_slice");
  EXPECT_LE(maximumDifference(*sliced, *whole), 1);
  EXPECT_LT(meanAbsoluteError(*whole, *picture), 8.0);
}

// A frame whose height is a multiple of the rows per slice: the last slice is full and reaches
// the frame too.
TEST_F(DirectRenderer, AFullLastSliceReachesTheTopRows) {
  ASSERT_TRUE(view->isShown());
  QSettings().setValue("3DViewer/SliceSizePixels", 160 * 24);
  makeMove(160, 96, 2, 1.0, Quaternion());
  EXPECT_EQ(generator->getSliceCount(), 4);
  const osg::ref_ptr<osg::Image> image = renderFrame(0);
  ASSERT_NE(image, nullptr);
  EXPECT_LT(meanAbsoluteError(*image, *picture), 8.0);
}

TEST_F(DirectRenderer, AFrameOutsideTheMoveIsDeliveredAsFrameZero) {
  ASSERT_TRUE(view->isShown());
  makeMove(64, 48, 4, 1.0, Quaternion());
  generator->handleImageRequest(17);
  const osg::ref_ptr<osg::Image> image = renderFrame(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rendered.front(), 0);
}

// The error check answers "error" once at the end of a slice: the budget drops to 100000 and
// the frame restarts in the smaller slices; a second error disables the renderer and gives the
// viewer its own scene back.
TEST_F(DirectRenderer, GLErrorsFirstLowerTheBudgetThenDisableTheRenderer) {
  ASSERT_TRUE(view->isShown());
  makeMove(640, 480, 3, 1.0, Quaternion());
  QMenu menu;
  generator->addMenu(&menu, {});
  ASSERT_TRUE(generator->getEnableAction()->isChecked());
  int errorsLeft = 1;
  generator->setGLErrorCheck([&errorsLeft](osg::State&, const char* where) {
    if (errorsLeft > 0 && std::string(where) == "CameraFrameImageGeneratorCB") {
      --errorsLeft;
      return true;
    }
    return false;
  });
  const osg::ref_ptr<osg::Image> image = renderFrame(2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(QSettings().value("3DViewer/SliceSizePixels").toInt(), 100000);
  EXPECT_EQ(generator->getSliceCount(), 4);
  EXPECT_LT(meanAbsoluteError(*image, *picture), 8.0);

  // The second error: the message is shown (and closed here) and the renderer goes.
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shown = box->findChild<QObject*>("qt_msgbox_label") != nullptr
                  ? box->findChild<QObject*>("qt_msgbox_label")->property("text").toString()
                  : QString("?");
      box->close();
    }
  });
  closer.start(50);
  errorsLeft = 1;
  node->releaseAllFrameImages();
  rendered.clear();
  node->getFrameImage(1);
  QElapsedTimer clock;
  clock.start();
  while (generator->isEnabled() && clock.elapsed() < 60000) {
    view->viewport().update();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_FALSE(generator->isEnabled());
  EXPECT_EQ(shown, "Disabling the Direct Renderer - Image too wide");
  EXPECT_FALSE(generator->getEnableAction()->isChecked());
  EXPECT_FALSE(generator->isAttached());
  EXPECT_FALSE(node->isImageGeneratorActive());
  EXPECT_EQ(view->scene().getSceneData(), &view->root());
}

TEST_F(DirectRenderer, ANodeWithoutPixelsOrWithNaNGeometryRendersNothing) {
  ASSERT_TRUE(view->isShown());
  makeMove(64, 48, 4, 1.0, Quaternion());
  node->setFrameSize(0, 0);
  generator->handleCameraGeometryChange(0, 4);
  EXPECT_EQ(generator->getSliceCount(), 0);
  EXPECT_EQ(generator->getOffscreenCamera(), nullptr);
  generator->handleImageRequest(1);
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(marquelle::testing::drawFrame(view->viewport(), view->scene()));
  EXPECT_TRUE(rendered.empty());

  // A hand-edited move whose rotation is not a number: the frame is dropped, no NaN reaches the
  // camera, later frames still render.
  makeMove(64, 48, 4, 1.0, Quaternion());
  node->setRotation(0, Quaternion(std::nan(""), 0.0, 0.0, 0.0));
  generator->handleImageRequest(0);
  const osg::ref_ptr<osg::Image> image = renderFrame(3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rendered, std::vector<int>{3});
  const osg::Matrixd view = generator->getOffscreenCamera()->getViewMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(view.ptr()[i]));
}

}  // namespace
}  // namespace marquelle::app::views
