#pragma once

// Makes writes beyond a file size fail, for the life of the object: the soft RLIMIT_FSIZE of the
// process is lowered. Tests run as root, whom permissions do not stop; a size limit stops
// everyone. SIGXFSZ, which a write past the limit raises, is either ignored (so that a write
// fails with EFBIG instead of ending the test program) or left at its default disposition, as
// in the program, for the tests of writers that must hold it back themselves: those run in a
// child process (testing/child_process.h). Both are put back when the object goes. Not for
// threaded tests: the limit is the whole process's.

#include <sys/resource.h>

#include <csignal>

namespace marquelle::testing {

class FileSizeLimit {
 public:
  enum class Signal { Ignored, AtDefault };

  explicit FileSizeLimit(rlim_t bytes, Signal signal = Signal::Ignored) {
    getrlimit(RLIMIT_FSIZE, &mPrevious);
    mPreviousHandler = std::signal(SIGXFSZ, signal == Signal::Ignored ? SIG_IGN : SIG_DFL);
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
