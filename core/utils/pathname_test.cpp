/*
 * Runs the path functions mostly on tables of plain text, so drive letters and backslashes can be
 * tried on any system without such files. Real files and directories are made only for the
 * serialization base and for one check that a relative text reaches its file. Functions that
 * reduce a list in place get a copy, and both the returned root and the changed list are compared.
 */
#include "core/utils/pathname.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::utils {
namespace {

using Paths = std::vector<std::string>;

TEST(Pathname, KeepsItsTextAndComparesBytes) {
  Pathname a("c:\\Media\\a.mov");
  EXPECT_EQ("c:\\Media\\a.mov", a.string());
  // Neither the kind of slash nor the case of letters is folded.
  EXPECT_NE(a, Pathname("c:/Media/a.mov"));
  EXPECT_NE(a, Pathname("c:\\media\\a.mov"));
  a = std::string("/clips/b.mov");
  EXPECT_EQ(Pathname("/clips/b.mov"), a);
  std::ostringstream out;
  out << a;
  EXPECT_EQ("/clips/b.mov", out.str());
}

TEST(CommonRoot, SharedLeadingElements) {
  // out holds the entries after the call. A single path is its own root and leaves the empty text.
  // c:/proj and c:/project/x share only c:/, because whole elements are compared and not
  // characters. Without a shared root the entries stay as they were.
  const struct {
    Paths in;
    const char* root;
    Paths out;
  } cases[] = {
      {{"c:/a/b.png", "c:/a/c.png"}, "c:/a", {"b.png", "c.png"}},
      {{"c:/a/b.png"}, "c:/a/b.png", {""}},
      {{"c:/a", "C:/a"}, "", {"c:/a", "C:/a"}},
      {{"c:/proj/sub", "c:/media/a.mov"}, "c:/", {"proj/sub", "media/a.mov"}},
      {{"c:/proj", "c:/project/x"}, "c:/", {"proj", "project/x"}},
      {{"c:\\proj\\a", "c:/proj/b"}, "c:/proj", {"a", "b"}},
      {{"/home/u/a.mov", "/home/u/clips/b.mov", "/home/v"}, "/home", {"u/a.mov", "u/clips/b.mov", "v"}},
      {{"/a", "b"}, "", {"/a", "b"}},
  };
  for (const auto& c : cases) {
    Paths paths = c.in;
    EXPECT_EQ(c.root, Pathname::commonRoot(paths)) << c.in.front();
    EXPECT_EQ(c.out, paths) << c.in.front();
  }
}

TEST(CommonRoot, RefusesEntriesNotRootedByTheRebuiltRoot) {
  // A doubled slash is lost when the root is rebuilt, so c:/media/clips is not how the entry
  // begins. A trailing slash counts as the element ".", so the root becomes c:/proj/. while the
  // text ends at the slash.
  const Paths cases[] = {
      {"c:/media//clips/a.mov", "c:/media//clips/b.mov"},
      {"c:/proj/", "c:/proj/"},
      {"/media//clips/a.mov", "/media//clips/b.mov"},
  };
  for (const auto& in : cases) {
    Paths paths = in;
    try {
      Pathname::commonRoot(paths);
      ADD_FAILURE() << "no throw for " << in.front();
    } catch (const exception::Exception& e) {
      EXPECT_STREQ("commonRoot - filename is not rooted by the result", e.what());
    }
  }
}

TEST(RelativePath, DrivesAndPosixPaths) {
  const struct {
    const char *base, *file, *relative;
  } cases[] = {
      {"c:/proj", "c:/proj/media/a.mov", "media/a.mov"},
      {"c:/proj/sub", "c:/media/a.mov", "../../media/a.mov"},
      {"c:/proj", "d:/a.mov", "d:/a.mov"},
      {"c:\\proj", "c:\\proj\\a.mov", "a.mov"},
      {"c:/proj", "c:/proj", ""},
      {"c:/proj", "c:/projects/a.mov", "../projects/a.mov"},
      {"c:/proj/", "c:/proj/a.mov", "a.mov"},
      {"c:/proj/sub/", "c:/media/a.mov", "../../media/a.mov"},
      {"c:/proj", "C:/proj/a.mov", "C:/proj/a.mov"},
      {"/proj/p1", "/proj/media/a.mov", "../media/a.mov"},
      {"/proj", "/proj/media/a.mov", "media/a.mov"},
      {"/home/u/proj", "/mnt/media/a.mov", "../../../mnt/media/a.mov"},
      {"/proj", "media/a.mov", "media/a.mov"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.relative, relativePath(c.base, c.file)) << c.base << " , " << c.file;
  }
}

TEST(RelativePath, AppendedToTheBaseNamesTheSameFile) {
  testing::TemporaryDirectory tmp;
  const std::string base = tmp.file("proj/sub");
  const std::string file = tmp.write("media/a.mov", "movie");
  // The base must exist on disk, because POSIX systems walk into it before they follow the ".."
  // steps.
  std::filesystem::create_directories(base);
  const std::string relative = relativePath(base, file);
  EXPECT_EQ("../../media/a.mov", relative);
  EXPECT_TRUE(std::filesystem::equivalent(base + "/" + relative, file));
}

// Clears the base on both sides of each test, as it is shared by the whole process. TearDown runs
// before mTmp is destroyed, so the base does not outlast the directory it names.
class SerializationBase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Pathname::setSerializationBase("")); }
  void TearDown() override { ASSERT_TRUE(Pathname::setSerializationBase("")); }
  testing::TemporaryDirectory mTmp;
};

TEST_F(SerializationBase, DirectoryFileAndEmptyText) {
  const std::string project = mTmp.write("proj/a.mqp", "<project/>");
  const std::string directory = mTmp.file("proj");
  EXPECT_TRUE(Pathname::setSerializationBase(directory));
  EXPECT_EQ(directory, Pathname::serializationBase());
  // Cleared in between, so the last check cannot pass on the base left by the directory.
  ASSERT_TRUE(Pathname::setSerializationBase(""));
  EXPECT_EQ("", Pathname::serializationBase());
  EXPECT_TRUE(Pathname::setSerializationBase(project));
  EXPECT_EQ(directory, Pathname::serializationBase());
}

TEST_F(SerializationBase, MissingPathFailsVisiblyAndKeepsThePreviousBase) {
  const std::string directory = mTmp.file("proj");
  std::filesystem::create_directories(directory);
  ASSERT_TRUE(Pathname::setSerializationBase(directory));
  // Existence is tested before the parent is taken, so a missing file does not fall back to a
  // directory further up.
  EXPECT_FALSE(Pathname::setSerializationBase(mTmp.file("gone/a.mqp")));
  EXPECT_EQ(directory, Pathname::serializationBase());
}

TEST(CommonDirectory, SharedDirectoryOrNothing) {
  Paths files{"c:/a/x.png", "c:\\a\\y.png"};
  EXPECT_EQ("c:/a", commonDirectory(files));
  EXPECT_EQ((Paths{"x.png", "y.png"}), files);

  // Only the direct parent counts: /a/x.png and /a/b/y.png share /a as an ancestor and still give
  // nothing. The empty list takes the early return.
  const Paths unchangedCases[] = {
      {"c:/a/x.png", "c:/b/y.png"}, {"x.png", "y.png"}, {"/a/x.png", "/a/b/y.png"}, {}};
  for (const auto& in : unchangedCases) {
    Paths paths = in;
    EXPECT_EQ("", commonDirectory(paths));
    EXPECT_EQ(in, paths);
  }

  Paths posix{"/clips/shot/f1.png", "/clips/shot/f2.png"};
  EXPECT_EQ("/clips/shot", commonDirectory(posix));
  EXPECT_EQ((Paths{"f1.png", "f2.png"}), posix);
}

TEST(PrependAndSibling, PlaceNamesInDirectories) {
  // The directory comes out with forward slashes, a slash at its end is not doubled, and an empty
  // directory puts nothing in front of the name.
  EXPECT_EQ((Paths{"c:/a/x.png", "c:/a/y.png"}), prependDirectory("c:\\a", {"x.png", "y.png"}));
  EXPECT_EQ((Paths{"/a/x.png"}), prependDirectory("/a/", {"x.png"}));
  EXPECT_EQ((Paths{"x.png"}), prependDirectory("", {"x.png"}));
  EXPECT_EQ("/clips/b.mov", siblingPath("/clips/a.mov", "b.mov"));
  EXPECT_EQ("c:/b.mov", siblingPath("c:/a.mov", "b.mov"));
  EXPECT_EQ("b.mov", siblingPath("a.mov", "b.mov"));
}

}  // namespace
}  // namespace marquelle::core::utils
