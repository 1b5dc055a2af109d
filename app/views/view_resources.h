#pragma once

// The icons of the views (":/icons/..."), drawn for this program and compiled into app_views.
// A static library's resources are registered only when asked for: every view that shows one
// calls initViewResources first. Idempotent; GUI thread.

namespace marquelle::app::views {

void initViewResources();

}  // namespace marquelle::app::views
