#include "core/render/page_buffer.h"

#include <sys/mman.h>

#include <new>

namespace marquelle::core::render {

namespace {

// Below a huge page the system would hand over small pages anyway.
constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

PageBuffer::PageBuffer(std::size_t bytes) : mBytes(bytes) {
  if (bytes == 0) return;
  if (bytes < kHugePage) {
    mData = new unsigned char[bytes];
    return;
  }
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // Only advice: without huge pages the memory works as well, page by page.
  madvise(mapped, bytes, MADV_HUGEPAGE);
  mData = static_cast<unsigned char*>(mapped);
  mMapped = true;
}

PageBuffer::~PageBuffer() {
  if (mMapped) {
    munmap(mData, mBytes);
  } else {
    delete[] mData;
  }
}

}  // namespace marquelle::core::render
