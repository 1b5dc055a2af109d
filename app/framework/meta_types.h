#pragma once

// Registration of the framework's types with Qt's meta-type system, so that they travel in queued
// signals under the names written in the signal signatures. The program's main and the Qt test
// main call it before anything else; calling it again does nothing more.

namespace marquelle::app::framework {

void registerMetaTypes();

}  // namespace marquelle::app::framework
