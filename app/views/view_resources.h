#pragma once

// The icons, cursors (":/cursors/...") and the pin model (":/pin.osg") of the views, made for
// this program and compiled into app_views.
// A static library's resources are registered only when asked for: every view that shows one
// calls initViewResources first. Idempotent; GUI thread.

namespace marquelle::app::views {

void initViewResources();

}  // namespace marquelle::app::views
