/*
 * Exercises the mapping through createMappedFile on files in a temporary directory: bytes read
 * through it, bytes written and flushed, and the inputs it must refuse. Written data is checked
 * through a separate file stream, so the test does not depend on the mapping to confirm itself.
 */
#include "core/memory/memory_mapped_file.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::memory {
namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the exception's message, or a fixed text when the mapping succeeds, so that one string
// comparison covers both outcomes.
std::string failureOf(const std::string& path, bool writable) {
  try {
    createMappedFile(path.c_str(), writable);
  } catch (const exception::Exception& e) {
    return e.what();
  }
  return "no exception";
}

class MappedFileTest : public ::testing::Test {
 protected:
  testing::TemporaryDirectory mTmp;
};

TEST_F(MappedFileTest, ReadOnlyMappingShowsTheFileBytes) {
  // The explicit length keeps the embedded zero byte: 4 digits, 0x00, 0xff and 4 digits make 10.
  // The literal is split because the hex escape would otherwise take in the digits after it.
  const std::string bytes("0123\0\xff" "6789", 10);
  const std::string path = mTmp.write("ten.bin", bytes);
  const std::shared_ptr<const MappedFile> file = createMappedFile(path.c_str(), false);
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(10u, file->getSize());
  EXPECT_EQ(bytes, std::string(file->getData(), file->getSize()));
  const unsigned page = file->getPageSize();
  EXPECT_GT(page, 0u);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0.
  EXPECT_EQ(0u, page & (page - 1)) << page;
}

TEST_F(MappedFileTest, FlushedWritesReachTheFile) {
  const std::string path = mTmp.write("frame.raw", std::string(8192, 'a'));
  {
    const std::shared_ptr<MappedFile> file = createMappedFile(path.c_str(), true);
    ASSERT_EQ(8192u, file->getSize());
    file->getData()[0] = 'X';
    file->getData()[8191] = 'Y';
    EXPECT_TRUE(file->flush());
    // Read while the file is still mapped, so the flush is what is tested, not the unmapping at
    // the end of the scope.
    const std::string written = contentsOf(path);
    EXPECT_EQ('X', written.front());
    EXPECT_EQ('Y', written.back());
  }
  EXPECT_EQ(8192u, contentsOf(path).size());
}

TEST_F(MappedFileTest, MissingAndEmptyFilesAreRefused) {
  const std::string missing = mTmp.file("missing.bin");
  EXPECT_NE(std::string::npos, failureOf(missing, false).find("No such file")) << failureOf(missing, false);
  EXPECT_NE("no exception", failureOf(missing, true));
  const std::string empty = mTmp.write("empty.bin", "");
  EXPECT_EQ("cannot map the empty file \"" + empty + "\"", failureOf(empty, false));
  EXPECT_EQ("cannot map the empty file \"" + empty + "\"", failureOf(empty, true));
  // A directory exists but cannot be mapped; only the failure is checked, not its wording.
  EXPECT_NE("no exception", failureOf(mTmp.path().string(), false));
}

}  // namespace
}  // namespace marquelle::core::memory
