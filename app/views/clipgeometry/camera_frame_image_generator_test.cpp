// The Direct Renderer without drawing: its slice arithmetic for every budget the settings may
// hold, its queue of requests, enabling and disabling, its menu, and the viewer's own scene
// given back when the selection leaves the camera move or the move is deleted.

#include "app/views/clipgeometry/camera_frame_image_generator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QVariant>
#include <memory>
#include <osg/Camera>
#include <osg/Group>
#include <osgViewer/Viewer>

#include "app/models/nodes/camera_move_node.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::views {
namespace {

class Generator : public ::testing::Test {
 protected:
  Generator() {
    QCoreApplication::setOrganizationName("Brenwick Labs");
    QCoreApplication::setApplicationName("direct renderer test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.path().string()));
    QSettings().clear();
    viewer->setSceneData(panelScene.get());
  }
  ~Generator() override {
    generator.reset();
    QSettings().clear();
  }
  void select(int width, int height, int frames = 8) {
    node = std::make_unique<models::CameraMoveNode>(width, height, frames, 1.0, 25.0);
    generator->setNode(node.get());
  }

  marquelle::testing::TemporaryDirectory settingsDir;
  osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
  osg::ref_ptr<osg::Group> panelScene = new osg::Group;
  std::unique_ptr<CameraFrameImageGenerator> generator =
      std::make_unique<CameraFrameImageGenerator>(nullptr, nullptr, viewer.get(), nullptr);
  std::unique_ptr<models::CameraMoveNode> node;
};

TEST_F(Generator, SlicesAreWholeRowsWithinTheBudgetAndAtLeastOneRow) {
  struct Case {
    QVariant budget;
    int rows;
    int slices;
  };
  const Case cases[] = {
      {QVariant(), 520, 3},  // the default million: 520, 520 and 40 rows
      {3000000, 1080, 1},    // the whole frame in one slice
      {1920 * 540, 540, 2},  // a full last slice
      {100000, 52, 21},      // the fall-back budget
      {1919, 1, 1080},       // under one row, as a hand-edited setting may say
      {0, 1, 1080},         {-1, 1, 1080}, {QString("lots"), 1, 1080},
  };
  select(1920, 1080);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget.toString().toStdString());
    if (c.budget.isValid())
      QSettings().setValue("3DViewer/SliceSizePixels", c.budget);
    else
      QSettings().remove("3DViewer/SliceSizePixels");
    EXPECT_EQ(generator->getSliceRowCount(), c.rows);
    EXPECT_EQ(generator->getSliceCount(), c.slices);
    generator->handleCameraGeometryChange(0, 1);
    ASSERT_NE(generator->getOffscreenCamera(), nullptr);
    EXPECT_EQ(generator->getOffscreenCamera()->getViewport()->height(), c.rows);
    EXPECT_EQ(generator->getOffscreenCamera()->getViewport()->width(), 1920);
  }
}

TEST_F(Generator, AttachesAboveThePanelSceneAndGivesItBackWhenTheSelectionLeaves) {
  EXPECT_EQ(generator->getSliceCount(), 0);
  select(320, 240);
  ASSERT_TRUE(generator->isAttached());
  EXPECT_TRUE(node->isImageGeneratorActive());
  osg::Group* root = viewer->getSceneData()->asGroup();
  ASSERT_NE(root, panelScene.get());
  ASSERT_EQ(root->getNumChildren(), 2u);
  EXPECT_EQ(root->getChild(0), panelScene.get());
  osg::Camera* camera = generator->getOffscreenCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->getName(), "Offscreen");
  EXPECT_EQ(camera->getCullMask(), 2u);
  EXPECT_EQ(camera->getRenderOrder(), osg::Camera::PRE_RENDER);
  EXPECT_EQ(camera->getChild(0), panelScene.get());

  generator->handleImageRequest(3);
  generator->setNode(nullptr);
  EXPECT_FALSE(generator->isAttached());
  EXPECT_TRUE(generator->getQueue().empty());
  EXPECT_EQ(viewer->getSceneData(), panelScene.get());
}

TEST_F(Generator, ARequestIsQueuedOnceAndDroppedWhileDisabled) {
  select(320, 240);
  generator->handleImageRequest(3);
  generator->handleImageRequest(5);
  generator->handleImageRequest(3);
  EXPECT_EQ(generator->getQueue(), (std::deque<int>{3, 5}));
  EXPECT_EQ(generator->getRequestedFrame(), 3);

  generator->setEnabled(false);
  EXPECT_FALSE(generator->isAttached());
  EXPECT_FALSE(node->isImageGeneratorActive());
  EXPECT_EQ(viewer->getSceneData(), panelScene.get());
  generator->handleImageRequest(6);
  EXPECT_EQ(generator->getQueue(), (std::deque<int>{3, 5}));

  // Enabling asks the node for the player's frame (0), which it does not hold.
  generator->setEnabled(true);
  EXPECT_TRUE(generator->isAttached());
  EXPECT_TRUE(node->isImageGeneratorActive());
  EXPECT_EQ(generator->getQueue(), (std::deque<int>{3, 5, 0}));
}

TEST_F(Generator, RequestsOutsideTheMoveRenderFrameZero) {
  select(320, 240, 4);
  for (const int frame : {-3, 4, 99}) {
    generator->handleImageRequest(frame);
    EXPECT_EQ(generator->getRequestedFrame(), 0);
  }
}

TEST_F(Generator, TheMenuHoldsTheEnableAndSliceSizeActions) {
  QMenu menu;
  EXPECT_TRUE(generator->addMenu(&menu, {}));
  ASSERT_EQ(menu.actions().size(), 1);
  QMenu* sub = menu.actions().front()->menu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->title(), "Direct Renderer");
  ASSERT_EQ(sub->actions().size(), 2);
  EXPECT_EQ(sub->actions()[0]->text(), "Enable Direct Renderer");
  EXPECT_TRUE(sub->actions()[0]->isCheckable());
  EXPECT_TRUE(sub->actions()[0]->isChecked());
  EXPECT_EQ(sub->actions()[1]->text(), "Slice Size for Direct Renderer ...");

  // Unchecking disables; a second menu reuses the same actions.
  sub->actions()[0]->trigger();
  EXPECT_FALSE(generator->isEnabled());
  QMenu again;
  generator->addMenu(&again, {});
  EXPECT_EQ(again.actions().front()->menu()->actions()[0], generator->getEnableAction());
}

// The move deleted while shown: the generator forgets it and gives the viewer its scene back
// (ASan reports any later touch of the freed node).
TEST_F(Generator, ADeletedMoveIsForgotten) {
  select(320, 240);
  generator->handleImageRequest(2);
  node.reset();
  EXPECT_EQ(generator->getNode(), nullptr);
  EXPECT_FALSE(generator->isAttached());
  EXPECT_EQ(viewer->getSceneData(), panelScene.get());
  generator->handleImageRequest(2);
  generator->setNode(nullptr);
  EXPECT_EQ(generator->getSliceCount(), 0);
}

}  // namespace
}  // namespace marquelle::app::views
