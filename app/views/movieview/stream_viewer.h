#pragma once

// The stream overlay of the frame view: the shapes of the selected stream at the current frame
// (its control frame there, or the frame interpolated between two; none before the first and
// after the last), or, while "Adjust Margins" is checked, the margins rectangle of the selected
// movie node's clip, drawn over the picture with one editor each (shape_editor.h). Shapes of a
// control frame are editable by their handles; a finished drag becomes one "Edit Shape" run by
// the application's controller, so the overlay never changes the model itself.
//
// Shapes are stored in image pixels (x right, y down from the top); the overlay's scene has
// x' = pixel aspect × x and y' = frame height − y, and back x = round(x' / aspect),
// y = round(frame height − y'), halves away from zero.
//
// Every update traversal of the owner's scene the root's callback reads the current shapes and
// rebuilds the editors only when their layout (kinds and vertex counts) changed; a stream whose
// frame cannot be computed there shows no shapes (logged once per selection).
//
// Ownership: created and owned by the frame view (its StreamOwner), which adds getNode to its
// scene; the nodes it follows are watched (QPointer), not owned. Threads: GUI thread only.

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <osg/Group>
#include <osg/Vec2>
#include <osg/ref_ptr>

#include "app/framework/command_ptr.h"
#include "app/models/nodes/shape_subject.h"
#include "app/views/action_lookup.h"
#include "core/geometry/point2.h"

class QAction;
class QMenu;
class QToolBar;

namespace marquelle::app::framework {
class BaseNode;
class BaseSubject;
}  // namespace marquelle::app::framework

namespace marquelle::app::models {
class BaseMovieNode;
class ControlFrameNode;
class StreamNode;
class VideoClipModel;
}  // namespace marquelle::app::models

namespace marquelle::app::osggui {
class Active;
class SelectionController;
}  // namespace marquelle::app::osggui

namespace marquelle::app::views {

class ShapeController;
class ShapeEditor;
class StreamOwner;

class StreamViewer : public QObject {
  Q_OBJECT

 public:
  explicit StreamViewer(StreamOwner* owner);
  ~StreamViewer() override;

  osg::Node* getNode() { return mRoot.get(); }
  void requestRedraw();
  void setNode(framework::BaseNode* current, framework::BaseNode* previous);
  void addActions(QMenu* menu, ActionLookup lookup);

  // Throws core::exception::Exception "StreamViewer::getShape out of range" past the end.
  models::ShapeSubjectPtr getShape(int index) const;
  int getShapeCount() const { return static_cast<int>(mShapes.size()); }
  // The current row of the movie node's player; -1 without node, clip or player.
  int getCurrentFrame() const;
  // With a stream: it has a control frame at the current frame; without: "Adjust Margins".
  bool isEditable() const;
  int getFrameWidth() const;
  int getFrameHeight() const;
  double getPixelAspect() const;
  osg::Vec2 toScene(const core::geometry::Point2<int>& pixel) const;
  core::geometry::Point2<int> toPixel(const osg::Vec2& scene) const;

  ShapeEditor* findEditor(osggui::Active* active) const;
  const std::vector<std::shared_ptr<ShapeEditor>>& getEditors() const { return mEditors; }
  // Appends, in increasing order, the selected handles' vertex indices of the shape.
  void getSelectedVertices(int shapeIndex, std::vector<int>& vertices) const;
  osggui::SelectionController* getSelectionController() const;
  QAction* getAdjustMarginsAction() const { return mAdjustMarginsAction; }
  // Ends every editor's drag without a commit (a release that reached no shape).
  void endDrags();

  // The root's update: the current shapes, and a rebuild when their layout changed.
  void refresh();

 public slots:
  void handleChange(const framework::BaseSubject& subject, bool undone);
  void finished(const framework::CommandPtr& command);
  void switchAdjustMargin(bool checked);

 private:
  void rebuild();
  void currentShapes(std::vector<models::ShapeSubjectPtr>& shapes);
  std::shared_ptr<models::ShapeSubject> marginsSubject() const;
  void updateMarginsAction();
  models::VideoClipModel* clip() const;

  StreamOwner* mOwner;
  QPointer<models::StreamNode> mStream;
  QPointer<models::BaseMovieNode> mMovieNode;
  std::vector<models::ShapeSubjectPtr> mShapes;
  osg::ref_ptr<osg::Group> mRoot;
  std::vector<std::shared_ptr<ShapeEditor>> mEditors;
  osg::ref_ptr<osggui::SelectionController> mSelectionController;
  osg::ref_ptr<ShapeController> mShapeController;
  QAction* mAdjustMarginsAction = nullptr;
  QPointer<QToolBar> mToolBar;
  QPointer<models::ControlFrameNode> mControlFrame;
  bool mReportedUnreadableFrame = false;
};

}  // namespace marquelle::app::views
