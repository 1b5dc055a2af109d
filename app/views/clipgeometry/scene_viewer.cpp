/*
 * Passes each selection, visibility change and context menu on to three elements, and keeps the
 * composite's children in step with the scenes they report. The list of shown scenes records what
 * was last put in, so both the next update and the destructor know what to take out. On a new node
 * the elements switch first, then the composite, then the frame generator.
 */
#include "app/views/clipgeometry/scene_viewer.h"

#include <QAction>
#include <QMenu>
#include <osg/Camera>
#include <osgViewer/Viewer>

#include "app/framework/base_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/views/clipgeometry/action_viewer.h"
#include "app/views/clipgeometry/camera_frame_image_generator.h"
#include "app/views/clipgeometry/camera_viewer.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/clipgeometry/scene_element.h"
#include "app/views/clipgeometry/set_viewer.h"

namespace marquelle::app::views {

SceneViewer::SceneViewer(Scene* sceneGraph, osgViewer::Viewer* viewer, QWidget* viewWidget)
    : mSceneGraph(sceneGraph), mViewer(viewer), mViewWidget(viewWidget) {
  auto actionViewer = std::make_shared<ActionViewer>(this);
  auto setViewer = std::make_shared<SetViewer>(this);
  auto cameraViewer = std::make_shared<CameraViewer>(this);
  mSetViewer = setViewer.get();
  mActionViewer = actionViewer.get();
  mCameraViewer = cameraViewer.get();
  // This order sets the depth: set, action and camera scenes are reported in turn and added in
  // reverse, so the camera's outline ends up nearest.
  mElements.push_back(setViewer);
  mElements.push_back(actionViewer);
  mElements.push_back(cameraViewer);
  mGenerator = std::make_unique<CameraFrameImageGenerator>(setViewer.get(), actionViewer.get(),
                                                           mViewer, mViewWidget);
  if (mViewer != nullptr && mViewer->getCamera() != nullptr) {
    // Nodes meant only for the rendered frame of the virtual camera (mask 2) stay out of the
    // panel.
    mViewer->getCamera()->setCullMask(1);
    mViewer->getCamera()->setName("Main ");
  }
}

SceneViewer::~SceneViewer() {
  if (mSceneGraph != nullptr) {
    for (const ClipGeometryScenePtr& scene : mShownScenes) mSceneGraph->removeChild(scene);
  }
  // The renderer gives the viewer its scene back while the elements it points at still exist.
  mGenerator.reset();
  mShownScenes.clear();
  mElements.clear();
}

void SceneViewer::setNode(framework::BaseNode* node) {
  // Stored before the dispatch, so an element that asks back for the node already gets the new
  // one. Null is allowed and means no selection.
  mNode = node;
  for (const auto& element : mElements) element->setNode(node);
  updateScenes();
  if (mGenerator) mGenerator->setNode(node);
}

void SceneViewer::updateScenes() {
  std::vector<ClipGeometryScenePtr> old;
  old.swap(mShownScenes);
  for (const auto& element : mElements) element->collectScenes(mShownScenes);
  // The comparison includes order. An unchanged list leaves the composite's entries alone; one
  // difference replaces them all. Without a composite the new list is still kept.
  if (old == mShownScenes || mSceneGraph == nullptr) return;
  for (const ClipGeometryScenePtr& scene : old) mSceneGraph->removeChild(scene);
  // The composite treats its first child as the nearest: the last element's scene goes first.
  for (auto it = mShownScenes.rbegin(); it != mShownScenes.rend(); ++it) mSceneGraph->addChild(*it);
}

void SceneViewer::setVisible(bool visible) {
  for (const auto& element : mElements) element->setActive(visible);
}

bool SceneViewer::addMenus(QMenu* menu, ActionLookup lookup) {
  QAction* separator = nullptr;
  bool last = false;
  for (std::size_t i = 0; i < mElements.size(); ++i) {
    last = mElements[i]->addActions(menu, lookup);
    if (i + 1 < mElements.size() && last && menu != nullptr) separator = menu->addSeparator();
  }
  if (mGenerator) {
    if (last && menu != nullptr) separator = menu->addSeparator();
    last = mGenerator->addMenu(menu, lookup);
  }
  // A separator follows only a part that added something, so just the latest can be left dangling.
  // If parts report true, false, false and the generator false, the one after the first part goes.
  if (!last && separator != nullptr) {
    menu->removeAction(separator);
    delete separator;
  }
  return last;
}

bool SceneViewer::hasSceneAncestor() const {
  return mNode != nullptr && mNode->findAncestor<models::SceneNode>() != nullptr;
}

}  // namespace marquelle::app::views
