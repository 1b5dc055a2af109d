#include "core/utils/file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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

namespace {

// The file a save through path replaces: path itself, or, through symbolic links, the file they
// lead to (which need not exist yet), so that the link stays a link and the linked file is the
// one written. Links are followed as the system follows them, at most as many as it would.
std::string replacedTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;
  fs::path target = nativePath(path);
  for (int links = 0;; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error)) || error) return target.string();
    if (links == kMaxLinks) {
      errno = ELOOP;
      return {};
    }
    const fs::path next = fs::read_symlink(target, error);
    if (error) {
      errno = error.value();
      return {};
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

}  // namespace

FileSizeSignalHeldBack::FileSizeSignalHeldBack() {
  sigemptyset(&mSignal);
  sigaddset(&mSignal, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &mSignal, &mPrevious);
}

FileSizeSignalHeldBack::~FileSizeSignalHeldBack() {
  const int savedErrno = errno;
  // The kernel sends the signal to the writing thread itself, so it is pending here; a thread
  // that held it back already keeps what is pending as it was.
  if (sigismember(&mPrevious, SIGXFSZ) == 0) {
    const timespec now{};
    sigset_t pending;
    while (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1 &&
           sigtimedwait(&mSignal, nullptr, &now) == SIGXFSZ) {
    }
    pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr);
  }
  errno = savedErrno;
}

FileReplacement::FileReplacement(const std::string& path) : mPath(path) {
  mTarget = replacedTarget(path);
  if (mTarget.empty()) fail();
  // A name of its own per process and call, beside the file, so that the rename is atomic.
  static std::atomic<unsigned> counter{0};
  mTemporary =
      mTarget + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int created = open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (created < 0) {
    mTemporary.clear();
    fail();
  }
  close(created);
}

FileReplacement::~FileReplacement() {
  if (mCommitted || mTemporary.empty()) return;
  // The reason of a failure that ends here is read after this.
  const int savedErrno = errno;
  std::remove(mTemporary.c_str());
  errno = savedErrno;
}

void FileReplacement::fail() const { throw exception::SystemError("failed to write file " + mPath); }

void FileReplacement::commit() {
  if (mCommitted) return;
  // The replacement takes the old file's permissions (and owner and group, where the process
  // may give them): a save must not open a private project to others. A new file gets the
  // permissions the process gives any file.
  struct stat old {};
  const bool replacing = stat(mTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const int fd = open(mTemporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail();
  if (replacing) {
    // The owner first: a change of owner clears the set-user and set-group bits. A process
    // that may not give the owner may still give a group it belongs to.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (fchmod(fd, old.st_mode & 07777) != 0) {
      const int savedErrno = errno;
      close(fd);
      errno = savedErrno;
      fail();
    }
  }
  const bool synced = fsync(fd) == 0;
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  if (!synced) fail();
  if (std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) fail();
  mCommitted = true;
  // The rename itself reaches the disk with its folder; a folder that cannot be synced leaves
  // the new file in place all the same.
  const std::string folder = parentDirectory(mTarget);
  const int directory = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (directory >= 0) {
    (void)fsync(directory);
    close(directory);
  }
}

void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
  const FileSizeSignalHeldBack heldBack;
  FileReplacement replacement(path);
  {
    std::ofstream out(replacement.temporaryPath(), std::ios::binary | std::ios::trunc);
    if (!out.good()) replacement.fail();
    try {
      write(out);
    } catch (...) {
      // A writer that stopped because the stream failed (a full disk, a size limit) reports
      // the stream's error, which the system's reason explains.
      if (out.fail()) replacement.fail();
      throw;
    }
    out.flush();
    if (!out.good()) replacement.fail();
    out.close();
    if (out.fail()) replacement.fail();
  }
  replacement.commit();
}

}  // namespace marquelle::core::utils
