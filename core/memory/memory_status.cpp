/*
 * Parses the text the kernel offers under /proc and converts it to megabytes. Machine figures come
 * from named lines in kilobytes, the process figure from a page count multiplied by the page size.
 * Anything unreadable or malformed becomes a false or zero result.
 */
#include "core/memory/memory_status.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace marquelle::core::memory {
namespace {

unsigned toMegabytes(std::uint64_t bytes) { return static_cast<unsigned>(bytes >> 20); }

// The value of one "Name:   1234 kB" line of /proc/meminfo, in bytes.
std::optional<std::uint64_t> meminfoBytes(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon is part of the comparison, so a longer field name that merely starts with this one
    // does not match.
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    std::uint64_t kilobytes = 0;
    std::string unit;
    if (!(fields >> kilobytes >> unit) || unit != "kB") return std::nullopt;
    return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace

bool getPhysicalMemory(unsigned& total, unsigned& available) {
  std::ifstream in("/proc/meminfo");
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  const auto totalBytes = meminfoBytes(text.str(), "MemTotal");
  const auto availableBytes = meminfoBytes(text.str(), "MemAvailable");
  // Both values must be present before either output is assigned, which keeps the caller's
  // variables unchanged on failure.
  if (!totalBytes || !availableBytes) return false;
  total = toMegabytes(*totalBytes);
  available = toMegabytes(*availableBytes);
  return true;
}

unsigned getProcessMemoryUsage() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t sizePages = 0;
  std::uint64_t residentPages = 0;
  if (!(in >> sizePages >> residentPages)) return 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  // Widened to 64 bits before multiplying: 25600 resident pages of 4096 bytes are 104857600 bytes,
  // or 100 MB.
  return toMegabytes(residentPages * static_cast<std::uint64_t>(pageSize));
}

}  // namespace marquelle::core::memory
