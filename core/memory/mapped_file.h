#pragma once

// Access to a whole file through a memory mapping. A mapped file is not synchronised: threads
// that share one agree among themselves on who writes the mapped bytes.

#include <cstdint>
#include <memory>

namespace marquelle::core::memory {

class MappedFile {
 public:
  virtual ~MappedFile() = default;

  // The first mapped byte; writable only when the file was mapped for writing.
  virtual const char* getData() const = 0;
  virtual char* getData() = 0;
  // The number of mapped bytes: the size of the file.
  virtual std::uint64_t getSize() const = 0;
  // Writes the mapped bytes back to the file; false when nothing is mapped or the write failed.
  virtual bool flush() = 0;
  // The system's allocation granularity, to which mapping offsets are aligned.
  virtual unsigned getPageSize() const = 0;
};

// Maps the whole named file, read-only or read-write. Throws core::exception::Exception with
// the system's message when the file is missing, unreadable or cannot be mapped, and for an
// empty file, which has no bytes to map.
std::shared_ptr<MappedFile> createMappedFile(const char* fileName, bool writable);

}  // namespace marquelle::core::memory
