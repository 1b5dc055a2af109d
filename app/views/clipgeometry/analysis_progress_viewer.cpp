#include "app/views/clipgeometry/analysis_progress_viewer.h"

#include <memory>

#include "app/views/clipgeometry/scene.h"

namespace marquelle::app::views {

AnalysisProgressViewer::AnalysisProgressViewer(Scene* sceneGraph, models::AnalysisNode* analysis,
                                               osgViewer::Viewer* viewer)
    : mSceneGraph(sceneGraph),
      mNode(analysis),
      mViewer(viewer),
      // The analysed clip exists only once there are results; the pair shown is the analyser's.
      mScene(std::make_shared<ClipGeometryScene>(nullptr)) {
  if (mSceneGraph != nullptr) mSceneGraph->addChild(mScene);
}

AnalysisProgressViewer::~AnalysisProgressViewer() {
  if (mSceneGraph != nullptr) mSceneGraph->removeChild(mScene);
}

}  // namespace marquelle::app::views
