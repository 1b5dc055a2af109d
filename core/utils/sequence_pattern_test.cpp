/*
 * Checks the text side of sequence names, without touching the disk: splitting and rebuilding
 * patterns, splitting and sorting numbered names, deriving a pattern from a list of names, and
 * formatting a number into a pattern. Larger groups of cases are tables run by one loop, which
 * adds the input to its failure messages. Refused input matters as much as accepted input, so many
 * cases check that outputs keep their earlier values or that the exception quotes the pattern.
 */
#include "core/utils/sequence_pattern.h"

#include <gtest/gtest.h>

#include "core/exception/exception.h"

namespace marquelle::core::utils {
namespace {

using Names = std::vector<std::string>;

TEST(SequencePattern, ParsesPatternsAndRefusesOthers) {
  // In rows with isPattern false the remaining columns are fillers and are not compared. "%004d"
  // has no zero flag because the zeros group takes both zeros and only a single "0" sets it.
  // "shot_%d_v.png" is refused because a suffix may not hold '_', and an extension that takes "_v"
  // cannot go on to ".png". "img%03d*.*" fails because only the suffix may hold a star, and only
  // one.
  const struct {
    const char* name;
    bool isPattern;
    const char *prefix, *suffix, *extension;
    bool zeroFlag;
    int width;
  } cases[] = {
      {"frame%04D.TIF", true, "frame", "", ".TIF", true, 4},
      {"frame%04d.tif", true, "frame", "", ".tif", true, 4},
      {"frame%4d.tif", true, "frame", "", ".tif", false, 4},
      {"frame%004d.tif", true, "frame", "", ".tif", false, 4},
      {"%d", true, "", "", "", false, 0},
      {"shot 1-$.%d_v", true, "shot 1-$.", "", "_v", false, 0},  // "_v" reads as an extension
      {"take%03dleft.png", true, "take", "left", ".png", true, 3},
      {"img%03d*.png", true, "img", "*", ".png", true, 3},
      {"img%03d.*", true, "img", ".*", "", true, 3},
      {"shot_%d_v.png", false, "", "", "", false, 0},
      {"frame%d%d.tif", false, "", "", "", false, 0},
      {"img%03d*.*", false, "", "", "", false, 0},
      {"dir/frame%04d.tif", false, "", "", "", false, 0},
      {"c:frame%04d.tif", false, "", "", "", false, 0},
      {"frame%s.tif", false, "", "", "", false, 0},
      {"frame0001.tif", false, "", "", "", false, 0},
      {"frame%99999999999d.tif", false, "", "", "", false, 0},
  };
  for (const auto& c : cases) {
    // Starting values that a refused name must leave alone. A parsed width is never negative, so
    // -7 surviving means width was not written.
    std::string prefix = "p", suffix = "s", extension = "e";
    bool zeroFlag = false;
    int width = -7;
    ASSERT_EQ(c.isPattern, parseSequencePattern(c.name, prefix, suffix, extension, zeroFlag, width))
        << c.name;
    if (!c.isPattern) {
      EXPECT_EQ("p", prefix) << c.name;
      EXPECT_EQ(-7, width) << c.name;
      continue;
    }
    EXPECT_EQ(c.prefix, prefix) << c.name;
    EXPECT_EQ(c.suffix, suffix) << c.name;
    EXPECT_EQ(c.extension, extension) << c.name;
    EXPECT_EQ(c.zeroFlag, zeroFlag) << c.name;
    EXPECT_EQ(c.width, width) << c.name;
  }
}

TEST(SequencePattern, WildcardSuffixOnlyWhenAllowed) {
  std::string prefix, suffix, extension;
  bool zeroFlag = false;
  int width = 0;
  // Refused selects the expression without the optional star; the plain pattern below passes in
  // this mode too.
  EXPECT_FALSE(parseSequencePattern("img%03d*.png", prefix, suffix, extension, zeroFlag, width,
                                    WildcardSuffix::Refused));
  EXPECT_TRUE(parseSequencePattern("img%03d.png", prefix, suffix, extension, zeroFlag, width,
                                   WildcardSuffix::Refused));
}

TEST(SequencePattern, BuildsAndRebuildsParts) {
  // The missing dot is added: "tif" becomes ".tif".
  EXPECT_EQ("frame%04d.tif", buildSequencePattern("frame", true, 4, "", "tif"));
  EXPECT_EQ("frame%4d.tif", buildSequencePattern("frame", false, 4, "", ".tif"));
  // Width 0 drops the zero flag along with the width, and an empty extension gets no dot.
  EXPECT_EQ("frame%dx", buildSequencePattern("frame", true, 0, "x", ""));
  // 250 has three digits, giving %03d; a maximum of 0 has none, giving a plain %d.
  EXPECT_EQ("f%03d.png", buildSequencePatternForMaximum("f", true, 250, "", ".png"));
  EXPECT_EQ("f%d.png", buildSequencePatternForMaximum("f", true, 0, "", ".png"));

  // The old width is replaced, not treated as a minimum: 6 shrinks to 3.
  EXPECT_EQ("frame%03d.tif", formatSequenceName("frame%06d.tif", 250));
  EXPECT_EQ("frame%03d.tif", formatSequenceName("frame%d.tif", 250));
  EXPECT_EQ("frame%d.tif", formatSequenceName("frame%d.tif", 0));
  EXPECT_EQ("not a pattern", formatSequenceName("not a pattern", 10));

  EXPECT_EQ("frame%04d.png", setSequencePatternExtension("frame%04d.tif", "png"));
  EXPECT_EQ("frame%04d.png", setSequencePatternExtension("frame%04d.tif", ".png"));
  // The setter turns an empty extension into ".", so the dot stays where buildSequencePattern
  // alone would add none.
  EXPECT_EQ("frame%04d.", setSequencePatternExtension("frame%04d.tif", ""));
  EXPECT_EQ("shot%04d.tif", setSequencePatternPrefix("frame%04d.tif", "shot"));
  EXPECT_EQ("frame%04dleft.tif", setSequencePatternSuffix("frame%04d.tif", "left"));
  EXPECT_EQ("frame%06d.tif", setSequencePatternWidth("frame%04d.tif", 6));
  // Text that is no pattern comes back as it was.
  EXPECT_EQ("frame.tif", setSequencePatternWidth("frame.tif", 6));

  EXPECT_EQ("frame", sequencePatternPrefix("frame%04dleft.tif"));
  EXPECT_EQ("left", sequencePatternSuffix("frame%04dleft.tif"));
  EXPECT_EQ(".tif", sequencePatternExtension("frame%04dleft.tif"));
  EXPECT_EQ("", sequencePatternPrefix("frame0001.tif"));
}

TEST(SequencePattern, SamePatternIgnoresWidthButNotCase) {
  EXPECT_TRUE(sameSequencePattern("a%04d.png", "a%d.png"));
  // Parsing ignores case, but the parts are compared byte for byte.
  EXPECT_FALSE(sameSequencePattern("a%04d.png", "A%04d.png"));
  EXPECT_FALSE(sameSequencePattern("a%04d.png", "a%04d.tif"));
  // Equal strings are not enough: both must be patterns, and these are names of single frames.
  EXPECT_FALSE(sameSequencePattern("a0001.png", "a0001.png"));
}

TEST(NumberedName, SplitsTheLastDigitRun) {
  // The prefix matches as little as it can, yet "shot2_take0012.png" does not split at the 2: the
  // rest, "_take0012.png", fits no suffix and extension, so the matcher moves on to 0012. The
  // slash in "dir/frame0012.tif" is outside every group, so that name is refused.
  const struct {
    const char* name;
    bool numbered;
    const char *prefix, *suffix, *extension;
    int digits;
    bool zeroPadded;
    int number;
  } cases[] = {
      {"frame0012.tif", true, "frame", "", ".tif", 4, true, 12},
      {"shot2_take0012.png", true, "shot2_take", "", ".png", 4, true, 12},
      {"clip.0012.tif", true, "clip.", "", ".tif", 4, true, 12},
      {"IMG_250left.JPG", true, "IMG_", "left", ".JPG", 3, false, 250},
      {"7", true, "", "", "", 1, false, 7},
      {"image.png", false, "", "", "", 0, false, 0},
      {"dir/frame0012.tif", false, "", "", "", 0, false, 0},
  };
  for (const auto& c : cases) {
    std::string prefix, suffix, extension;
    int digits = 0;
    bool zeroPadded = false;
    ASSERT_EQ(c.numbered, parseNumberedName(c.name, prefix, suffix, extension, digits, zeroPadded))
        << c.name;
    int number = -1;
    // parseFrameNumber must agree with parseNumberedName on which names are numbered, and must
    // leave -1 in place for the others.
    EXPECT_EQ(c.numbered, parseFrameNumber(c.name, number)) << c.name;
    if (!c.numbered) {
      EXPECT_EQ(-1, number) << c.name;
      continue;
    }
    EXPECT_EQ(c.prefix, prefix) << c.name;
    EXPECT_EQ(c.suffix, suffix) << c.name;
    EXPECT_EQ(c.extension, extension) << c.name;
    EXPECT_EQ(c.digits, digits) << c.name;
    EXPECT_EQ(c.zeroPadded, zeroPadded) << c.name;
    EXPECT_EQ(c.number, number) << c.name;
  }
}

TEST(NumberedName, OversizedNumbersAreRefusedAndHugeNamesDoNotMatch) {
  int number = -1;
  // The name itself matches; it is the conversion of 99999999999 to int that fails, before number
  // is assigned.
  EXPECT_THROW(parseFrameNumber("img99999999999.png", number), exception::Exception);
  EXPECT_EQ(-1, number);
  // Deep enough to overflow the matcher's recursion if it were ever run on it.
  const std::string huge = std::string(200000, 'a') + "1.png";
  // The name has the form of a numbered one and is refused for its length alone: 200005 characters
  // against a limit of 1024 in matchWholeName.
  EXPECT_FALSE(parseFrameNumber(huge, number));
  std::string prefix, suffix, extension;
  bool zeroFlag = false;
  int width = 0;
  EXPECT_FALSE(parseSequencePattern(std::string(200000, 'a') + "%d.png", prefix, suffix, extension,
                                    zeroFlag, width));
}

TEST(NumberedName, SortByFrameNumber) {
  // Byte order would put shot10 before shot9. shot010 and shot10 are both frame 10, so byte order
  // decides between them, '0' before '1'.
  Names names{"shot10.png", "shot9.png", "shot010.png"};
  ASSERT_TRUE(sortByFrameNumber(names));
  EXPECT_EQ((Names{"shot9.png", "shot010.png", "shot10.png"}), names);

  Names mixed{"shot2.png", "notes.txt", "shot1.png"};
  // The list is written back only after every name has parsed, so the bad name in the middle
  // leaves the order as it was.
  EXPECT_FALSE(sortByFrameNumber(mixed));
  EXPECT_EQ((Names{"shot2.png", "notes.txt", "shot1.png"}), mixed);
}

TEST(NumberedName, PatternOfFiles) {
  // Differing digit counts drop the width, but one padded name is enough to keep the zero: img01
  // and img2 give "%0d". With wildcards refused, a differing extension is not an error and the
  // first name's extension stands for all. An empty string means no common pattern.
  const struct {
    Names names;
    WildcardSuffix wildcards;
    const char* pattern;
  } cases[] = {
      {{"img0001.png", "img0002.png"}, WildcardSuffix::Allowed, "img%04d.png"},
      {{"img1.png", "img10.png"}, WildcardSuffix::Allowed, "img%d.png"},
      {{"img001.png", "img100.png"}, WildcardSuffix::Allowed, "img%03d.png"},
      {{"img01.png", "img2.png"}, WildcardSuffix::Allowed, "img%0d.png"},
      {{"a001.png", "b002.png"}, WildcardSuffix::Allowed, ""},
      {{"img001.png", "img002.tif"}, WildcardSuffix::Allowed, "img%03d.*"},
      {{"img001.png", "img002.tif"}, WildcardSuffix::Refused, "img%03d.png"},
      {{"img001left.png", "img002right.png"}, WildcardSuffix::Allowed, "img%03d*.png"},
      {{"frame0001.", "frame0002."}, WildcardSuffix::Allowed, "frame%04d."},
      {{"img001.png", "notes.txt"}, WildcardSuffix::Allowed, ""},
      {{"readme.txt"}, WildcardSuffix::Allowed, ""},
      {{}, WildcardSuffix::Allowed, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pattern, sequencePatternOfFiles(c.names, c.wildcards))
        << (c.names.empty() ? "(empty)" : c.names.front());
  }
}

TEST(FormatString, FormatsTheOneConversion) {
  // Padding is zeros only with the flag, otherwise blanks: 12 in "%4d" gives two spaces first. The
  // minus sign takes one of the places, so -3 in "%04d" is "-003". Digits in the literal text, as
  // in "100 percent", are left alone.
  const struct {
    const char* pattern;
    int number;
    const char* result;
  } cases[] = {
      {"frame%04d.tif", 12, "frame0012.tif"}, {"frame%d.tif", 12, "frame12.tif"},
      {"frame%4d.tif", 12, "frame  12.tif"},  {"frame%0d.tif", 12, "frame12.tif"},
      {"F%03D.TIF", 7, "F007.TIF"},           {"%d", -3, "-3"},
      {"f%04d", -3, "f-003"},                 {"100 percent %02d", 5, "100 percent 05"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, formatString(c.pattern, c.number)) << c.pattern;
}

TEST(FormatString, RefusesAnythingButOneIntegerConversion) {
  // Flags, precision, length modifiers, '*' and positional arguments all fail because only digits
  // may stand between '%' and 'd'. "%04" ends before its 'd', "frame%d_100%" has a second '%',
  // "%99d" exceeds the width limit of 63, and the last width does not fit an int.
  const char* refused[] = {"frame.tif", "%d%d", "%s",    "%n",    "%x",   "%ld",
                           "%-4d",      "%+d",  "%.3d",  "%%d",   "%04",  "frame%d_100%",
                           "%99d",      "%*d",  "%1$d",  "%99999999999d"};
  for (const char* pattern : refused) {
    try {
      formatString(pattern, 1);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining patterns are
      // still tried.
      ADD_FAILURE() << "accepted " << pattern;
    } catch (const exception::Exception& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(pattern)) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find("exactly one")) << e.what();
    }
  }
}

}  // namespace
}  // namespace marquelle::core::utils
