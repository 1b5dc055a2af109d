#pragma once

// The live view of a running analysis in the 3-D panel, as far as the panel uses it so far: the
// analysis it shows, whose clip geometry scene is in the composite while the viewer lives. The
// pair of frames the analyser works on comes with the clip geometry viewers.
//
// Ownership: the panel owns it; the composite, the analysis and the viewer are not owned.
// Threads: GUI thread only.

#include <QObject>

#include "app/views/clipgeometry/clip_geometry_scene.h"

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::models {
class AnalysisNode;
}

namespace marquelle::app::views {

class Scene;

class AnalysisProgressViewer : public QObject {
  Q_OBJECT

 public:
  AnalysisProgressViewer(Scene* sceneGraph, models::AnalysisNode* analysis,
                         osgViewer::Viewer* viewer);
  ~AnalysisProgressViewer() override;

  models::AnalysisNode* getNode() const { return mNode; }
  const ClipGeometryScenePtr& getScene() const { return mScene; }

 private:
  Scene* mSceneGraph;
  models::AnalysisNode* mNode;
  osgViewer::Viewer* mViewer;
  ClipGeometryScenePtr mScene;
};

}  // namespace marquelle::app::views
