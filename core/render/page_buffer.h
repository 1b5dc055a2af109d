#pragma once

// Memory of many pages taken from the system directly, for the large buffers a render fills
// afresh on its threads (the ray groups of a band): where the system can, it hands the memory
// over in huge pages, so that the threads that first touch it take a fault per 2 MiB instead of
// one per 4 KiB page; the memory comes zeroed, as the system gives it. Small buffers come from the
// heap. Not copyable; no locks (each part is touched by whichever thread owns it).

#include <cstddef>

namespace marquelle::core::render {

class PageBuffer {
 public:
  // `bytes` bytes (none for 0); throws std::bad_alloc when the system has no memory.
  explicit PageBuffer(std::size_t bytes);
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  unsigned char* data() const { return mData; }
  std::size_t size() const { return mBytes; }

 private:
  unsigned char* mData = nullptr;
  std::size_t mBytes = 0;
  bool mMapped = false;
};

}  // namespace marquelle::core::render
