#pragma once

// The scene graph's own messages (osg::notify) go to the diagnostics logger tree, under
// "app.qosgutil.osg", instead of standard error: the per-frame hand-over from Qt's painting resets
// the scene graph's state, which it announces at its notice level on every frame.

namespace marquelle::app::qosgutil {

// Installs the handler once per process; later calls do nothing. Fatal messages are logged as
// severe, warnings as warnings, notices as detail, information as fine and debug output as
// finest detail. GUI thread; the handler itself may be called from any thread.
void routeSceneGraphNotices();

}  // namespace marquelle::app::qosgutil
