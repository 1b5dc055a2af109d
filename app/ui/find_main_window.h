#pragma once

// The application's main window, for views that reach its status bar: the first top-level widget
// that is a QMainWindow, or null. GUI thread only.

class QMainWindow;

namespace marquelle::app::ui {

QMainWindow* findMainWindow();

}  // namespace marquelle::app::ui
