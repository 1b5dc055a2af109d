/*
 * Puts the building of the scene in front of the widget's show and enable calls: both setters run
 * initScene first, then the plain QWidget setter, so the widget never turns visible through here
 * with its scene untried.
 */
#include "app/views/movie_selection_handler_with_graphics_view.h"

#include <QGraphicsScene>
#include <QGraphicsView>

namespace marquelle::app::views {

MovieSelectionHandlerWithGraphicsView::MovieSelectionHandlerWithGraphicsView(QWidget* parent)
    : MovieSelectionHandler(parent) {}

MovieSelectionHandlerWithGraphicsView::~MovieSelectionHandlerWithGraphicsView() = default;

void MovieSelectionHandlerWithGraphicsView::setVisible(bool visible) {
  initScene();
  QWidget::setVisible(visible);
}

void MovieSelectionHandlerWithGraphicsView::setEnabled(bool enabled) {
  initScene();
  QWidget::setEnabled(enabled);
}

QGraphicsView* MovieSelectionHandlerWithGraphicsView::getGraphicsView() const {
  return findChild<QGraphicsView*>();
}

void MovieSelectionHandlerWithGraphicsView::initScene() {
  if (mSceneCreated) return;
  // A false result leaves the flag clear, so the next call tries again.
  mSceneCreated = createScene();
  QGraphicsView* view = getGraphicsView();
  if (view != nullptr && view->scene() != nullptr) view->scene()->installEventFilter(this);
}

}  // namespace marquelle::app::views
