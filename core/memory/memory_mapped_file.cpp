/*
 * Opens the named file, maps all of it as one region and keeps the region's address and size,
 * which the accessors then return without asking Boost again. Boost's own errors leave the
 * constructor as the project's Exception, so callers of the factory at the end deal with no Boost
 * type.
 */
#include "core/memory/memory_mapped_file.h"

#include <filesystem>
#include <system_error>

#include <boost/interprocess/exceptions.hpp>

#include "core/exception/exception.h"

namespace marquelle::core::memory {
namespace {

// Read once, on first use, and kept for the life of the process.
unsigned allocationGranularity() {
  static const unsigned granularity =
      static_cast<unsigned>(boost::interprocess::mapped_region::get_page_size());
  return granularity;
}

}  // namespace

MemoryMappedFile::MemoryMappedFile(const char* fileName, bool writable)
    : mFileName(fileName != nullptr ? fileName : ""),
      mMode(writable ? boost::interprocess::read_write : boost::interprocess::read_only) {
  try {
    mFileMapping =
        std::make_unique<boost::interprocess::file_mapping>(mFileName.c_str(), mMode);
    // Mapping zero bytes fails with an unhelpful "Invalid argument"; say what is wrong instead.
    std::error_code error;
    // The error-code overload does not throw: when the size cannot be read, the check below lets
    // the file pass and the mapping itself reports the failure. A missing file has already failed
    // above, with the system's message.
    const auto size = std::filesystem::file_size(mFileName, error);
    exception::throwUnless(error || size > 0, "cannot map the empty file \"" + mFileName + "\"");
    // Offset 0 with size 0 asks Boost for everything up to the end of the file.
    mRegion = std::make_unique<boost::interprocess::mapped_region>(*mFileMapping, mMode, 0, 0);
  } catch (const boost::interprocess::interprocess_exception& e) {
    throw exception::Exception(e.what());
  }
  mData = static_cast<char*>(mRegion->get_address());
  mSize = mRegion->get_size();
}

MemoryMappedFile::~MemoryMappedFile() {
  mRegion.reset();
  mFileMapping.reset();
}

bool MemoryMappedFile::flush() {
  if (!mRegion || mSize == 0) return false;
  // Zero bytes from offset 0 means the whole region, and the synchronous mode waits for the write.
  return mRegion->flush(0, 0, /*async=*/false);
}

unsigned MemoryMappedFile::getPageSize() const { return allocationGranularity(); }

std::shared_ptr<MappedFile> createMappedFile(const char* fileName, bool writable) {
  return std::make_shared<MemoryMappedFile>(fileName, writable);
}

}  // namespace marquelle::core::memory
