#include "app/views/clipgeometry/scene_viewer.h"

#include <osg/Camera>
#include <osgViewer/Viewer>

#include "app/framework/base_node.h"
#include "app/models/scene_node.h"

namespace marquelle::app::views {

SceneViewer::SceneViewer(Scene* sceneGraph, osgViewer::Viewer* viewer, QWidget* viewWidget)
    : mSceneGraph(sceneGraph), mViewer(viewer), mViewWidget(viewWidget) {
  if (mViewer != nullptr && mViewer->getCamera() != nullptr) {
    // Nodes meant only for the rendered frame of the virtual camera (mask 2) stay out of the
    // panel.
    mViewer->getCamera()->setCullMask(1);
    mViewer->getCamera()->setName("Main ");
  }
}

SceneViewer::~SceneViewer() = default;

void SceneViewer::setNode(framework::BaseNode* node) { mNode = node; }

void SceneViewer::setVisible(bool) {}

bool SceneViewer::addMenus(QMenu*, ActionLookup) { return false; }

bool SceneViewer::hasSceneAncestor() const {
  return mNode != nullptr && mNode->findAncestor<models::SceneNode>() != nullptr;
}

}  // namespace marquelle::app::views
