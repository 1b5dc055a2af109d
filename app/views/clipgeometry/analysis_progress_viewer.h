#pragma once

// The live view of a running analysis in the 3-D panel: the pair of clip frames the analyser
// works on, drawn by a clip geometry scene over a clip of that pair alone
// (analysis_progress_video_clip.h): the first frame as it is, the second half transparent,
// outlined red and turned against the first by the pair's reported rotation, and the sample
// points the analyser reports drawn on the first frame. The scene is brought up to date only in
// the traversal after a report.
//
// Ownership: the panel owns it while the analysis runs; it owns the pair's clip and its scene,
// which it shares with the panel's composite; the composite, the node (forgotten when it goes)
// and the panel's viewer are not owned. Threads: GUI thread only; the node's reports come from
// the analyser's thread, queued.

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <osg/Group>
#include <osg/ref_ptr>

#include "app/models/nodes/base_analysis_node.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "core/analyser/rotation_progress.h"
#include "core/geometry/point2.h"
#include "core/geometry/region/region.h"

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::framework {
class Command;
}

namespace marquelle::app::models {
class AnalysisProgressVideoClip;
}

namespace marquelle::app::views {

class Scene;

class AnalysisProgressViewer : public QObject {
  Q_OBJECT

 public:
  // Throws as AnalysisProgressVideoClip does for a node without a clip.
  AnalysisProgressViewer(Scene* parentScene, models::BaseAnalysisNode* node,
                         osgViewer::Viewer* host);
  ~AnalysisProgressViewer() override;

  models::BaseAnalysisNode* getNode() const { return mNode.data(); }
  const ClipGeometryScenePtr& getScene() const { return mScene; }
  models::AnalysisProgressVideoClip* getClip() const { return mClip.get(); }
  // The group of marks on the first frame; null while no frame is shown.
  osg::Group* getOverlay() const { return mOverlay.get(); }
  const std::vector<core::geometry::Point2<int>>& getSamplePoints() const { return mSamplePoints; }

 public slots:
  void analysisFinished(framework::Command* command, int result);
  void analysisProgressed(framework::Command* command,
                          const marquelle::core::analyser::RotationProgress& progress);

 private:
  class CheckProgressCB;
  class CheckSamplePointsCB;
  class CheckRegionsCB;

  void createOverlay();
  void removeOverlay();
  void drawSamplePoints(osg::Group& group);

  Scene* mParentScene;
  QPointer<models::BaseAnalysisNode> mNode;
  osgViewer::Viewer* mHost;
  std::unique_ptr<models::AnalysisProgressVideoClip> mClip;
  ClipGeometryScenePtr mScene;
  std::vector<core::geometry::Point2<int>> mSamplePoints;
  std::shared_ptr<core::geometry::region::Region> mRegions;
  osg::ref_ptr<osg::Group> mOverlay;
  bool mChanged = false;
  bool mSamplePointsChanged = false;
  bool mRegionsChanged = false;
  bool mHomePending = false;
};

}  // namespace marquelle::app::views
