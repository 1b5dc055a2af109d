/*
 * Checks the stored form of path names by writing them to XML, picking the two elements out of the
 * text with plain string search, and reading the text back. storedText works the other way: it
 * builds XML around a chosen flag and name, so that reading can be tried apart from what saving
 * would choose. The tests share a small directory tree in a temporary directory and the
 * process-wide base, which decides both what is written and what is read.
 */
#include "core/utils/pathname_archive.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/archive/xml_input_archive.h"
#include "testing/temporary_directory.h"
#include "testing/xml_archive.h"

namespace marquelle::core::utils {
namespace {

using archive::XmlInputArchive;

// The two stored elements of a path name.
struct Stored {
  bool relative;
  std::string name;
};

// Returns what stands between the first opening tag and its closing tag. A tag that is not there
// gives "<missing>", which cannot be confused with an empty value.
std::string element(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::size_t start = text.find(open);
  if (start == std::string::npos) return "<missing>";
  const std::size_t end = text.find("</" + name + ">", start);
  return text.substr(start + open.size(), end - start - open.size());
}

// The flag must come before the name. If the name is absent, find gives npos, the largest size,
// and the order check passes; the name "<missing>" then makes the caller's comparison fail.
Stored stored(const std::string& text) {
  EXPECT_LT(text.find("<serializedRelative>"), text.find("<relativeFilename>")) << text;
  return {element(text, "serializedRelative") == "1", element(text, "relativeFilename")};
}

// The XML form of a path name stored with the two values.
std::string storedText(bool relative, const std::string& name) {
  // An empty path is stored as held under any base, so the text starts out with an empty name and
  // a flag of 0 for fill to replace.
  std::string text = testing::writeXml("path", Pathname());
  const auto fill = [&text](const std::string& tag, const std::string& value) {
    const std::string empty = "<" + tag + ">" + "</" + tag + ">";
    const std::string zero = "<" + tag + ">0</" + tag + ">";
    // An element without content is looked for first, then one that holds 0, so the same helper
    // serves the name and the flag.
    std::size_t at = text.find(empty);
    std::size_t size = empty.size();
    if (at == std::string::npos) {
      at = text.find(zero);
      size = zero.size();
    }
    // EXPECT lets the code run on, but replace throws std::out_of_range for npos, so a tag that is
    // not found still ends the test.
    EXPECT_NE(std::string::npos, at) << text;
    text.replace(at, size, "<" + tag + ">" + value + "</" + tag + ">");
  };
  fill("serializedRelative", relative ? "1" : "0");
  fill("relativeFilename", name);
  return text;
}

// Gives each test two possible bases at the same depth, proj/p1 and other/p1. They are made up
// front because setSerializationBase refuses a path that does not exist.
class PathnameArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"proj/p1", "proj/media", "other/p1"})
      std::filesystem::create_directories(mTmp.file(dir));
  }
  // The base outlives the fixture, and one left behind would name a removed directory and change
  // what later tests store.
  void TearDown() override { EXPECT_TRUE(Pathname::setSerializationBase("")); }

  // A failed ASSERT returns from this helper only; the calling test goes on.
  void base(const std::string& dir) { ASSERT_TRUE(Pathname::setSerializationBase(dir)); }
  std::string root() const { return mTmp.path().string(); }

  testing::TemporaryDirectory mTmp;
};

TEST_F(PathnameArchive, WritesRelativeToTheBaseWhereTheyShareARoot) {
  base(root() + "/proj/p1");
  struct Case {
    std::string path;
    bool relative;
    std::string name;
  };
  // The climb depends on where the base and the path part: proj/media is one step up from proj/p1,
  // while other lies two steps up. The relative name and the drive name share no leading element
  // with a base that begins with a slash, so they are stored as held and not marked relative.
  const Case cases[] = {
      {root() + "/proj/media/a.mov", true, "../media/a.mov"},
      {root() + "/other/a.mov", true, "../../other/a.mov"},
      {root() + "/proj/p1/clips/b.png", true, "clips/b.png"},
      {"", false, ""},
      {"relative/x.mov", false, "relative/x.mov"},
      {"c:/proj/a.mov", false, "c:/proj/a.mov"},
  };
  for (const Case& c : cases) {
    const Stored s = stored(testing::writeXml("path", Pathname(c.path)));
    EXPECT_EQ(c.relative, s.relative) << c.path;
    EXPECT_EQ(c.name, s.name) << c.path;
  }
}

TEST_F(PathnameArchive, AnEmptyBaseOrADriveOfAnotherCaseWritesThePathAsHeld) {
  // Holds only if the tests that ran earlier in the process cleared the base.
  EXPECT_EQ("", Pathname::serializationBase());
  Stored s = stored(testing::writeXml("path", Pathname("/proj/media/a.mov")));
  EXPECT_FALSE(s.relative);
  EXPECT_EQ("/proj/media/a.mov", s.name);
  // Case matters: c: and C: share no root.
  std::vector<std::string> pair{"c:/proj", "C:/proj/a.mov"};
  EXPECT_EQ("", Pathname::commonRoot(pair));
  EXPECT_EQ("C:/proj/a.mov", relativePath("c:/proj", "C:/proj/a.mov"));
}

TEST_F(PathnameArchive, ARelativeNameResolvesAgainstTheBaseOfTheRead) {
  // The stored text is ../media/a.mov and holds nothing of proj, so reading it under other/p1
  // leads to other/media. The ".." stays in the name read back, which is why the expected text is
  // not folded.
  base(root() + "/proj/p1");
  const std::string text = testing::writeXml("path", Pathname(root() + "/proj/media/a.mov"));
  base(root() + "/other/p1");
  EXPECT_EQ(root() + "/other/p1/../media/a.mov",
            (testing::readXml<Pathname, XmlInputArchive>("path", text)).string());
  // Moved together with its media, the folder still finds them.
  std::filesystem::create_directories(mTmp.file("other/media"));
  mTmp.write("other/media/a.mov", "movie");
  EXPECT_TRUE(std::filesystem::exists(
      (testing::readXml<Pathname, XmlInputArchive>("path", text)).string()));
}

// A project folder reached through a symbolic link: ".." is taken from where the folder really
// is, so the name read back through the link reaches the file.
TEST_F(PathnameArchive, ABaseReachedThroughALinkStoresNamesThatReachTheFile) {
  // The link sits one level below the temporary directory and its target three levels below. A
  // text made from the names alone, ../proj/media/a.mov, would climb out of p1 into real/deep and
  // miss the file.
  std::filesystem::create_directories(mTmp.file("real/deep/p1/clips"));
  std::filesystem::create_symlink(mTmp.file("real/deep/p1"), mTmp.file("link"));
  mTmp.write("proj/media/a.mov", "movie");
  mTmp.write("real/deep/p1/clips/b.png", "image");
  base(root() + "/link");
  struct Case {
    std::string path;
    std::string name;  // as stored, when it does not depend on the temporary directory
  };
  // The second path goes through the link itself and the third names the real folder; both must be
  // stored as the same short name.
  const Case cases[] = {
      {root() + "/proj/media/a.mov", ""},
      {root() + "/link/clips/b.png", "clips/b.png"},
      {root() + "/real/deep/p1/clips/b.png", "clips/b.png"},
  };
  for (const Case& c : cases) {
    const std::string text = testing::writeXml("path", Pathname(c.path));
    const Stored s = stored(text);
    EXPECT_TRUE(s.relative) << c.path;
    if (!c.name.empty()) {
      EXPECT_EQ(c.name, s.name) << c.path;
    }
    const std::string read = testing::readXml<Pathname, XmlInputArchive>("path", text).string();
    ASSERT_TRUE(std::filesystem::exists(read)) << c.path << " read as " << read;
    // equivalent compares files and not text, since the name read back still contains the link and
    // may contain ".." steps.
    EXPECT_TRUE(std::filesystem::equivalent(c.path, read)) << c.path << " read as " << read;
  }
}

TEST_F(PathnameArchive, StoredNamesReadUnderTheBase) {
  base(root() + "/other/p1");
  struct Case {
    bool relative;
    std::string name;
    std::string read;
  };
  const std::string b = root() + "/other/p1";
  // The flag alone decides whether the base is put in front: a leading slash does not take a
  // marked name out of the base, and a name not marked is returned as stored. The last row sends
  // 102400 characters through to show that a long name is not cut.
  const Case cases[] = {
      {true, "../../media/a.mov", b + "/../../media/a.mov"},
      {true, "/etc/x", b + "/etc/x"},
      {true, "a\\b.png", b + "/a/b.png"},
      {false, "/abs/a.mov", "/abs/a.mov"},
      {false, "", ""},
      {true, std::string(100 * 1024, 'n'), b + "/" + std::string(100 * 1024, 'n')},
  };
  for (const Case& c : cases) {
    const std::string text = storedText(c.relative, c.name);
    EXPECT_EQ(c.read, (testing::readXml<Pathname, XmlInputArchive>("path", text)).string())
        << c.name.substr(0, 40);
  }
  // Without a base a relative name stays relative, with slashes.
  ASSERT_TRUE(Pathname::setSerializationBase(""));
  EXPECT_EQ("a/b.png",
            (testing::readXml<Pathname, XmlInputArchive>("path", storedText(true, "a\\b.png")))
                .string());
}

TEST_F(PathnameArchive, RoundTripsThroughEveryArchiveKind) {
  base(root() + "/proj/p1");
  const Pathname path(root() + "/proj/media/a.mov");
  const std::string xml = testing::writeXml("path", path);
  // The name read back is the base joined with the stored text, so it differs from the path
  // written although both name the same file; Pathname compares text.
  const Pathname read(root() + "/proj/p1/../media/a.mov");
  EXPECT_EQ(read, (testing::readXml<Pathname, XmlInputArchive>("path", xml)));
  EXPECT_EQ(read, testing::readXml<Pathname>("path", xml));
  EXPECT_EQ(read, testing::readText<Pathname>(testing::writeText(path)));
}

TEST_F(PathnameArchive, VersionsOtherThanOneAreRefused) {
  const std::string text = testing::writeXml("path", Pathname("/a.mov"));
  ASSERT_NE(std::string::npos, text.find("version=\"1\""));
  std::string v0 = text;
  // The replaced text is 11 characters long, as is the new one, so only the digit changes.
  v0.replace(v0.find("version=\"1\""), 11, "version=\"0\"");
  EXPECT_EQ("incorrect serialization class version Pathname",
            (testing::readXmlFailure<Pathname, XmlInputArchive>("path", v0)));
  std::string v2 = text;
  v2.replace(v2.find("version=\"1\""), 11, "version=\"2\"");
  // The archive library may refuse a version above the class's own before load runs, so any
  // failure will do and its wording is not checked.
  EXPECT_NE("nothing thrown", (testing::readXmlFailure<Pathname, XmlInputArchive>("path", v2)));
}

}  // namespace
}  // namespace marquelle::core::utils
