#include "app/views/clipgeometry/analysis_viewer.h"

#include <memory>

#include "app/models/analysis_node.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/guarded.h"

namespace marquelle::app::views {
namespace {

// The analysis's own clip; none when the node has none or cannot tell (logged).
models::VideoClipModel* clipOf(models::AnalysisNode* analysis) {
  models::VideoClipModel* clip = nullptr;
  if (analysis != nullptr) {
    guarded("finding the analysis's clip", [&] { clip = analysis->getVideoClipModel(); });
  }
  return clip;
}

}  // namespace

AnalysisViewer::AnalysisViewer(Scene* sceneGraph, osgViewer::Viewer* viewer,
                               models::AnalysisNode* analysis, QWidget* viewWidget)
    : mSceneGraph(sceneGraph),
      mViewer(viewer),
      mNode(analysis),
      mViewWidget(viewWidget),
      mScene(std::make_shared<ClipGeometryScene>(clipOf(analysis))) {
  if (mSceneGraph != nullptr) mSceneGraph->addChild(mScene);
}

AnalysisViewer::~AnalysisViewer() {
  if (mSceneGraph != nullptr) mSceneGraph->removeChild(mScene);
}

void AnalysisViewer::setActive(bool active) {
  if (active == mActive) return;
  mActive = active;
  if (mSceneGraph == nullptr) return;
  if (active) {
    mSceneGraph->addChild(mScene);
  } else {
    mSceneGraph->removeChild(mScene);
  }
}

void AnalysisViewer::addActions(QMenu*, ActionLookup) {}

}  // namespace marquelle::app::views
