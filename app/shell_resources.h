#pragma once

// The pictures of the about and welcome windows (":/images/..."), compiled into the shell's
// library. A static library's resources are registered only when asked for: each window that
// shows one calls initShellResources first. Idempotent; GUI thread.

namespace marquelle::app {

void initShellResources();

}  // namespace marquelle::app
