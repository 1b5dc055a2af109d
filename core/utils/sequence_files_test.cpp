/*
 * Checks the sequence file functions mostly against real files: a test writes files into its
 * fixture's temporary directory, calls a search, match or copy, and compares the result with an
 * exact list, so order counts as much as membership. The renumbering test works on strings alone
 * and needs no directory. The copy tests read files back to see which source each copy came from
 * and what a failed run leaves behind.
 */
#include "core/utils/sequence_files.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "core/utils/file_system.h"
#include "core/utils/sequence_pattern.h"
#include "testing/temporary_directory.h"

namespace marquelle::core::utils {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// GoogleTest constructs a new fixture object for each TEST_F, so every test works through its own
// mTmp.
class SequenceFiles : public ::testing::Test {
 protected:
  // Each file holds its own name as contents. Repeated calls within a test add to the files
  // already there.
  void touch(const Names& names) const {
    for (const auto& name : names) mTmp.write(name, name);
  }
  std::string dir() const { return mTmp.path().string(); }
  testing::TemporaryDirectory mTmp;
};

TEST_F(SequenceFiles, FindFilesMatchesWidthRangeAndCase) {
  touch({"FRAME0002.TIF", "frame0007.tif", "frame12.tif", "frame0001.tif", "frame0003.png",
         "frame00040.tif", "xframe0005.tif"});
  fs::create_directory(mTmp.file("frame0004.tif"));  // a directory is no frame
  // Width 4 means exactly four digits, which drops frame12.tif and frame00040.tif; xframe0005.tif
  // fails because the whole name must match, and frame0001.tif lies below 2.
  EXPECT_EQ((Names{"FRAME0002.TIF", "frame0007.tif"}), findFiles(dir(), "frame%04d.tif", 2, -1));
  // Both bounds are inclusive: 0 to 2 keeps frame 2. This call takes the std::filesystem::path
  // overload.
  EXPECT_EQ((Names{"frame0001.tif", "FRAME0002.TIF"}), findFiles(mTmp.path(), "frame%04d.tif", 0, 2));
  // Without a width any digit count matches. The order is numeric: 40 comes last, though
  // "frame00040.tif" is first in byte order.
  EXPECT_EQ((Names{"frame0001.tif", "FRAME0002.TIF", "frame0007.tif", "frame12.tif",
                   "frame00040.tif"}),
            findFiles(dir(), "frame%d.tif", 0, -1));
  EXPECT_EQ((Names{"frame0007.tif"}), findSequenceFiles(dir(), "frame", 4, "", ".tif", 5, 10));
  EXPECT_TRUE(findFiles(dir(), "frame0001.tif", 0, -1).empty());
  EXPECT_TRUE(findFiles(mTmp.file("missing"), "frame%04d.tif", 0, -1).empty());
}

// The widest field still finds its files; a wider one is refused with the program's own message
// before a regular expression is built (one of 99999 digits exceeds the library's limits).
TEST_F(SequenceFiles, AFieldWiderThanAnyPatternMayHaveIsRefused) {
  // 62 zeros and a 7 make 63 digits, exactly kMaximumFieldWidth, and still read as frame 7.
  const std::string widest = "f" + std::string(kMaximumFieldWidth - 1, '0') + "7.png";
  touch({widest});
  EXPECT_EQ(Names{widest}, findFiles(dir(), "f%063d.png", 0, -1));
  // Turns the outcome into text, so that one comparison checks both the exception's type and its
  // message: a std::regex_error would come back with the "not the program's own" prefix.
  const auto refusal = [](const std::function<void()>& find) {
    try {
      find();
    } catch (const exception::Exception& e) {
      return std::string(e.what());
    } catch (const std::exception& e) {
      return std::string("not the program's own: ") + e.what();
    }
    return std::string("nothing thrown");
  };
  // 64 is the first width refused.
  for (const int width : {kMaximumFieldWidth + 1, 99999}) {
    SCOPED_TRACE(width);
    const std::string message =
        "the frame number field of a file name pattern may be at most 63 digits wide, not " +
        std::to_string(width);
    EXPECT_EQ(message, refusal([&] { findFiles(dir(), "f%" + std::to_string(width) + "d.png", 0, -1); }));
    // The parts go in directly here, without a pattern being parsed, so the limit has to hold on
    // this route too.
    EXPECT_EQ(message, refusal([&] { findSequenceFiles(dir(), "f", width, "", ".png", 0, -1); }));
    std::regex expression;
    EXPECT_EQ(message, refusal([&] { makeSequenceRegex("f%0" + std::to_string(width) + "d.png", expression); }));
  }
}

TEST_F(SequenceFiles, LiteralPartsMatchOnlyThemselves) {
  // An unescaped "." would let any character stand for the dot, and "$" would anchor.
  touch({"shot$a.0001.tif", "shotXa.0002.tif", "shot$a.0003xtif", "shot$a.0004.tif"});
  EXPECT_EQ((Names{"shot$a.0001.tif", "shot$a.0004.tif"}), findFiles(dir(), "shot$a.%04d.tif", 0, -1));
  touch({"a(1)+0001.png", "a1+0002.png", "a(1)0003.png"});
  // Given by parts because '(' and '+' are outside the characters a pattern's prefix may hold.
  // Left unescaped, the parentheses would also become capture group 1, where the frame number
  // belongs.
  EXPECT_EQ((Names{"a(1)+0001.png"}), findSequenceFiles(dir(), "a(1)+", 4, "", ".png", 0, -1));
}

TEST_F(SequenceFiles, WildcardsMatchAnySuffixOrExtension) {
  touch({"img001.png", "img002.tif", "img003left.png", "img004.tar.gz", "img005"});
  // The pattern parses as suffix ".*" with an empty extension. The wildcard run admits no dot, so
  // img004.tar.gz fails at its second one, and img005 has no dot at all.
  EXPECT_EQ((Names{"img001.png", "img002.tif"}), findFiles(dir(), "img%03d.*", 0, -1));
  // The run may be empty, which is why img001.png matches as well.
  EXPECT_EQ((Names{"img001.png", "img003left.png"}), findFiles(dir(), "img%03d*.png", 0, -1));
  EXPECT_EQ((Names{"img001.png", "img003left.png"}),
            findSequenceFiles(dir(), "img", 3, "*", ".png", 0, -1));
}

TEST_F(SequenceFiles, MatchFrameNumberReadsGroupOne) {
  std::regex expression;
  ASSERT_TRUE(makeSequenceRegex("take%03d.png", expression));
  int number = -1;
  EXPECT_TRUE(matchFrameNumber("TAKE042.PNG", expression, number));
  EXPECT_EQ(42, number);
  EXPECT_FALSE(matchFrameNumber("take042.png.bak", expression, number));
  // A failed match leaves the number from the previous call in place.
  EXPECT_EQ(42, number);
  std::regex untouched = expression;
  EXPECT_FALSE(makeSequenceRegex("take.png", untouched));
  // The copy still matches, which shows that the refused pattern did not replace the expression.
  EXPECT_TRUE(matchFrameNumber("take001.png", untouched, number));
}

TEST_F(SequenceFiles, SequenceFileExistsFormatsTheName) {
  touch({"frame0012.tif"});
  EXPECT_TRUE(sequenceFileExists(dir(), "frame%04d.tif", 12));
  EXPECT_FALSE(sequenceFileExists(dir(), "frame%04d.tif", 13));
  EXPECT_THROW(sequenceFileExists(dir(), "frame%s.tif", 12), exception::Exception);
}

TEST(RenumberFiles, NamesAndWidths) {
  EXPECT_EQ("c:/in/shot_0007.png", renumberFileName("c:/in/shot_0012.png", 7, 4));
  EXPECT_EQ("c:/in/pic007.png", renumberFileName("c:/in/pic.png", 7, 3));
  EXPECT_EQ("/in/pic7", renumberFileName("/in/pic", 7, 0));
  // The sign counts towards the width: -5 in three places is "-05".
  EXPECT_EQ("take-05left.png", renumberFileName("take12left.png", -5, 3));

  Names ten;
  for (int i = 0; i < 10; ++i) ten.push_back("/in/f" + std::to_string(100 + i) + ".png");
  // Ten entries need two digits, hence f01 to f10; the nine entries below need only one.
  renumberFiles(ten, 1);
  EXPECT_EQ("/in/f01.png", ten.front());
  EXPECT_EQ("/in/f10.png", ten.back());
  Names nine(ten.begin(), ten.begin() + 9);
  renumberFiles(nine, 1);
  EXPECT_EQ("/in/f1.png", nine.front());
  EXPECT_EQ("/in/f9.png", nine.back());
  Names none;
  renumberFiles(none, 1);
  EXPECT_TRUE(none.empty());
}

TEST_F(SequenceFiles, CopySequenceFilesMakesAGapFreeSequence) {
  Names sources;
  // Each source holds its own frame number, so the contents tell which source a copy came from:
  // a_25.png must become a_3.png.
  for (int n : {12, 20, 25, 33, 40}) {
    sources.push_back(mTmp.write("in/a_" + std::to_string(n) + ".png", std::to_string(n)));
  }
  // Neither out nor deeper exists yet, so both levels have to be made.
  const std::string out = mTmp.file("out/deeper");
  const Names copies = copySequenceFiles(sources, out, 1);
  ASSERT_EQ(5u, copies.size());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out + "/a_" + std::to_string(i + 1) + ".png", copies[i]);
    std::string contents;
    ASSERT_TRUE(readFile(copies[i], contents));
    std::string original;
    ASSERT_TRUE(readFile(sources[i], original));
    EXPECT_EQ(original, contents);
  }
  for (const auto& source : sources) EXPECT_TRUE(fs::exists(source));
}

TEST_F(SequenceFiles, CopySequenceFilesRefusesAnExistingTarget) {
  const Names sources{mTmp.write("in/a_12.png", "12"), mTmp.write("in/a_20.png", "20"),
                      mTmp.write("in/a_31.png", "31")};
  // Blocks the second of three copies: a_12 becomes a_1, a_20 meets this file, and a_31 is never
  // reached.
  mTmp.write("out/a_2.png", "already here");
  try {
    copySequenceFiles(sources, mTmp.file("out"), 1);
    FAIL() << "no throw";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("a_2.png")) << e.what();
  }
  std::string contents;
  ASSERT_TRUE(readFile(mTmp.file("out/a_2.png"), contents));
  EXPECT_EQ("already here", contents);
  // There is no rollback: the copy made before the failure stays.
  EXPECT_TRUE(fs::exists(mTmp.file("out/a_1.png")));
  EXPECT_FALSE(fs::exists(mTmp.file("out/a_3.png")));
}

}  // namespace
}  // namespace marquelle::core::utils
