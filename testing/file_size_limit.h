#pragma once

// Makes writes beyond a file size fail, for the life of the object: the soft RLIMIT_FSIZE of the
// process is lowered and SIGXFSZ ignored, so that a write past the limit fails with EFBIG instead
// of ending the test program. Tests run as root, whom permissions do not stop; a size limit stops
// everyone. Both are put back when the object goes. Not for threaded tests: the limit is the
// whole process's.

#include <sys/resource.h>

#include <csignal>

namespace marquelle::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &mPrevious);
    mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = mPrevious;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &mPrevious);
    std::signal(SIGXFSZ, mPreviousHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit mPrevious{};
  void (*mPreviousHandler)(int) = SIG_DFL;
};

}  // namespace marquelle::testing
