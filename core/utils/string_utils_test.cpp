/*
 * Checks the text functions against fixed inputs and results, mostly at their edges: empty text,
 * nothing but separators, limits smaller than the marker, and paths with dots in unusual places.
 * Each test calls one function directly and shares no state with the others. The table tests print
 * the failing input, since all their rows report from the same line.
 */
#include "core/utils/string_utils.h"

#include <gtest/gtest.h>

#include <thread>

namespace marquelle::core::utils {
namespace {

using Pieces = std::vector<std::string>;

// The form feed row pins down the trimmed set: only blank, line feed, tab and carriage return
// count. Rows made of these alone must end up empty, and leading blanks must stay.
TEST(TrimRight, RemovesTrailingWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"abc \r\n", "abc"}, {" \t", ""},    {"a b", "a b"}, {"  x", "  x"}, {"", ""},
      {"x\n\n", "x"},      {"x\f", "x\f"}, {"\r\n", ""},
  };
  for (Case& c : cases) {
    std::string text = c.text;
    trimRight(text);
    EXPECT_EQ(c.trimmed, text) << '"' << c.text << '"';
  }
}

TEST(Split, DropsEmptyPiecesAndSeparators) {
  EXPECT_EQ((Pieces{"a", "b"}), split(",a,,b,", ","));
  EXPECT_EQ(Pieces{}, split("", ","));
  EXPECT_EQ(Pieces{}, split(",,,", ","));
  // The separators are a set of characters, not one string: the comma and the blank each end a
  // piece, and together they leave no empty one.
  EXPECT_EQ((Pieces{"a", "b"}), split("a, b", ", "));
  EXPECT_EQ((Pieces{"line one", "two"}), split("line one\ntwo\n", "\n"));
  // Without a separator in the text, the search for the end finds nothing and the rest of the text
  // becomes the last piece.
  EXPECT_EQ(Pieces{"abc"}, split("abc", ","));
}

TEST(Abbreviate, CutsAtEachPosition) {
  const std::string twenty = "abcdefghijklmnopqrst";
  // Ten characters less three for the marker leave seven: four for the head, three for the tail.
  EXPECT_EQ("abcd...rst", abbreviate(twenty, AbbreviateMiddle, 10, "..."));
  EXPECT_EQ("...nopqrst", abbreviate(twenty, AbbreviateStart, 10, "..."));
  EXPECT_EQ("abcdefg...", abbreviate(twenty, AbbreviateEnd, 10, "..."));
  // Values outside the enumeration return the text uncut, even though it is over the limit.
  EXPECT_EQ(twenty, abbreviate(twenty, 4, 10, "..."));
  EXPECT_EQ(twenty, abbreviate(twenty, 0, 10, "..."));
  // Head gets the odd character; an even remainder splits evenly.
  EXPECT_EQ("abc..st", abbreviate(twenty, AbbreviateMiddle, 7, ".."));
  EXPECT_EQ("ab..st", abbreviate(twenty, AbbreviateMiddle, 6, ".."));
}

TEST(Abbreviate, LengthLimits) {
  // A text exactly at the limit is not cut; one character more brings in the marker.
  EXPECT_EQ("abcdefghij", abbreviate("abcdefghij", AbbreviateMiddle, 10, "..."));
  EXPECT_EQ("abcd...ijk", abbreviate("abcdefghijk", AbbreviateMiddle, 10, "..."));
  EXPECT_EQ("...", abbreviate("abcdefghijk", AbbreviateMiddle, 3, "..."));
  // With no room for any text the marker is returned whole, even where it is longer than the limit
  // or the limit is negative.
  EXPECT_EQ("...", abbreviate("abcdefghijk", AbbreviateEnd, 1, "..."));
  EXPECT_EQ("...", abbreviate("abcdefghijk", AbbreviateStart, -5, "..."));
  EXPECT_EQ("", abbreviate("", AbbreviateMiddle, 0, "..."));
}

TEST(EnsureExtension, Table) {
  // The rows cross three things: whether the path has an extension, whether the new one brings its
  // dot, and force. A dot in a directory name is no extension, only the last of several is
  // replaced, and an empty extension with force just removes the old one.
  struct Case {
    std::string path;
    std::string extension;
    bool force;
    std::string result;
  } cases[] = {
      {"scene", "txt", false, "scene.txt"},
      {"scene", ".txt", false, "scene.txt"},
      {"scene.old", "txt", false, "scene.old"},
      {"scene.old", "txt", true, "scene.txt"},
      {"scene.old", ".txt", true, "scene.txt"},
      {"scene.", "txt", false, "scene.txt"},
      {"scene.", ".txt", false, "scene.txt"},
      {"c:\\proj\\scene", "mqp", false, "c:/proj/scene.mqp"},
      {"c:\\proj.d\\scene", "mqp", false, "c:/proj.d/scene.mqp"},
      {"/home/a.b/scene", "txt", false, "/home/a.b/scene.txt"},
      {"/home/a/scene.tar.gz", "txt", true, "/home/a/scene.tar.txt"},
      {"scene", "", true, "scene"},
      {"scene.old", "", true, "scene"},
      {"//:scene", "txt", false, "scene.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, ensureExtension(c.path, c.extension, c.force))
        << c.path << " + " << c.extension << (c.force ? " forced" : "");
  }
}

TEST(ToString, LowercaseHexWithoutLeadingZeros) {
  EXPECT_EQ("0x0", toString(0));
  EXPECT_EQ("0xff", toString(255));
  EXPECT_EQ("0x100", toString(256));
  // All 64 bits set must give sixteen digits, which shows that nothing is cut to a narrower type.
  EXPECT_EQ("0xffffffffffffffff", toString(~std::uint64_t(0)));
  EXPECT_EQ("0xdeadbeef", toString(0xDEADBEEFu));
}

TEST(FormatCount, PluralUnlessExactlyOne) {
  EXPECT_EQ("1 track", formatCount("track", 1));
  EXPECT_EQ("0 tracks", formatCount("track", 0));
  EXPECT_EQ("3 tracks", formatCount("track", 3));
  EXPECT_EQ("-1 tracks", formatCount("track", -1));
}

TEST(GetProcessorCount, AgreesWithTheStandardLibrary) {
  // Both ask the same system source; 0 means unknown and callers raise it to 1.
  EXPECT_EQ(std::thread::hardware_concurrency(), getProcessorCount());
}

}  // namespace
}  // namespace marquelle::core::utils
