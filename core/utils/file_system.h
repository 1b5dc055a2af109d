#pragma once

// Small file-system operations on path texts shared by the importers, the movie writer and the
// project model. Paths are read in the grammar of path_grammar.h. None of these keeps state
// except the initial directory, which is taken once; all may run on any thread.

#include <signal.h>

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace marquelle::core::utils {

// The file names of the directory's entries that are not directories, in the order in which the
// file system lists them. A missing directory gives an empty list.
std::vector<std::string> listDirectory(const std::string& directory);

// Creates parent (with its ancestors) and under it a new directory called name, or name1, name2,
// ... when that exists; returns the file name of the directory made.
std::string createUniqueDirectory(const std::string& parent, const std::string& name);

// The nearest regular file (directory) called name in directory or one of its ancestors.
// Throws core::exception::Exception "file \"NAME\" not found" ("directory \"NAME\" not found")
// when the search passes the top, and "directory \"DIR\" not found" for a missing directory.
std::string findFileUpwards(const std::string& directory, const std::string& name);
std::string findDirectoryUpwards(const std::string& directory, const std::string& name);

// The same searches from the initial directory.
std::string findFile(const std::string& name);
std::string findDirectory(const std::string& name);

// The working directory of the process as it was when first asked for.
const std::string& initialDirectory();

// Reads the whole file in byte mode. False, contents untouched, for a file that cannot be opened
// or is empty; false, contents emptied, when the read fails.
bool readFile(const std::string& path, std::string& contents);

// Every character the stream yields, white space included, until a read fails.
std::string readStream(std::istream& in);

// Makes the file hold exactly size zero bytes (emptying it first); false when it cannot be
// written or size is below 1.
bool createFileOfSize(const std::string& path, int size);

// Holds back SIGXFSZ from the calling thread while it lives. A write past the process's file size
// limit (a quota, `ulimit -f`) raises SIGXFSZ, whose default ends the program; held back, the
// write fails with EFBIG ("File too large") like any other full disk, and the signal is taken
// from the thread's pending ones before the thread's mask is put back. Every writer of files
// holds one around its writes (replaceFile does so itself); the program never changes the
// signal's disposition. Errno is kept across the destructor, so that a failure's reason survives.
class FileSizeSignalHeldBack {
 public:
  FileSizeSignalHeldBack();
  ~FileSizeSignalHeldBack();
  FileSizeSignalHeldBack(const FileSizeSignalHeldBack&) = delete;
  FileSizeSignalHeldBack& operator=(const FileSizeSignalHeldBack&) = delete;

 private:
  sigset_t mSignal{};
  sigset_t mPrevious{};
};

// Replaces the file at path whole or not at all: `write` fills a new file in the same folder
// (created exclusively, so no other file is touched), which is synced to the disk and renamed
// over path. When anything fails (the folder cannot take a file, a write or the sync fails, the
// rename fails, or `write` throws) the temporary is removed, the old file stays as it was, and
// the error propagates: `write`'s own, or core::exception::SystemError "failed to write file
// PATH" with the system's reason.
// The new file takes the old one's permissions, and its owner and group where the process may
// give them; a file that did not exist gets the process's usual permissions. A path that is a
// symbolic link (or a chain of them) replaces the file the link leads to, in that file's own
// folder, and the link stays. A write past the process's file size limit fails as above, with
// the system's reason ("File too large"), instead of ending the program by SIGXFSZ: the calling
// thread holds the signal back while the file is written (FileSizeSignalHeldBack).
void replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write);

// The same replacement for a file that another writer fills (the movie encoder, a child
// process): construction creates the temporary beside the replaced file (created exclusively,
// links followed as replaceFile follows them), the writer fills temporaryPath, and commit gives
// it the old file's permissions, owner and group, syncs it and renames it over the path. Destroyed
// without a commit, or when the commit fails, the temporary is removed and the old file stays as
// it was. Construction and commit throw core::exception::SystemError "failed to write file PATH"
// with the system's reason. One thread at a time.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::string& temporaryPath() const { return mTemporary; }
  // Whether commit has put the new file in place.
  bool isCommitted() const { return mCommitted; }
  void commit();
  // Throws the replacement's SystemError for the current errno.
  [[noreturn]] void fail() const;

 private:
  std::string mPath;
  std::string mTarget;
  std::string mTemporary;
  bool mCommitted = false;
};

}  // namespace marquelle::core::utils
