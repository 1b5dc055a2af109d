#pragma once

// The 3-D panel as the main window's form lays it out, for the tests and benchmarks that show a
// panel on its own: the panel's one child is its drawing view, named as the form names it
// ("sceneGeometry"), frameless and filling the panel. Header-only.

#include <QFrame>
#include <QVBoxLayout>
#include <QWidget>

#include "app/qosgutil/qgl_graphics_view.h"

namespace marquelle::testing {

inline app::qosgutil::QGLGraphicsView* addPanelView(QWidget& panel) {
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new app::qosgutil::QGLGraphicsView(&panel);
  view->setObjectName("sceneGeometry");
  view->setFrameShape(QFrame::NoFrame);
  layout->addWidget(view);
  return view;
}

}  // namespace marquelle::testing
