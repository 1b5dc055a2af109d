/*
 * Checks the stored form of a sequence: what is written reads back equal, and damaged input is
 * refused with the expected message. Bad input starts as text from writeXml and then has its
 * numbers or version attributes replaced, since the editing methods of a Sequence would not
 * produce such runs. The tests therefore depend on the element names and on their order.
 */
#include "core/sequence/sequence_archive.h"

#include <string>

#include <gtest/gtest.h>

#include "core/archive/xml_input_archive.h"
#include "testing/xml_archive.h"

namespace marquelle::core::sequence {
namespace {

using archive::XmlInputArchive;

Sequence made(const std::vector<std::pair<int, int>>& runs) {
  Sequence s;
  for (auto [first, last] : runs) s.insert(first, last);
  return s;
}

// The XML form of a sequence holding the given runs as they are: a written sequence of as many
// runs with their four numbers replaced.
std::string withRuns(const std::vector<Sequence::Range>& runs) {
  Sequence placeholder;
  // Single values 3 apart do not touch, so insert leaves them unjoined and the text gets one item
  // per run.
  for (std::size_t i = 0; i < runs.size(); ++i) placeholder.insert(3 * int(i), 3 * int(i));
  std::string text = testing::writeXml("frames", placeholder);
  std::size_t at = 0;
  const auto replaceNext = [&](const std::string& tag, int value) {
    const std::string open = "<" + tag + ">";
    // The search goes on from the last replaced tag, so tags must be asked for in the order they
    // are written. The closing bracket in open keeps mStart from matching mStartIndex.
    at = text.find(open, at);
    const std::size_t end = text.find("</" + tag + ">", at);
    text.replace(at + open.size(), end - at - open.size(), std::to_string(value));
  };
  for (const Sequence::Range& r : runs) {
    replaceNext("mStart", r.mStart);
    replaceNext("mEnd", r.mEnd);
    replaceNext("mStartIndex", r.mStartIndex);
    replaceNext("mEndIndex", r.mEndIndex);
  }
  return text;
}

TEST(SequenceArchive, RoundTripsThroughEveryArchiveKindInElementOrder) {
  for (const Sequence& source : {Sequence(), made({{1, 3}}), made({{1, 3}, {7, 10}, {12, 12}})}) {
    const std::string text = testing::writeXml("frames", source);
    EXPECT_NE(std::string::npos, text.find("<mRangeList"));
    EXPECT_EQ(source, (testing::readXml<Sequence, XmlInputArchive>("frames", text))) << text;
    EXPECT_EQ(source, testing::readXml<Sequence>("frames", text));
    EXPECT_EQ(source, testing::readText<Sequence>(testing::writeText(source)));
  }
  // With a single run each of the four field tags occurs once, so a search that starts at the
  // previous hit finds it only when the order is kept.
  const std::string text = testing::writeXml("frames", made({{4, 6}}));
  std::size_t last = 0;
  for (const char* name : {"<mRangeList", "<count>", "<item_version>", "<item", "<mStart>",
                           "<mEnd>", "<mStartIndex>", "<mEndIndex>"}) {
    const std::size_t at = text.find(name, last);
    ASSERT_NE(std::string::npos, at) << name << "\n" << text;
    last = at;
  }
  EXPECT_NE(std::string::npos, testing::writeXml("f", Sequence()).find("<count>0</count>"));
}

TEST(SequenceArchive, RunsThatBreakTheInvariantsAreRefused) {
  using R = Sequence::Range;
  // Valid numbers put in the same way are accepted, which shows that the refusals below come from
  // the numbers and not from the edited text.
  ASSERT_EQ(made({{1, 3}, {7, 8}}),
            (testing::readXml<Sequence, XmlInputArchive>("frames",
                                                         withRuns({R(1, 3, 0, 2), R(7, 8, 3, 4)}))));
  // In the first case length and positions agree on -2, so only the sign gives it away. In the
  // last the length is 4294967295, which cut to 32 bits would be -1 and match the positions.
  const std::vector<std::vector<R>> bad = {
      {R(3, 1, 0, -2)},                  // descending run
      {R(1, 3, 1, 3)},                   // positions not from 0
      {R(1, 3, 0, 5)},                   // positions not matching the run
      {R(1, 3, 0, 2), R(7, 8, 4, 5)},    // a gap in the positions
      {R(7, 8, 0, 1), R(1, 3, 2, 4)},    // runs not ascending
      {R(1, 5, 0, 4), R(5, 8, 5, 8)},    // overlapping runs
      {R(-2147483647 - 1, 2147483647, 0, -1)},  // a run longer than int counts
  };
  for (const auto& runs : bad) {
    EXPECT_EQ("invalid frame sequence in project file",
              (testing::readXmlFailure<Sequence, XmlInputArchive>("frames", withRuns(runs))))
        << runs.front();
  }
}

TEST(SequenceArchive, VersionsOtherThanOneAreRefused) {
  const std::string text = testing::writeXml("frames", made({{1, 2}}));
  // The sequence's class comes first, then the run's.
  const std::size_t sequenceVersion = text.find("version=\"1\"");
  const std::size_t rangeVersion = text.find("version=\"1\"", sequenceVersion + 1);
  ASSERT_NE(std::string::npos, rangeVersion) << text;
  std::string v0 = text;
  // The count 11 covers the whole attribute, quotes included.
  v0.replace(sequenceVersion, 11, "version=\"0\"");
  EXPECT_EQ("incorrect serialization class version Sequence",
            (testing::readXmlFailure<Sequence, XmlInputArchive>("frames", v0)));
  std::string r0 = text;
  r0.replace(rangeVersion, 11, "version=\"0\"");
  EXPECT_EQ("incorrect serialization class version Sequence::Range",
            (testing::readXmlFailure<Sequence, XmlInputArchive>("frames", r0)));
  std::string r2 = text;
  r2.replace(rangeVersion, 11, "version=\"2\"");
  // The message is left open here, as the archive library may refuse a version above the
  // registered 1 before serialize is called.
  EXPECT_NE("nothing thrown", (testing::readXmlFailure<Sequence, XmlInputArchive>("frames", r2)));
}

}  // namespace
}  // namespace marquelle::core::sequence
