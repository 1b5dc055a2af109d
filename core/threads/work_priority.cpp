#include "core/threads/work_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace marquelle::core::threads {

namespace {

constexpr int kHighestNiceValue = 19;

// getpriority answers -1 for a nice value of -1 as well as for a failure: errno tells them apart.
int niceValueOf(id_t id) {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, id);
  return errno == 0 ? value : 0;
}

id_t currentThreadId() { return static_cast<id_t>(syscall(SYS_gettid)); }

}  // namespace

int workNiceValue() {
  // PRIO_PROCESS with the process id names its first thread alone on Linux.
  return std::min(kHighestNiceValue, niceValueOf(static_cast<id_t>(getpid())) + kWorkNiceIncrement);
}

void runAtWorkPriority() {
  const int target = workNiceValue();
  const id_t self = currentThreadId();
  if (niceValueOf(self) >= target) return;
  setpriority(PRIO_PROCESS, self, target);
}

int currentThreadNiceValue() { return niceValueOf(currentThreadId()); }

}  // namespace marquelle::core::threads
