#pragma once

// FrameSelectorManager: the frame selector dock. A graphics view shows the strip of miniatures
// (frame_selector.h) of the selected node's clip, rolled by the film-reel manipulator; the
// strip's camera follows the player's current frame, clicks and Shift or Ctrl arrow keys make the
// frame selection, a picked current row seeks the player, and the options live in the context
// menu and in the settings group "FrameSelector". Its selection model is the frame selection the
// rest of the program reads (getSelectionModel, bound as the nodes' frame-selection getter).
//
// While the pointer is over the strip the keyboard goes to it; the grab ends when the pointer
// leaves, the dock is hidden or destroyed, or before a context menu runs.
//
// Ownership: the strip, scene, manipulator and actions are this widget's. GUI thread only.

#include <memory>

#include <QAction>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <osg/ref_ptr>

#include "app/views/movie_selection_handler_with_graphics_view.h"

namespace marquelle::app::qosgutil {
class QOSGScene;
}

namespace marquelle::app::views {

class FilmReelManipulator;
class FrameSelector;

class FrameSelectorManager : public MovieSelectionHandlerWithGraphicsView {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "failed to connect frame selector action signals".
  explicit FrameSelectorManager(QWidget* parent = nullptr);
  ~FrameSelectorManager() override;

  // Empty without a strip.
  std::shared_ptr<QItemSelectionModel> getSelectionModel() const;
  void updateProjection();

  void setBackgroundColour(const QColor& colour) override;
  QColor getBackgroundColour() override;
  void addActions(QMenu* menu, ActionLookup lookup) override;

  FrameSelector* getFrameSelector() const { return mFrameSelector.get(); }
  qosgutil::QOSGScene* getScene() const { return mScene.get(); }
  FilmReelManipulator* getManipulator() const { return mManipulator.get(); }
  Qt::Orientation getOrientation() const { return mOrientation; }
  QAction* getEnableWhenPlayingAction() const { return mEnableWhenPlayingAction.get(); }
  QAction* getEnableWhenSeekingAction() const { return mEnableWhenSeekingAction.get(); }
  QAction* getSingleFrameAction() const { return mSingleFrameAction.get(); }
  QAction* getScaleImagesAction() const { return mScaleImagesAction.get(); }

 signals:
  void selectionChanged();
  void selectionRowChanged();

 public slots:
  void handleRowChanged(const QModelIndex& current, const QModelIndex& previous);
  void handleSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void handleEnableWhenPlaying(bool on);
  void handleEnableWhenSeeking(bool on);
  void handleSingleFrame(bool on);
  void handleScaleImages(bool on);
  void handleFrameChange() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void frameCountChanged(int previousCount, int newCount) override;
  void updateView() override;
  bool createScene() override;

 private:
  void releaseKeyboard();
  bool extendSelection(QObject* watched, QEvent* event);
  void requestRedraw();

  std::unique_ptr<FrameSelector> mFrameSelector;
  osg::ref_ptr<qosgutil::QOSGScene> mScene;
  osg::ref_ptr<FilmReelManipulator> mManipulator;
  Qt::Orientation mOrientation = Qt::Horizontal;
  bool mSkipCameraMove = false;
  std::unique_ptr<QAction> mEnableWhenPlayingAction;
  std::unique_ptr<QAction> mEnableWhenSeekingAction;
  std::unique_ptr<QAction> mSingleFrameAction;
  std::unique_ptr<QAction> mScaleImagesAction;
};

}  // namespace marquelle::app::views
