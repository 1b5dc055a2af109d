#include "app/views/clipgeometry/clip_geometry_scene.h"

#include <utility>

#include "core/exception/exception.h"

namespace marquelle::app::views {

ClipGeometryScene::ClipNodeCB::ClipNodeCB(ClipGeometryScene* scene, FramePtr frame)
    : mScene(scene), mFrame(std::move(frame)) {}

ClipGeometryScene::ClipGeometryScene(models::VideoClipModel* clip)
    : mClipModel(clip), mRoot(new osg::Group) {
  mRoot->setDataVariance(osg::Object::DYNAMIC);
}

ClipGeometryScene::~ClipGeometryScene() = default;

osg::ref_ptr<osg::Node> ClipGeometryScene::getRoot() { return mRoot; }

void ClipGeometryScene::setDistanceRange(double nearDistance, double farDistance) {
  if (nearDistance > farDistance) {
    throw core::exception::Exception("Min distance must not be greater than maxDistance");
  }
  mNoDistanceRange = false;
  mMinDistance = nearDistance;
  mMaxDistance = farDistance;
  emit updateDue();
}

void ClipGeometryScene::requestUpdate() {
  if (mNoDistanceRange) return;
  mNoDistanceRange = true;
  emit updateDue();
}

void ClipGeometryScene::collectClipNodeCallbacks(
    const osgUtil::LineSegmentIntersector::Intersections& intersections,
    std::vector<ClipNodeCB*>& callbacks) {
  for (const osgUtil::LineSegmentIntersector::Intersection& hit : intersections) {
    const osg::NodePath& path = hit.nodePath;
    for (auto node = path.rbegin(); node != path.rend(); ++node) {
      if (auto* callback = dynamic_cast<ClipNodeCB*>((*node)->getUpdateCallback())) {
        callbacks.push_back(callback);
        break;
      }
    }
  }
}

}  // namespace marquelle::app::views
