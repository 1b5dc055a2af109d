#include "core/utils/file_system.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/child_process.h"
#include "testing/file_size_limit.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::utils {
namespace {

namespace fs = std::filesystem;

class FileSystem : public ::testing::Test {
 protected:
  std::string dir(const std::string& name) const {
    const std::string path = mTmp.file(name);
    fs::create_directories(path);
    return path;
  }
  testing::TemporaryDirectory mTmp;
};

std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const exception::Exception& e) {
    return e.what();
  }
  return "no exception";
}

TEST_F(FileSystem, ListDirectoryLeavesOutSubdirectoriesAndMissingDirectories) {
  mTmp.write("d/a.png", "a");
  mTmp.write("d/b.png", "b");
  dir("d/sub");
  std::vector<std::string> names = listDirectory(mTmp.file("d"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"a.png", "b.png"}), names);
  EXPECT_TRUE(listDirectory(mTmp.file("missing")).empty());
  EXPECT_TRUE(listDirectory(mTmp.file("d/a.png")).empty());
}

TEST_F(FileSystem, CreateUniqueDirectoryCountsPastExistingNames) {
  const std::string parent = mTmp.file("new/parent");
  EXPECT_EQ("tmp", createUniqueDirectory(parent, "tmp"));
  dir("new/parent/tmp1");
  EXPECT_EQ("tmp2", createUniqueDirectory(parent, "tmp"));
  EXPECT_TRUE(fs::is_directory(parent + "/tmp2"));
  mTmp.write("new/parent/tmp3", "a file, not a directory");
  EXPECT_EQ("tmp4", createUniqueDirectory(parent, "tmp"));
}

TEST_F(FileSystem, UpwardSearchesFindTheNearestMatch) {
  const std::string top = mTmp.write("top/marker.txt", "x");
  const std::string nearer = mTmp.write("top/a/marker.txt", "y");
  const std::string start = dir("top/a/b/c");
  dir("top/a/resources");
  EXPECT_EQ(nearer, findFileUpwards(start, "marker.txt"));
  EXPECT_EQ(top, findFileUpwards(mTmp.file("top"), "marker.txt"));
  EXPECT_EQ(mTmp.file("top/a/resources"), findDirectoryUpwards(start, "resources"));
  // A directory of the name is no file, and a file is no directory.
  EXPECT_EQ("file \"resources\" not found", messageOf([&] { findFileUpwards(start, "resources"); }));
  EXPECT_EQ("directory \"marker.txt\" not found",
            messageOf([&] { findDirectoryUpwards(start, "marker.txt"); }));
  const std::string missing = mTmp.file("nowhere");
  EXPECT_EQ("directory \"" + missing + "\" not found",
            messageOf([&] { findFileUpwards(missing, "marker.txt"); }));
  EXPECT_EQ("file \"x\" not found", messageOf([&] { findFileUpwards("", "x"); }));
}

TEST_F(FileSystem, SearchesFromTheInitialDirectory) {
  const std::string initial = initialDirectory();
  EXPECT_EQ(fs::current_path().string(), initial);
  EXPECT_TRUE(fs::is_directory(findDirectory(fs::path(initial).filename().string())));
}

TEST_F(FileSystem, ReadFileWholeEmptyAndMissing) {
  const std::string bytes("line\r\n\0binary\xff", 14);
  std::string contents = "old";
  ASSERT_TRUE(readFile(mTmp.write("a.bin", bytes), contents));
  EXPECT_EQ(bytes, contents);
  contents = "old";
  EXPECT_FALSE(readFile(mTmp.write("empty", ""), contents));
  EXPECT_FALSE(readFile(mTmp.file("missing"), contents));
  EXPECT_FALSE(readFile(dir("adirectory"), contents));
  EXPECT_EQ("old", contents);
}

TEST_F(FileSystem, ReadStreamKeepsWhiteSpace) {
  std::istringstream in(" a\tb\n c ");
  EXPECT_EQ(" a\tb\n c ", readStream(in));
}

TEST_F(FileSystem, CreateFileOfSizeEmptiesAndSizes) {
  const std::string path = mTmp.write("sized", "previous contents that are long");
  ASSERT_TRUE(createFileOfSize(path, 5));
  std::string contents;
  ASSERT_TRUE(readFile(path, contents));
  EXPECT_EQ(std::string(5, '\0'), contents);
  EXPECT_TRUE(createFileOfSize(mTmp.file("fresh"), 1));
  EXPECT_EQ(1u, fs::file_size(mTmp.file("fresh")));
  EXPECT_FALSE(createFileOfSize(mTmp.file("zero"), 0));
  EXPECT_FALSE(createFileOfSize(mTmp.file("no/such/dir/file"), 3));
}

// The folder's entries apart from the file itself: a temporary left behind shows here.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileSystem, AReplacedFileIsWrittenWholeOrNotAtAll) {
  const std::string folder = dir("project");
  const std::string path = folder + "/take.mqp";
  replaceFile(path, [](std::ostream& out) { out << "first"; });
  std::string contents;
  ASSERT_TRUE(readFile(path, contents));
  EXPECT_EQ("first", contents);

  struct Case {
    const char* what;
    std::function<void()> replace;
    std::string message;
  };
  const Case cases[] = {
      {"the writer throws",
       [&] { replaceFile(path, [](std::ostream& out) { out << "half"; throw std::runtime_error("form failed"); }); },
       "form failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.replace();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
      EXPECT_EQ(c.message, e.what());
    }
    ASSERT_TRUE(readFile(path, contents));
    EXPECT_EQ("first", contents);
    EXPECT_EQ(std::vector<std::string>{"take.mqp"}, entries(folder));
  }
  // A folder that is not there, and a directory where the file should be.
  EXPECT_THROW(replaceFile(folder + "/gone/take.mqp", [](std::ostream& out) { out << "x"; }),
               exception::SystemError);
  const std::string taken = dir("project/taken.mqp");
  EXPECT_THROW(replaceFile(taken, [](std::ostream& out) { out << "x"; }), exception::SystemError);
  EXPECT_TRUE(fs::is_directory(taken));
  EXPECT_EQ((std::vector<std::string>{"take.mqp", "taken.mqp"}), entries(folder));
}

// The movie encoder fills the temporary itself: the old file stays until the commit, and goes
// only when the new one is in place.
TEST_F(FileSystem, AReplacementFilledByAnotherWriterTakesThePlaceOnlyOnCommit) {
  const std::string folder = dir("project");
  const std::string path = folder + "/take.avi";
  mTmp.write("project/take.avi", "old");
  const auto contents = [&path] {
    std::string bytes;
    readFile(path, bytes);
    return bytes;
  };
  {
    FileReplacement abandoned(path);
    std::ofstream(abandoned.temporaryPath()) << "half";
    EXPECT_EQ(2u, entries(folder).size());
    EXPECT_EQ("old", contents());
  }
  EXPECT_EQ(std::vector<std::string>{"take.avi"}, entries(folder));
  EXPECT_EQ("old", contents());
  {
    FileReplacement vanished(path);
    fs::remove(vanished.temporaryPath());
    EXPECT_THROW(vanished.commit(), exception::SystemError);
    EXPECT_FALSE(vanished.isCommitted());
  }
  EXPECT_EQ("old", contents());
  {
    FileReplacement whole(path);
    std::ofstream(whole.temporaryPath()) << "new";
    whole.commit();
    EXPECT_TRUE(whole.isCommitted());
  }
  EXPECT_EQ(std::vector<std::string>{"take.avi"}, entries(folder));
  EXPECT_EQ("new", contents());
  EXPECT_THROW(FileReplacement(folder + "/gone/take.avi"), exception::SystemError);
}

// A write past the file size limit raises SIGXFSZ, which ends a process at its default
// disposition: the replacement fails instead, and the process, its old file and its folder go on
// as they were. In a child process, the signal at its default as in the program.
TEST_F(FileSystem, AReplacementPastTheFileSizeLimitFailsAndTheProcessGoesOn) {
  const std::string folder = dir("project");
  const std::string path = folder + "/take.mqp";
  replaceFile(path, [](std::ostream& out) { out << "first"; });
  const std::string large(1 << 16, 'x');
  const testing::ChildOutcome outcome = testing::runInChild([&] {
    const testing::FileSizeLimit limit(4096, testing::FileSizeLimit::Signal::AtDefault);
    try {
      replaceFile(path, [&](std::ostream& out) { out << large; });
    } catch (const exception::SystemError& e) {
      // The process lives on past the write: a later signal would have ended it by now.
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  });
  EXPECT_EQ("exited 0", outcome.ending);
  EXPECT_EQ("failed to write file " + path + ": File too large", outcome.text);
  std::string contents;
  ASSERT_TRUE(readFile(path, contents));
  EXPECT_EQ("first", contents);
  EXPECT_EQ(std::vector<std::string>{"take.mqp"}, entries(folder));
}

TEST_F(FileSystem, AReplacedFileKeepsItsPermissionsOwnerAndGroup) {
  const std::string path = dir("project") + "/take.mqp";
  const auto permissions = [&path] {
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
  };
  // A new file: what the process gives any file it creates.
  const mode_t mask = umask(0);
  umask(mask);
  replaceFile(path, [](std::ostream& out) { out << "new"; });
  EXPECT_EQ(0666u & ~static_cast<unsigned>(mask), permissions());
  for (const unsigned mode : {0600u, 0640u, 0444u, 0755u, 02750u}) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    fs::permissions(path, static_cast<fs::perms>(mode));
    replaceFile(path, [](std::ostream& out) { out << "again"; });
    EXPECT_EQ(mode, permissions());
    std::string contents;
    ASSERT_TRUE(readFile(path, contents));
    EXPECT_EQ("again", contents);
  }
  // Another owner and group, which only a process that may give them keeps.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(path.c_str(), 4321, 4322));
    replaceFile(path, [](std::ostream& out) { out << "theirs"; });
    struct stat status {};
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(4321u, status.st_uid);
    EXPECT_EQ(4322u, status.st_gid);
    // A process that may not give the owner still gives a group of its own: here one that is
    // no longer the root, in groups 4331 and 4332, replacing a file of another owner in 4332.
    fs::permissions(mTmp.path(), fs::perms::all);
    fs::permissions(fs::path(path).parent_path(), fs::perms::all);
    ASSERT_EQ(0, chown(path.c_str(), 4341, 4332));
    const unsigned mode = permissions();
    const testing::ChildOutcome child = testing::runInChild([&path] {
      const gid_t groups[] = {4331, 4332};
      if (setgroups(2, groups) != 0 || setgid(4331) != 0 || setuid(4330) != 0)
        return std::string("could not become another user");
      replaceFile(path, [](std::ostream& out) { out << "group's"; });
      return std::string("replaced");
    });
    EXPECT_EQ("exited 0", child.ending);
    EXPECT_EQ("replaced", child.text);
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(4330u, status.st_uid);
    EXPECT_EQ(4332u, status.st_gid);
    EXPECT_EQ(mode, permissions());
  }
}

// A save through a link writes the file the link leads to, beside that file, and leaves the
// link: a relative link, one that leads through another, one whose file does not exist yet.
TEST_F(FileSystem, AReplacementThroughALinkReplacesTheLinkedFile) {
  const std::string real = dir("real");
  const std::string links = dir("links");
  mTmp.write("real/take.mqp", "old");
  fs::create_symlink("../real/take.mqp", links + "/take.mqp");
  fs::create_symlink(links + "/take.mqp", links + "/chain.mqp");
  fs::create_symlink("../real/later.mqp", links + "/later.mqp");
  for (const char* link : {"take.mqp", "chain.mqp", "later.mqp"}) {
    SCOPED_TRACE(link);
    replaceFile(links + "/" + link, [&link](std::ostream& out) { out << link; });
    EXPECT_TRUE(fs::is_symlink(links + "/" + link));
    std::string contents;
    ASSERT_TRUE(readFile(links + "/" + link, contents));
    EXPECT_EQ(link, contents);
  }
  std::string contents;
  ASSERT_TRUE(readFile(real + "/take.mqp", contents));
  EXPECT_EQ("chain.mqp", contents);
  ASSERT_TRUE(readFile(real + "/later.mqp", contents));
  EXPECT_EQ("later.mqp", contents);
  EXPECT_EQ((std::vector<std::string>{"later.mqp", "take.mqp"}), entries(real));
  EXPECT_EQ((std::vector<std::string>{"chain.mqp", "later.mqp", "take.mqp"}), entries(links));
  // Links that lead round in a circle lead to no file.
  fs::create_symlink("round2.mqp", links + "/round1.mqp");
  fs::create_symlink("round1.mqp", links + "/round2.mqp");
  EXPECT_EQ("failed to write file " + links + "/round1.mqp: Too many levels of symbolic links",
            messageOf([&] { replaceFile(links + "/round1.mqp", [](std::ostream& out) { out << "x"; }); }));
  EXPECT_TRUE(fs::is_symlink(links + "/round1.mqp"));
}

}  // namespace
}  // namespace marquelle::core::utils
