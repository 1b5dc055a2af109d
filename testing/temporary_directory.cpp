/*
 * Creates the directory with mkdtemp, hands out paths beneath it, and deletes the whole tree in
 * the destructor.
 */
#include "testing/temporary_directory.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace marquelle::testing {

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marquelle-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so the pattern afterwards holds the real
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  mPath = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // A test may have taken away the directory's own permissions, which would block the removal;
  // errors are dropped because a destructor must not throw.
  std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(mPath, ignored);
}

std::string TemporaryDirectory::file(const std::string& name) const { return (mPath / name).string(); }

std::string TemporaryDirectory::write(const std::string& name, const std::string& bytes) const {
  const std::string target = file(name);
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  std::ofstream out(target, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + target);
  return target;
}

}  // namespace marquelle::testing
