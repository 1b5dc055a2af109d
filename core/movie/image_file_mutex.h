#pragma once

// The one lock around every image file read or write through the scene-graph image plug-ins,
// which are not safe to run from several threads at once. Lock it with a scoped lock around one
// plug-in call and release it before converting the image. A caller that holds a lock of its own
// takes that first and this one second.

#include <mutex>

namespace marquelle::core::movie {

// Process-wide and recursive: a thread that holds it may lock it again.
std::recursive_mutex& imageFileMutex();

}  // namespace marquelle::core::movie
