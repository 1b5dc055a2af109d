#pragma once

// The 3-D view of an analysis that has results: the frames of the analysed clip stand around the
// eye where the analysed camera rotations put them, at the analysed focal length, so the user can
// review and correct the analysis.
// - Pinned frames (the analysis's preview frames) stay shown as a patchwork of the panorama, each
//   with its own transparency, nearest first in the node's order; a frame's pin (pinner.h)
//   pins or unpins it, the next and previous actions step between them, the current frame can be
//   sent to the back or brought to the front of them and given a transparency.
// - The current frame is shown in front, outlined yellow (white when selected in the frame
//   selector), with its mesh wireframe while "Show frames wireframe mode" is checked.
// - Frame adjustment mode shows only the first and last frame of the frame selection; the move
//   and tilt tools turn the last against the first (Rotate Frame spreads the change over the
//   frames between).
// - The zoom tool ("Focal Length Adjustment") drags the clip's overall focal length live and
//   leaves one Set Overall Focal Length on release.
// - "Hide Action" draws the frames without the regions of the analysis's action streams.
// Every lasting change is one command cloned from the node's prototypes and run by the
// application's controller; only the focal-length drag gives the node temporary results, which
// go back before anything else can see them (the release, a command, deactivation, quitting or
// the viewer's end).
//
// Ownership: the 3-D panel owns it; the composite, the OSG viewer, the node and the view widget
// are not owned. Its scene is shared with the composite while it is active; the transparency
// dialog is its own. Threads: GUI thread only; refresh runs in the panel's update traversal.

#include <memory>
#include <vector>

#include <QItemSelection>
#include <QPointer>
#include <osg/Vec3d>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include <QDialog>
#include <QSlider>

#include "app/models/nodes/analysis_node.h"
#include "app/views/clipgeometry/base_clip_geometry_viewer.h"
#include "core/clip/analysis_results.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::framework {
class BaseSubject;
}

namespace marquelle::app::models {
class RollingShutterNode;
}

namespace marquelle::app::views {

class Pinner;
class RollingShutterManipulator;
class Scene;

class AnalysisViewer : public BaseClipGeometryViewer {
  Q_OBJECT

 public:
  // Active from the start, its scene in the composite; deactivated at once when the view widget
  // is hidden.
  AnalysisViewer(Scene* sceneGraph, osgViewer::Viewer* viewer, models::AnalysisNode* analysis,
                 QWidget* viewWidget);
  ~AnalysisViewer() override;

  models::AnalysisNode* getNode() const { return mNode.data(); }
  // The rolling-shutter node of the selection; its manipulator comes with the rolling-shutter
  // viewer.
  // Shows the node's slices on the current frame with their handles (a new manipulator,
  // replacing any earlier one); removing drops it.
  void setRollingShutterNode(models::RollingShutterNode* node);
  models::RollingShutterNode* getRollingShutterNode() const { return mRollingShutterNode; }
  void removeRollingShutterManipulator();
  RollingShutterManipulator* getRollingShutterManipulator() const {
    return mRollingShutterManipulator.get();
  }

  ClipGeometryScenePtr getClipGeometryScene() const { return mScene; }
  models::VideoClipModel* getVideoClipModel() const;
  int getCurrentIndex() const { return mCurrentIndex; }
  bool isPinned(int frame) const;
  void togglePin(int frame);
  virtual bool isAdjustmentMode() const;

  void refresh() override;
  ClipGeometryScenePtr getScene() const override { return mScene; }
  int getCurrentFrame() const override;
  bool hasCurrentFrame(const ui::Tool* tool) const override;
  bool isCurrentSelectionModel() const override;
  bool rotateFrames(const osg::Matrixd& transform, int algorithm) override;
  bool zoomFrames(const osg::Matrixd& transform, bool dragging) override;
  void setActive(bool active) override;
  bool addActions(QMenu* menu, ActionLookup lookup) override;
  QString getKeyFrameTypeName() const override;
  QIcon getNextIcon() const override;
  QIcon getPreviousIcon() const override;
  void setCurrentFrame(int frame) override;

  QAction* getAdjustmentModeAction() const { return mAdjustmentModeAction; }
  QAction* getSendToBackAction() const { return mSendToBackAction; }
  QAction* getBringToFrontAction() const { return mBringToFrontAction; }
  QAction* getTransparencyAction() const { return mTransparencyAction; }
  QAction* getHideActionAction() const { return mHideActionAction; }
  QAction* getWireframeAction() const { return mWireframeAction; }
  QSlider* getTransparencySlider() const { return mTransparencySlider.data(); }
  QDialog* getTransparencyDialog() const { return mTransparencyDialog.data(); }
  bool isActionHidden() const { return mActionHidden; }
  // Whether a focal-length drag's temporary results stand on the node.
  bool hasSavedResults() const { return mSavedResults != nullptr; }

 public slots:
  bool getNext(int& index) override;
  bool getPrevious(int& index) override;
  void checkEnablement() override;
  void setTransparency();
  void sendToBack();
  void bringToFront();
  void sliderValueChanged(int value);
  void applyAlpha();
  void toggleActionShown();
  void adjustmentModeChanged();
  void showWireFrame();
  void handleSubjectChanged(const framework::BaseSubject& subject, bool undone);
  void handleSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void handleQuitting();

 private:
  void initialise(const std::vector<int>& frames, bool visible);
  void buildToolBar();
  void addPins();
  bool regionOf(int frame, core::geometry::region::Region& region);
  void colourFrame(int frame);
  void selectFramePair(int frame);
  bool isFrameSelected(int frame) const;
  // A frame of the clip: the display state's operations throw for any other.
  bool isShownFrame(int frame) const;
  // The first prototype of the class among the node's commands, cloned; null for none.
  template <class Kind>
  std::shared_ptr<Kind> clonePrototype() const;
  // Runs the command when the controller accepts it; whether it ran.
  bool run(const std::shared_ptr<framework::Command>& command);
  // Puts back the results a focal-length drag replaced.
  void restoreSavedResults();
  QAction* addToolBarAction(const char* icon, const QString& text, void (AnalysisViewer::*slot)(),
                            const QString& help);

  static int firstSelectedRow(const QItemSelection& selection);
  static int lastSelectedRow(const QItemSelection& selection);

  QItemSelection mSelection;
  Scene* mSceneGraph;
  // Forgotten when the node goes before the viewer (a closed project).
  QPointer<models::AnalysisNode> mNode;
  ClipGeometryScenePtr mScene;
  osg::ref_ptr<Pinner> mPinner;
  models::RollingShutterNode* mRollingShutterNode = nullptr;
  osg::ref_ptr<RollingShutterManipulator> mRollingShutterManipulator;
  QPointer<QSlider> mTransparencySlider;
  QPointer<QDialog> mTransparencyDialog;
  QAction* mTransparencyAction = nullptr;
  QAction* mSendToBackAction = nullptr;
  QAction* mBringToFrontAction = nullptr;
  QAction* mHideActionAction = nullptr;
  QAction* mAdjustmentModeAction = nullptr;
  QAction* mWireframeAction = nullptr;
  bool mActionHidden = false;
  std::vector<osg::ref_ptr<osg::Image>> mHeldImages;
  std::vector<int> mAppliedPreviewFrames;
  std::unique_ptr<core::clip::AnalysisResults> mSavedResults;
  int mCurrentIndex = -1;
  bool mCurrentChanged = false;
  osg::Vec4 mSelectedColour;
  osg::Vec4 mCurrentColour;
  osg::Vec4 mCurrentSelectedColour;
  osg::Vec3d mSavedHomeCentre;
  osg::Vec3d mSavedHomeUp;
  bool mHomeSaved = false;
  bool mSliderDown = false;
  bool mQuitting = false;
};

}  // namespace marquelle::app::views
