// The 3-D panel's composite scene over clip geometry scenes without clips: the depth slices it
// hands out as children come and go, children added twice, the relay of the children's
// updateDue, the switch following each child's visibility in an update traversal, the depth
// order operations, and the picking of per-frame callbacks along a hit.

#include "app/views/clipgeometry/scene.h"

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <osg/FrameStamp>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osgUtil/UpdateVisitor>

#include "core/exception/exception.h"

namespace marquelle::app::views {
namespace {

using Range = std::pair<double, double>;

ClipGeometryScenePtr newChild() { return std::make_shared<ClipGeometryScene>(nullptr); }

Range rangeOf(const ClipGeometryScene& child) {
  return {child.getMinDistance(), child.getMaxDistance()};
}

void expectRange(const ClipGeometryScene& child, double nearDistance, double farDistance) {
  EXPECT_TRUE(child.hasDistanceRange());
  EXPECT_NEAR(child.getMinDistance(), nearDistance, 1e-12);
  EXPECT_NEAR(child.getMaxDistance(), farDistance, 1e-12);
}

void update(osg::Node& root) {
  osgUtil::UpdateVisitor visitor;
  osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
  stamp->setFrameNumber(1);
  visitor.setFrameStamp(stamp.get());
  root.accept(visitor);
}

TEST(CompositeScene, ChildrenShareTheDepthRangeFirstNearest) {
  Scene scene;
  scene.setDistanceRange(2.0, 15.0);
  const ClipGeometryScenePtr first = newChild();
  const ClipGeometryScenePtr second = newChild();
  scene.addChild(first);
  expectRange(*first, 2.0, 14.87);
  scene.addChild(second);
  expectRange(*first, 2.0, 8.435);
  expectRange(*second, 8.5, 14.935);

  scene.bringToFront(1);
  expectRange(*second, 2.0, 8.435);
  expectRange(*first, 8.5, 14.935);
  scene.sendToBack(0);
  expectRange(*first, 2.0, 8.435);
  scene.moveChild(1, 0);
  expectRange(*second, 2.0, 8.435);

  scene.removeChild(second);
  expectRange(*first, 2.0, 14.87);
  // The removed child keeps what it had; it is no longer the composite's.
  expectRange(*second, 2.0, 8.435);

  scene.clearDistanceRange();
  EXPECT_FALSE(first->hasDistanceRange());
  EXPECT_FALSE(scene.hasDistanceRange());
}

TEST(CompositeScene, AChildAddedBeforeTheRangeKeepsItsOwnUntilTheRangeIsSet) {
  Scene scene;
  const ClipGeometryScenePtr child = newChild();
  scene.addChild(child);
  EXPECT_FALSE(child->hasDistanceRange());
  scene.setDistanceRange(2.0, 15.0);
  expectRange(*child, 2.0, 14.87);
  // A range whose ends are swapped is the children's to refuse.
  EXPECT_THROW(scene.setDistanceRange(15.0, 2.0), core::exception::Exception);
}

TEST(CompositeScene, AChildAddedTwiceIsRemovedWithBothEntriesAndReportsOnce) {
  Scene scene;
  const ClipGeometryScenePtr child = newChild();
  const ClipGeometryScenePtr other = newChild();
  scene.addChild(child);
  scene.addChild(other);
  scene.addChild(child);
  ASSERT_EQ(scene.getChildren().size(), 3u);
  ASSERT_EQ(scene.getRoot()->asGroup()->getNumChildren(), 3u);

  QSignalSpy due(&scene, &SceneGraphManager::updateDue);
  emit child->updateDue();
  EXPECT_EQ(due.count(), 1);

  scene.removeChild(child);
  ASSERT_EQ(scene.getChildren().size(), 1u);
  EXPECT_EQ(scene.getChildren()[0].scene, other);
  ASSERT_EQ(scene.getRoot()->asGroup()->getNumChildren(), 1u);
  EXPECT_EQ(scene.getRoot()->asGroup()->getChild(0), other->getRoot().get());
  EXPECT_EQ(due.count(), 2);  // the removal's own report
  emit child->updateDue();
  EXPECT_EQ(due.count(), 2);
  emit other->updateDue();
  EXPECT_EQ(due.count(), 3);
}

TEST(CompositeScene, TheSwitchFollowsEachChildsVisibilityByIdentity) {
  Scene scene;
  const ClipGeometryScenePtr first = newChild();
  const ClipGeometryScenePtr second = newChild();
  scene.addChild(first);
  scene.addChild(second);
  QSignalSpy due(&scene, &SceneGraphManager::updateDue);
  scene.setChildVisible(1, false);
  scene.setChildVisible(1, false);
  scene.setChildVisible(7, true);
  EXPECT_EQ(due.count(), 1);
  // The order of depth changes; the switch children and their values follow the entries.
  scene.bringToFront(1);
  osg::ref_ptr<osg::Node> root = scene.getRoot();
  update(*root);
  auto* switchNode = static_cast<osg::Switch*>(root.get());
  EXPECT_TRUE(switchNode->getChildValue(first->getRoot().get()));
  EXPECT_FALSE(switchNode->getChildValue(second->getRoot().get()));
  ASSERT_NE(scene.findChild(second->getRoot().get()), nullptr);
  EXPECT_EQ(scene.findChild(second->getRoot().get())->scene, second);
  EXPECT_EQ(scene.findChild(root.get()), nullptr);
}

TEST(ClipGeometryScenePicking, TheFirstFrameCallbackAboveEachHitIsCollected) {
  ClipGeometryScene clipScene(nullptr);
  auto frame = std::make_shared<Frame>(4, nullptr, 1.0);
  osg::ref_ptr<osg::MatrixTransform> frameNode = new osg::MatrixTransform;
  osg::ref_ptr<ClipGeometryScene::ClipNodeCB> callback =
      new ClipGeometryScene::ClipNodeCB(&clipScene, frame);
  frameNode->setUpdateCallback(callback.get());
  osg::ref_ptr<osg::Geode> picture = new osg::Geode;
  frameNode->addChild(picture.get());
  osg::ref_ptr<osg::Geode> elsewhere = new osg::Geode;

  osgUtil::LineSegmentIntersector::Intersections hits;
  osgUtil::LineSegmentIntersector::Intersection onFrame;
  onFrame.ratio = 0.25;
  onFrame.nodePath = {clipScene.getRoot().get(), frameNode.get(), picture.get()};
  osgUtil::LineSegmentIntersector::Intersection onNothing;
  onNothing.ratio = 0.5;
  onNothing.nodePath = {elsewhere.get()};
  hits.insert(onFrame);
  hits.insert(onNothing);
  std::vector<ClipGeometryScene::ClipNodeCB*> callbacks;
  ClipGeometryScene::collectClipNodeCallbacks(hits, callbacks);
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0]->getScene(), &clipScene);
  EXPECT_EQ(callbacks[0]->getFrame()->getNumber(), 4);
}

TEST(ClipGeometryScenePicking, ADepthBandReportsAndIsDroppedOnRequest) {
  ClipGeometryScene clipScene(nullptr);
  QSignalSpy due(&clipScene, &SceneGraphManager::updateDue);
  clipScene.requestUpdate();
  EXPECT_EQ(due.count(), 0);
  EXPECT_THROW(clipScene.setDistanceRange(3.0, 2.0), core::exception::Exception);
  EXPECT_FALSE(clipScene.hasDistanceRange());
  clipScene.setDistanceRange(2.0, 3.0);
  EXPECT_EQ(due.count(), 1);
  clipScene.requestUpdate();
  EXPECT_FALSE(clipScene.hasDistanceRange());
  EXPECT_EQ(due.count(), 2);
}

}  // namespace
}  // namespace marquelle::app::views
