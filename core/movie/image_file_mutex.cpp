/*
 * Creates the lock on the first call, which C++ makes thread-safe.
 */
#include "core/movie/image_file_mutex.h"

namespace marquelle::core::movie {

std::recursive_mutex& imageFileMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace marquelle::core::movie
