#pragma once

// The one lock around the scene-graph image plug-ins' work that is not safe to run beside other
// work: finding a plug-in (and loading its library), the plug-ins that keep data of the process
// (JPEG and TIFF reads), and the files that would make a plug-in write into the scene graph's
// message stream (image_file_plugins.h says which, and reads and encodes with it). Lock it with a
// scoped lock around one plug-in or scene-graph file call and release it before converting the
// image. A caller that holds a lock of its own takes that first and this one second.

#include <mutex>

namespace marquelle::core::movie {

// Process-wide and recursive: a thread that holds it may lock it again.
std::recursive_mutex& imageFileMutex();

}  // namespace marquelle::core::movie
