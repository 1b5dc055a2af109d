/*
 * Checks the path functions on tables of texts with their expected results, covering drive
 * letters, network names, POSIX paths and the empty text. The expectations are plain strings, so
 * no file has to exist. Each loop prints the path with a failure to show which row broke.
 */
#include "core/utils/path_grammar.h"

#include <gtest/gtest.h>

namespace marquelle::core::utils {
namespace {

using Elements = std::vector<std::string>;

TEST(PathGrammar, GenericFormTurnsBackslashesAndKeepsEverythingElse) {
  EXPECT_EQ("c:/proj/a.mov", genericPath("c:\\proj\\a.mov"));
  EXPECT_EQ("a//b/./../c", genericPath("a//b/./../c"));
  // Only the three characters "//:" go; the drive that follows stays.
  EXPECT_EQ("c:/x", genericPath("//:c:/x"));
  // Each pair of backslashes in the literal is one character, so the input begins with two, which
  // become the slashes of a network name.
  EXPECT_EQ("//srv/share", genericPath("\\\\srv\\share"));
}

TEST(PathGrammar, ElementsOfDrivesNetworkNamesAndPosixPaths) {
  const struct {
    const char* path;
    Elements elements;
  } cases[] = {
      {"c:/media/a.mov", {"c:", "/", "media", "a.mov"}},
      {"c:media", {"c:", "media"}},
      {"/a//b/", {"/", "a", "b", "."}},
      {"//srv/share/x", {"//srv", "/", "share", "x"}},
      {"c:\\proj\\sub", {"c:", "/", "proj", "sub"}},
      {"/home/user/a.mov", {"/", "home", "user", "a.mov"}},
      {"relative/./x/..", {"relative", ".", "x", ".."}},
      {"a/b:c", {"a", "b:c"}},  // a colon after the first slash is part of a name
      {"c:/", {"c:", "/"}},
      {"/", {"/"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.elements, pathElements(c.path)) << c.path;
}

// The rows cover each reason for adding no slash: path ends in a colon or a slash, path or text is
// empty, or text begins with a slash. "/usr" and "/lib" therefore give "/usr/lib", not "/lib".
TEST(PathGrammar, AppendingPutsOneSlashOnlyWhereNeeded) {
  const struct {
    const char *path, *text, *result;
  } cases[] = {
      {"c:", "x", "c:x"},      {"c:/", "x", "c:/x"},     {"a", "b/c", "a/b/c"},
      {"", "x", "x"},          {"a", "", "a"},           {"/usr", "/lib", "/usr/lib"},
      {"/usr/", "lib", "/usr/lib"}, {"c:\\a", "b\\c", "c:/a/b/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, appendPath(c.path, c.text)) << c.path << " / " << c.text;
  }
}

// In "c:/a/" the trailing slash counts as a last element "." at position 5, so the parent only
// loses that slash and becomes "c:/a". For "//srv/share" the root name ends at 5 and the root
// slash is kept, which gives "//srv/". The name "." is itself a dot, so its extension is "." too.
TEST(PathGrammar, ParentFileNameExtensionAndRelativePart) {
  const struct {
    const char *path, *parent, *name, *extension, *relative;
  } cases[] = {
      {"c:/a/b", "c:/a", "b", "", "a/b"},
      {"c:/a", "c:/", "a", "", "a"},
      {"c:/", "c:", "/", "", ""},
      {"c:/a/", "c:/a", ".", ".", "a/"},
      {"c:/a/b.png", "c:/a", "b.png", ".png", "a/b.png"},
      {"a", "", "a", "", "a"},
      {"/a", "/", "a", "", "a"},
      {"/a//b", "/a", "b", "", "a//b"},
      {"/home/u/clip.tar.gz", "/home/u", "clip.tar.gz", ".gz", "home/u/clip.tar.gz"},
      {"//srv/share/x", "//srv/share", "x", "", "share/x"},
      {"//srv/share", "//srv/", "share", "", "share"},
      {"c:media", "c:", "media", "", "media"},
      {"c:", "", "c:", "", ""},
      {"/", "", "/", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.parent, parentDirectory(c.path)) << c.path;
    EXPECT_EQ(c.name, fileName(c.path)) << c.path;
    EXPECT_EQ(c.extension, fileExtension(c.path)) << c.path;
    EXPECT_EQ(c.relative, relativePart(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace marquelle::core::utils
