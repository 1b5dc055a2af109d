#pragma once

// A selection-following view (movie_selection_handler.h) with a child QGraphicsView, whose scene
// the derived view builds once, at the first setVisible or setEnabled (createScene); the view
// then filters the scene's events for the stepping keys and the right button. The graphics view
// is the first QGraphicsView below the widget, at any depth (the main window's form gives each
// such view exactly one). Until the scene is built a derived view's scene members are null.
// Ownership and threads: as the base.

#include "app/views/movie_selection_handler.h"

class QGraphicsView;

namespace marquelle::app::views {

class MovieSelectionHandlerWithGraphicsView : public MovieSelectionHandler {
  Q_OBJECT

 public:
  explicit MovieSelectionHandlerWithGraphicsView(QWidget* parent = nullptr);
  ~MovieSelectionHandlerWithGraphicsView() override;

  void setVisible(bool visible) override;
  // Hides QWidget::setEnabled: the scene is built before the first enabling too.
  void setEnabled(bool enabled);
  QGraphicsView* getGraphicsView() const;
  // Builds the scene once and watches its events.
  void initScene();

 protected:
  virtual bool createScene() = 0;

 private:
  bool mSceneCreated = false;
};

}  // namespace marquelle::app::views
