#include "app/views/clipgeometry/set_viewer.h"

namespace marquelle::app::views {

SetViewer::SetViewer(SceneViewer* sceneViewer) : mSceneViewer(sceneViewer) {}

SetViewer::~SetViewer() = default;

void SetViewer::setNode(framework::BaseNode*) {}

void SetViewer::collectScenes(std::vector<ClipGeometryScenePtr>&) {}

void SetViewer::setActive(bool) {}

bool SetViewer::isLoadingFrames() const { return false; }

}  // namespace marquelle::app::views
