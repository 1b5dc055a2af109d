/*
 * Turns the reports of a running analysis into a scene of one or two overlaid frames. A report
 * updates the pair clip and the frame styles at once and raises flags; the callbacks on the
 * scene's nodes look at those flags in the next update traversal and only then redraw the sample
 * points or send the camera home. The styles are chosen by comparing the frame count before and
 * after the clip took the report. Marks hang in an overlay group on frame 0, created when frames
 * first appear.
 */
#include "app/views/clipgeometry/analysis_progress_viewer.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/NodeCallback>
#include <osg/Point>
#include <osgGA/CameraManipulator>
#include <osgViewer/Viewer>

#include "app/views/clipgeometry/analysis_progress_video_clip.h"
#include "app/views/clipgeometry/scene.h"
#include "app/views/guarded.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {

namespace {

constexpr int kProgressImageStyle = 2;
constexpr int kOutlineStyle = 1;
constexpr int kProgressOutlinedStyle = 3;

}  // namespace

// The scene is brought up to date only in the traversal after a report.
class AnalysisProgressViewer::CheckProgressCB : public osg::NodeCallback {
 public:
  explicit CheckProgressCB(AnalysisProgressViewer* viewer) : mViewer(viewer) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    // Returning without traverse() skips everything below the root, nested update callbacks
    // included, until a report sets mChanged.
    if (!mViewer->mChanged) return;
    // Cleared before the traversal, so a change raised while it runs is kept for the next one.
    mViewer->mChanged = false;
    traverse(node, visitor);
    // The camera goes home only after the traversal, when the nodes below the root have had their
    // update.
    if (mViewer->mHomePending) {
      if (mViewer->mHost != nullptr) mViewer->mHost->home();
      mViewer->mHomePending = false;
    }
  }

 private:
  AnalysisProgressViewer* mViewer;
};

class AnalysisProgressViewer::CheckSamplePointsCB : public osg::NodeCallback {
 public:
  explicit CheckSamplePointsCB(AnalysisProgressViewer* viewer) : mViewer(viewer) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    if (!mViewer->mSamplePointsChanged) return;
    guarded("drawing the sample points", [&] { mViewer->drawSamplePoints(*node->asGroup()); });
    // Cleared even when the drawing failed, so the same points are not tried again in each
    // traversal.
    mViewer->mSamplePointsChanged = false;
    traverse(node, visitor);
  }

 private:
  AnalysisProgressViewer* mViewer;
};

// The analysed regions are kept but not drawn.
class AnalysisProgressViewer::CheckRegionsCB : public osg::NodeCallback {
 public:
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override { traverse(node, visitor); }
};

AnalysisProgressViewer::AnalysisProgressViewer(Scene* parentScene, models::BaseAnalysisNode* node,
                                               osgViewer::Viewer* host)
    : mParentScene(parentScene), mNode(node), mHost(host) {
  if (node == nullptr) {
    throw core::exception::Exception(
        "AnalysisProgressVideoClip::AnalysisProgressVideoClip, analysis node has no clip");
  }
  mClip = std::make_unique<models::AnalysisProgressVideoClip>(*node);
  ClipGeometryScene::FrameState state;
  state.mStyle = kProgressImageStyle;
  state.mOpacity = 1.0;
  mScene = std::make_shared<ClipGeometryScene>(mClip.get(), 2.0f, state,
                                               FramePresentation::RegionFunction(), true);
  mScene->getRoot()->setUpdateCallback(new CheckProgressCB(this));
  if (mParentScene != nullptr) mParentScene->addChild(mScene);
  if (mHost != nullptr && mHost->getCameraManipulator() != nullptr) {
    // The eye sits at the origin and looks along +z with y up. The final false stops the
    // manipulator from computing a home position from the scene's bounds.
    mHost->getCameraManipulator()->setHomePosition(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1),
                                                   osg::Vec3d(0, 1, 0), false);
  }
  connect(node, &models::BaseAnalysisNode::analysisFinished, this,
          &AnalysisProgressViewer::analysisFinished);
  connect(node, &models::BaseAnalysisNode::analysisProgressed, this,
          &AnalysisProgressViewer::analysisProgressed);
}

AnalysisProgressViewer::~AnalysisProgressViewer() {
  // The composite shares the scene, and the scene's callbacks hold a plain pointer to this viewer,
  // so the scene has to leave the composite before anything is torn down.
  if (mParentScene != nullptr) mParentScene->removeChild(mScene);
  mOverlay = nullptr;
  mRegions.reset();
  mSamplePoints.clear();
  // The scene lets go of the clip before the clip goes.
  if (mScene) mScene->setClipModel(nullptr);
  mScene.reset();
  mClip.reset();
}

// Nothing changes at the end: the last pair stays on show until the viewer is destroyed.
void AnalysisProgressViewer::analysisFinished(framework::Command*, int) {}

void AnalysisProgressViewer::analysisProgressed(
    framework::Command*, const marquelle::core::analyser::RotationProgress& progress) {
  guarded("showing the analysis progress", [&] {
    const int steps = progress.mSubStepsDone;
    const core::analyser::SampleDiagnostics* diagnostics = progress.getSampleDiagnostics();
    // New sample points are worth showing even before a sub-step is done. A report with neither
    // points nor a finished sub-step is dropped below, before it reaches the clip.
    if (diagnostics != nullptr && !diagnostics->mPoints.empty()) {
      mSamplePoints = diagnostics->mPoints;
      mSamplePointsChanged = true;
      if (diagnostics->mArea.getRegion().pointCount() > 0) {
        mRegions = std::make_shared<core::geometry::region::Region>(diagnostics->mArea.getRegion());
        mRegionsChanged = true;
      }
    } else if (steps == 0) {
      return;
    }
    // The clip may ignore the report or change its pair, so the count is taken on both sides of
    // update(). The styles below are set only when the count changes; moving on from one pair to
    // the next keeps them.
    const int before = mClip->getFrameCount();
    mClip->update(progress);
    const int after = mClip->getFrameCount();
    if (after != before) {
      if (after == 2) {
        mHomePending = true;
        mScene->setFrameStyle(0, kProgressImageStyle);
        // Frame 1 is half transparent and brought to the front, so that frame 0 shows through it
        // and the fit of the two can be judged.
        mScene->setFrameOpacity(1, 0.5, true);
        mScene->setFrameStyle(1, kProgressOutlinedStyle);
        mScene->setFrameColour(1, osg::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
        mScene->bringToFront(1);
        createOverlay();
      } else if (after == 1) {
        mHomePending = true;
        if (mHost != nullptr) mHost->home();
        mScene->setFrameStyle(0, kProgressOutlinedStyle);
        createOverlay();
      } else if (after == 0) {
        removeOverlay();
      }
    }
    // Applies only to a pair that was already up before this report: sub-step 1 switches frame 1
    // to the outline style, sub-step 2 back to the outlined one. The report that brings up the
    // pair keeps the style set above, whatever its step.
    if (before == 2 && mClip->getFrameCount() == 2) {
      if (steps == 1) mScene->setFrameStyle(1, kOutlineStyle);
      if (steps == 2) mScene->setFrameStyle(1, kProgressOutlinedStyle);
    }
    mScene->setDirty();
    // Without this flag the root callback would skip the traversal and the changes above would not
    // be brought into the scene.
    mChanged = true;
  });
}

void AnalysisProgressViewer::createOverlay() {
  // Going from one frame to two keeps the existing group, so the marks are not added twice.
  if (mOverlay) return;
  mOverlay = new osg::Group;
  osg::ref_ptr<osg::Group> points = new osg::Group;
  points->getOrCreateStateSet()->setAttributeAndModes(new osg::Point(3.0f), osg::StateAttribute::ON);
  points->setUpdateCallback(new CheckSamplePointsCB(this));
  mOverlay->addChild(points.get());
  if (osg::Group* overlay = mScene->getOverlayNode(0)) overlay->addChild(mOverlay.get());
  mScene->setDirty();
  osg::ref_ptr<osg::Group> regions = new osg::Group;
  regions->setUpdateCallback(new CheckRegionsCB);
  mOverlay->addChild(regions.get());
  // Points that came before the frame are drawn on it.
  if (!mSamplePoints.empty()) mSamplePointsChanged = true;
}

void AnalysisProgressViewer::removeOverlay() { mOverlay = nullptr; }

void AnalysisProgressViewer::drawSamplePoints(osg::Group& group) {
  // The group is rebuilt from nothing on each call; the old marks go first, even when there is no
  // frame left to draw on.
  group.removeChildren(0, group.getNumChildren());
  if (mScene->getFrameCount() == 0) return;
  const FramePtr first = mScene->getFrame(0);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  for (const core::geometry::Point2<int>& point : mSamplePoints) {
    // Samples are pixel positions in the frame. Frame 0 converts them to its own plane, where they
    // are placed at z = 0.
    const osg::Vec2f plane = first->pixelToPlane(point.mX, point.mY);
    vertices->push_back(osg::Vec3(plane.x(), plane.y(), 0.0f));
  }
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setVertexArray(vertices.get());
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  // One normal and one colour serve the whole geometry through BIND_OVERALL, so neither array has
  // to grow with the number of points.
  normals->push_back(osg::Vec3(0.0f, 0.0f, -1.0f));
  geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
  geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(
      new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, static_cast<int>(vertices->size())));
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  group.addChild(geode.get());
}

}  // namespace marquelle::app::views
