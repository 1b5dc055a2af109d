#include "core/utils/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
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

void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
  // A name of its own per process and call, beside the file, so that the rename is atomic.
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const auto fail = [&path]() { throw exception::SystemError("failed to write file " + path); };
  const int created = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (created < 0) fail();
  close(created);
  try {
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (!out.good()) fail();
      try {
        write(out);
      } catch (...) {
        // A writer that stopped because the stream failed (a full disk, a size limit) reports
        // the stream's error, which the system's reason explains.
        if (out.fail()) fail();
        throw;
      }
      out.flush();
      if (!out.good()) fail();
      out.close();
      if (out.fail()) fail();
    }
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail();
    const bool synced = fsync(fd) == 0;
    const int savedErrno = errno;
    close(fd);
    errno = savedErrno;
    if (!synced) fail();
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail();
  } catch (...) {
    const int savedErrno = errno;
    std::remove(temporary.c_str());
    errno = savedErrno;
    throw;
  }
  // The rename itself reaches the disk with its folder; a folder that cannot be synced leaves
  // the new file in place all the same.
  const std::string folder = parentDirectory(path);
  const int directory = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (directory >= 0) {
    (void)fsync(directory);
    close(directory);
  }
}

}  // namespace marquelle::core::utils
