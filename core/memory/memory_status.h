#pragma once

// The memory status of the machine and of the running process, in megabytes (bytes >> 20,
// truncated), read from what Linux publishes under /proc. Neither keeps state nor throws; both
// may be called from any thread.

namespace marquelle::core::memory {

// Sets total and available to the machine's physical memory in megabytes and returns true;
// returns false, both unchanged, when the figures cannot be read.
bool getPhysicalMemory(unsigned& total, unsigned& available);

// The resident memory of this process in megabytes; 0 when it cannot be read.
unsigned getProcessMemoryUsage();

}  // namespace marquelle::core::memory
