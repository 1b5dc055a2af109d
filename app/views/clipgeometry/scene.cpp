/*
 * Keeps the child scenes twice: in an entry list whose order is the depth order, and in a switch
 * whose children stay in the order they were added. The two are matched by root node, not by
 * index, since reordering touches only the list. Visibility is recorded in the entry and reaches
 * the switch in the next update traversal, through the callback the constructor installs. Adding,
 * removing or moving an entry deals the depth range out again while one is set.
 */
#include "app/views/clipgeometry/scene.h"

#include <algorithm>

#include <osg/NodeCallback>

namespace marquelle::app::views {

// Keeps each switch child on or off as its entry says; switch children of no entry keep their
// value.
class Scene::ShowCB : public osg::NodeCallback {
 public:
  explicit ShowCB(Scene* scene) : mScene(scene) {}

  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    auto* root = static_cast<osg::Switch*>(node);
    for (unsigned int i = 0; i < root->getNumChildren(); ++i) {
      if (const Child* child = mScene->findChild(root->getChild(i))) {
        root->setValue(i, child->visible);
      }
    }
    traverse(node, visitor);
  }

 private:
  Scene* mScene;
};

Scene::Scene() : mRoot(new osg::Switch) {
  mRoot->setUpdateCallback(new ShowCB(this));
  mRoot->setDataVariance(osg::Object::DYNAMIC);
}

Scene::~Scene() {
  // The switch may outlive the composite (a viewer still holds it); its callback must not.
  mRoot->setUpdateCallback(nullptr);
}

osg::ref_ptr<osg::Node> Scene::getRoot() { return mRoot; }

void Scene::addChild(const ClipGeometryScenePtr& child) {
  if (!child) return;
  mChildren.push_back(Child{child, true});
  mRoot->addChild(child->getRoot().get());
  // A child added twice still reports once per change.
  connect(child.get(), &SceneGraphManager::updateDue, this, &Scene::handleChildChanged,
          Qt::UniqueConnection);
  if (mHasDistanceRange) distribute();
  emit updateDue();
}

void Scene::removeChild(const ClipGeometryScenePtr& child) {
  if (!child) return;
  const osg::ref_ptr<osg::Node> root = child->getRoot();
  for (auto entry = mChildren.begin(); entry != mChildren.end();) {
    if (entry->scene == child) {
      entry = mChildren.erase(entry);
      // The switch drops one occurrence of a node per call, so this runs once for each erased
      // entry.
      mRoot->removeChild(root.get());
    } else {
      ++entry;
    }
  }
  disconnect(child.get(), nullptr, this, nullptr);
  if (mHasDistanceRange) distribute();
  emit updateDue();
}

void Scene::setDistanceRange(double nearDistance, double farDistance) {
  mHasDistanceRange = true;
  mMinDistance = nearDistance;
  mMaxDistance = farDistance;
  distribute();
}

void Scene::clearDistanceRange() {
  if (!mHasDistanceRange) return;
  mHasDistanceRange = false;
  for (const Child& child : mChildren) child.scene->requestUpdate();
}

void Scene::redistribute() {
  if (mHasDistanceRange) distribute();
}

void Scene::distribute() {
  const int count = static_cast<int>(mChildren.size());
  // Returns before the division by the count; the range stays stored for children added later.
  if (count == 0) return;
  const double step = (mMaxDistance - mMinDistance) / count;
  for (int i = 0; i < count; ++i) {
    // Each slice ends a hundredth of a step before the next begins, so neighbours never touch. For
    // 2 to 15 and two children the step is 6.5: the first gets 2 to 8.435, the second 8.5 to
    // 14.935.
    mChildren[i].scene->setDistanceRange(mMinDistance + i * step,
                                         mMinDistance + (i + 1) * step - 0.01 * step);
  }
}

void Scene::setChildVisible(int index, bool visible) {
  if (!inside(index) || mChildren[index].visible == visible) return;
  mChildren[index].visible = visible;
  emit updateDue();
}

void Scene::bringToFront(int index) {
  if (index == 0 || !inside(index)) return;
  moveChild(index, 0);
}

void Scene::sendToBack(int index) {
  if (!inside(index) || index == static_cast<int>(mChildren.size()) - 1) return;
  moveChild(index, static_cast<int>(mChildren.size()) - 1);
}

void Scene::moveChild(int from, int to) {
  if (from == to || !inside(from) || !inside(to)) return;
  const Child moved = mChildren[from];
  mChildren.erase(mChildren.begin() + from);
  // The target index counts in the list already shortened by the erase: moving 0 to 2 in A, B, C
  // leaves B, C and then gives B, C, A.
  mChildren.insert(mChildren.begin() + to, moved);
  redistribute();
}

const Scene::Child* Scene::findChild(const osg::Node* node) const {
  for (const Child& child : mChildren) {
    if (child.scene->getRoot().get() == node) return &child;
  }
  return nullptr;
}

void Scene::clear() { mChildren.clear(); }

void Scene::handleChildChanged() { emit updateDue(); }

}  // namespace marquelle::app::views
