#pragma once

// FrameSelector: the strip of miniatures of the frame selector dock (an ImageSequenceViewer),
// laid out from left to right or from top to bottom in the plane z = 0.5 of its own scene, seen
// from the negative z side (so miniature i stands at x = −i·step, or y = −i·step when
// vertical). It holds the frame selection of the clip it shows, a QItemSelectionModel over the
// clip model (row n is frame n), which PickHandler changes by clicks and the rest of the program
// reads through instance() and the nodes' frame-selection getter. The player's current frame is
// outlined yellow (white when selected), selected frames green.
//
// Ownership: the viewer is its creator's and is observed; the pick handler lives in the viewer's
// event handlers; the selection model is shared with whoever asked for it and is replaced when
// the clip changes. One frame selector at a time is the process's current one (instance).
//
// Threads: GUI thread only.

#include <memory>

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <osg/Matrixd>
#include <osg/Vec4>
#include <osg/observer_ptr>
#include <osgGA/GUIEventHandler>

#include "app/views/frames/frame_presentation.h"
#include "app/views/imagesequenceviewer/image_sequence_viewer.h"

namespace osgViewer {
class Viewer;
}

namespace marquelle::app::views {

class Decorator;

// Turns clicks on miniatures into changes of the frame selection: a plain click selects only the
// frame, Shift extends from the anchor, Ctrl toggles. A press dragged elsewhere picks nothing,
// nor does a click while the reel rolls.
class PickHandler : public osgGA::GUIEventHandler {
 public:
  explicit PickHandler(std::shared_ptr<QItemSelectionModel> selectionModel);

  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;
  // The anchor stays, but one of another model is no anchor.
  void setSelectionModel(std::shared_ptr<QItemSelectionModel> selectionModel);
  QModelIndex getAnchor() const { return mAnchor; }

 private:
  bool pick(osgViewer::Viewer& viewer, float x, float y, int modifiers);

  float mPressX = 0.0f;
  float mPressY = 0.0f;
  std::shared_ptr<QItemSelectionModel> mSelectionModel;
  // Persistent: rows inserted or removed before it move it, and it does not outlive its model.
  QPersistentModelIndex mAnchor;
};

class FrameSelector : public ImageSequenceViewer {
  Q_OBJECT

 public:
  FrameSelector(osgViewer::Viewer* viewer, Options options, Qt::Orientation orientation);
  ~FrameSelector() override;

  // The process's current frame selector; null when none exists.
  static FrameSelector* instance();

  Range getVisibleRange() override;
  void updateVisibleRange() override;
  void setClipModel(models::VideoClipModel* clip) override;
  void handleClipLengthIncreased(int first, int count) override;

  std::shared_ptr<QItemSelectionModel> getSelectionModel() const { return mSelectionModel; }
  // A new orientation centres the camera on the current frame again.
  void setOrientation(Qt::Orientation orientation);
  Qt::Orientation getOrientation() const { return mOrientation; }
  void setHighlight(bool highlight);
  // Frame nodes built afterwards carry it; one of the same placement is replaced.
  void addDecorator(std::shared_ptr<Decorator> decorator);
  // Moves the camera onto the frame when asked and the frame is not already current.
  void setCurrentFrame(int frame, bool moveCamera);
  // The player's current frame; −1 without a clip or player.
  int getCurrentFrame() const;
  bool isSelected(int frame) const;
  osg::Matrixd getMiniatureTransform(int frame) const;
  // The ends of the camera centre's travel along the strip and the (negative) step between
  // miniatures; returns the visible length, 0 without a clip, camera or anything visible.
  double getScrollLimits(double& minimum, double& maximum, double& step);

  // What the presentation asks about frame n.
  float outlineWidth(int n) const;
  int drawStyle(int n) const;
  void outlineColour(int n, osg::Vec4& colour) const;

 signals:
  void selectionModelChanged();

 protected:
  osg::ref_ptr<osg::Node> createMiniature(FramePtr frame) override;

 private:
  float getMiniatureSize() const;
  void centreCamera(int frame);
  bool isVertical() const { return mOrientation == Qt::Vertical; }
  // The part of the strip's axis from 0 to −step·count the camera sees; false when none.
  bool getVisibleSegment(double& a, double& b) const;

  float mOutlineWidth = 2.0f;
  float mCurrentOutlineWidth = 4.0f;
  float mSpacing = 0.3f;
  osg::observer_ptr<osgViewer::Viewer> mViewer;
  osg::Vec4 mFrameColour;
  osg::Vec4 mCurrentColour;
  osg::Vec4 mCurrentSelectedColour;
  FramePresentation mPresentation;
  std::shared_ptr<QItemSelectionModel> mSelectionModel;
  osg::ref_ptr<PickHandler> mPickHandler;
  Qt::Orientation mOrientation;
  int mCurrentFrame = -1;
  bool mHighlight = true;
};

}  // namespace marquelle::app::views
