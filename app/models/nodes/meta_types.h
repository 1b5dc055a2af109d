#pragma once

// Registration of the clip models' types with Qt's meta-type system, under the names written in
// the signal and slot signatures, so that they travel in queued connections. The program's main
// and the Qt test main call it before anything else; calling it again does nothing more.

namespace marquelle::app::models {

void registerMetaTypes();

}  // namespace marquelle::app::models
