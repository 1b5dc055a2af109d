#include "app/views/clipgeometry/action_viewer.h"

namespace marquelle::app::views {

ActionViewer::ActionViewer(SceneViewer* sceneViewer) : mSceneViewer(sceneViewer) {}

ActionViewer::~ActionViewer() = default;

void ActionViewer::setNode(framework::BaseNode*) {}

void ActionViewer::collectScenes(std::vector<ClipGeometryScenePtr>&) {}

void ActionViewer::setActive(bool) {}

void ActionViewer::prepareCameraFrame(int, bool) {}

}  // namespace marquelle::app::views
