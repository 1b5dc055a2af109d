#pragma once

// The mapped file implemented with Boost.Interprocess: the whole file, from offset 0, mapped in
// one region. Handed out through createMappedFile; neither copied nor assigned.

#include <memory>
#include <string>

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include "core/memory/mapped_file.h"

namespace marquelle::core::memory {

class MemoryMappedFile : public MappedFile {
 public:
  // Throws core::exception::Exception when the file cannot be mapped; nothing is left behind.
  MemoryMappedFile(const char* fileName, bool writable);
  // Unmaps the region, then closes the mapping.
  ~MemoryMappedFile() override;
  MemoryMappedFile(const MemoryMappedFile&) = delete;
  MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;

  const char* getData() const override { return mData; }
  char* getData() override { return mData; }
  std::uint64_t getSize() const override { return mSize; }
  bool flush() override;
  unsigned getPageSize() const override;

 private:
  std::string mFileName;
  boost::interprocess::mode_t mMode;
  std::unique_ptr<boost::interprocess::file_mapping> mFileMapping;
  std::unique_ptr<boost::interprocess::mapped_region> mRegion;
  char* mData = nullptr;
  std::uint64_t mSize = 0;
};

}  // namespace marquelle::core::memory
