#include "core/utils/file_system.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"

namespace marquelle::core::utils {
namespace fs = std::filesystem;
namespace {

fs::path nativePath(const std::string& path) { return fs::path(genericPath(path)); }

enum class Kind { File, Directory };

std::string findUpwards(std::string directory, const std::string& name, Kind kind) {
  for (;;) {
    if (directory.empty()) {
      throw exception::Exception((kind == Kind::File ? "file \"" : "directory \"") + name +
                                 "\" not found");
    }
    exception::throwUnless(fs::exists(nativePath(directory)),
                           "directory \"" + directory + "\" not found");
    const std::string candidate = appendPath(directory, name);
    const fs::path native = nativePath(candidate);
    if (kind == Kind::File ? fs::is_regular_file(native) : fs::is_directory(native)) {
      return candidate;
    }
    const std::string parent = parentDirectory(directory);
    // The parent of a bare root is itself once more ("/" gives "", "c:/" gives "c:", "c:" gives
    // ""), so the search always ends.
    directory = parent == directory ? std::string() : parent;
  }
}

}  // namespace

std::vector<std::string> listDirectory(const std::string& directory) {
  std::vector<std::string> names;
  const fs::path native = nativePath(directory);
  if (!fs::is_directory(native)) return names;
  for (const auto& entry : fs::directory_iterator(native)) {
    if (!entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string createUniqueDirectory(const std::string& parent, const std::string& name) {
  fs::create_directories(nativePath(parent));
  std::string candidate = name;
  for (int n = 1;; ++n) {
    // create_directory answers false for a directory that another process made since the test,
    // which only moves the search on.
    const fs::path native = nativePath(appendPath(parent, candidate));
    if (!fs::exists(native) && fs::create_directory(native)) return candidate;
    candidate = name + std::to_string(n);
  }
}

std::string findFileUpwards(const std::string& directory, const std::string& name) {
  return findUpwards(directory, name, Kind::File);
}

std::string findDirectoryUpwards(const std::string& directory, const std::string& name) {
  return findUpwards(directory, name, Kind::Directory);
}

std::string findFile(const std::string& name) { return findFileUpwards(initialDirectory(), name); }

std::string findDirectory(const std::string& name) {
  return findDirectoryUpwards(initialDirectory(), name);
}

const std::string& initialDirectory() {
  static const std::string directory = fs::current_path().string();
  return directory;
}

bool readFile(const std::string& path, std::string& contents) {
  // A directory opens as a stream on Linux and reports a nonsense size.
  std::error_code ignored;
  if (fs::is_directory(nativePath(path), ignored)) return false;
  std::ifstream in(nativePath(path), std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  contents.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(contents.data(), size)) {
    contents.clear();
    return false;
  }
  return true;
}

std::string readStream(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool createFileOfSize(const std::string& path, int size) {
  if (size < 1) return false;
  std::fstream out(nativePath(path),
                   std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) return false;
  out.seekp(size - 1);
  out.put('\0');
  out.close();
  return !out.fail();
}

}  // namespace marquelle::core::utils
