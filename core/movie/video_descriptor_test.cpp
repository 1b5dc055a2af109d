/*
 * Checks that a video descriptor survives the way through its XML side file and that damage to the
 * file costs no more than the values behind it. Most tests write the same sample descriptor, edit
 * or cut the file's bytes, and read it into a descriptor that starts out with the defaults. Since
 * the reader returns nothing, its result shows only in which members changed and in what the
 * logger received. Each test works in a temporary directory of its own, while the "core.movie"
 * logger is shared and has to be set back. The last test covers the constructors of FrameInfo.
 */
#include "core/movie/video_descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "core/movie/frame_info.h"
#include "testing/random.h"
#include "testing/temporary_directory.h"
#include "testing/text_pattern.h"

namespace marquelle::core::movie {
namespace {

using testing::TemporaryDirectory;

// Every value differs from the member's default, so a member that was read can be told from one
// left alone. A new member needs such a value too. The frame aspect ratio agrees with the rest:
// 1.1 * 360 / 640 = 0.61875.
VideoDescriptor sample() {
  VideoDescriptor d;
  d.mFrameRate = 12.5;
  d.mStartTime = 0.25;
  d.mFrameWidth = 640;
  d.mFrameHeight = 360;
  d.mPixelAspectRatio = 1.1;
  d.mFrameAspectRatio = 0.61875;
  d.mBitRate = 800000;
  d.mGroupOfPicturesSize = 12;
  d.mPixelFormat = 3;
  d.mQuality = 0.75;
  return d;
}

// Opened in binary so that the bytes come back unchanged and positions in the text match positions
// in the file. A file that does not open fails the test and yields an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(VideoDescriptor, DefaultsAreThoseOfAnUnknownSource) {
  const VideoDescriptor d;
  EXPECT_EQ(25.0, d.mFrameRate);
  EXPECT_EQ(0.0, d.mStartTime);
  EXPECT_EQ(0, d.mFrameWidth);
  EXPECT_EQ(0, d.mFrameHeight);
  EXPECT_EQ(1.0, d.mPixelAspectRatio);
  // NaN is unequal to itself, so EXPECT_EQ could not check this default.
  EXPECT_TRUE(std::isnan(d.mFrameAspectRatio));
  EXPECT_EQ(40000, d.mBitRate);
  EXPECT_EQ(0, d.mGroupOfPicturesSize);
  EXPECT_EQ(0, d.mPixelFormat);
  EXPECT_EQ(1.0, d.mQuality);
  std::ostringstream out;
  out << d;
  EXPECT_NE(std::string::npos, out.str().find("frame rate 25"));
}

TEST(VideoDescriptorFile, RoundTripKeepsEveryMember) {
  TemporaryDirectory dir;
  // The name looks like a format string but must be used literally; the directory listing below
  // compares it unchanged.
  const std::string path = dir.file("frame-%04d.png.xml");
  ASSERT_TRUE(writeVideoDescriptor(path, sample()));
  VideoDescriptor read;
  readVideoDescriptor(path, read);
  const VideoDescriptor expected = sample();
  EXPECT_EQ(expected.mFrameRate, read.mFrameRate);
  EXPECT_EQ(expected.mStartTime, read.mStartTime);
  EXPECT_EQ(expected.mFrameWidth, read.mFrameWidth);
  EXPECT_EQ(expected.mFrameHeight, read.mFrameHeight);
  // 1.1 has no exact binary form, so exact equality holds only if the archive writes enough digits
  // to restore the same double.
  EXPECT_EQ(expected.mPixelAspectRatio, read.mPixelAspectRatio);
  EXPECT_EQ(expected.mFrameAspectRatio, read.mFrameAspectRatio);
  EXPECT_EQ(expected.mBitRate, read.mBitRate);
  EXPECT_EQ(expected.mGroupOfPicturesSize, read.mGroupOfPicturesSize);
  EXPECT_EQ(expected.mPixelFormat, read.mPixelFormat);
  EXPECT_EQ(expected.mQuality, read.mQuality);
  // Nothing but the side file is left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ("frame-%04d.png.xml", entry.path().filename().string());
    ++files;
  }
  // The count also catches an empty directory, where the loop above would check nothing.
  EXPECT_EQ(1, files);
}

TEST(VideoDescriptorFile, XmlHoldsOneVersionOneObjectWithMembersInOrder) {
  TemporaryDirectory dir;
  const std::string path = dir.file("seq.xml");
  ASSERT_TRUE(writeVideoDescriptor(path, sample()));
  const std::string xml = contents(path);
  EXPECT_EQ(0u, xml.find("<?xml"));
  EXPECT_NE(std::string::npos, xml.find("<boost_serialization"));
  // The [^>]* keeps the match inside the object's start tag, so the version of the outer archive
  // element cannot be taken for it.
  const auto version =
      testing::TextPattern("<VideoDescriptor\\b[^>]*\\bversion=\"([0-9]+)\"").find(xml);
  ASSERT_TRUE(version);
  EXPECT_EQ("1", version->group(1));
  std::string::size_type position = xml.find("<VideoDescriptor");
  for (const char* member :
       {"mFrameRate", "mStartTime", "mFrameWidth", "mFrameHeight", "mPixelAspectRatio",
        "mFrameAspectRatio", "mBitRate", "mGroupOfPicturesSize", "mPixelFormat", "mQuality"}) {
    // Each search starts at the previous member's tag, so a member that moved ahead of it is not
    // found and counts as out of order.
    const std::string::size_type next = xml.find(std::string("<") + member + ">", position);
    ASSERT_NE(std::string::npos, next) << member << " missing or out of order";
    position = next;
  }
  EXPECT_NE(std::string::npos, xml.find("</VideoDescriptor>", position));
  const auto rate = testing::TextPattern("<mFrameRate>([^<]*)</mFrameRate>").find(xml);
  ASSERT_TRUE(rate);
  // Compared as a number, since the archive is free to choose the notation, such as an exponent.
  EXPECT_EQ(12.5, std::stod(rate->group(1)));
}

// Takes every member and stores nothing: reaches the version check without an archive.
struct NullArchive {
  using is_loading = std::false_type;
  // With is_loading false, transfer takes its plain branch: it copies the member, hands the copy
  // over here and assigns it back unchanged.
  template <class T>
  NullArchive& operator&(const T&) {
    return *this;
  }
};

// The side file written for the sample, edited by the given function.
std::string editedFile(const TemporaryDirectory& dir,
                       const std::function<std::string(std::string)>& edit) {
  // The file is read completely before it is written again under the same name, as contents is
  // evaluated before dir.write is entered.
  const std::string path = dir.file("edited.xml");
  EXPECT_TRUE(writeVideoDescriptor(path, sample()));
  dir.write("edited.xml", edit(contents(path)));
  return path;
}

TEST(VideoDescriptorFile, ValuesThatAreNotNumbersReadBack) {
  TemporaryDirectory dir;
  VideoDescriptor d = sample();
  // NaN goes into the sixth member, with four more behind it, and infinity into the last one. NaN
  // is also that member's default, so it is the members behind it that show reading went on.
  d.mFrameAspectRatio = std::numeric_limits<double>::quiet_NaN();
  d.mQuality = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(writeVideoDescriptor(dir.file("nan.xml"), d));
  VideoDescriptor read;
  readVideoDescriptor(dir.file("nan.xml"), read);
  EXPECT_TRUE(std::isnan(read.mFrameAspectRatio));
  EXPECT_TRUE(std::isinf(read.mQuality));
  // The members after it are read too.
  EXPECT_EQ(800000, read.mBitRate);
  EXPECT_EQ(12, read.mGroupOfPicturesSize);
  EXPECT_EQ(3, read.mPixelFormat);
}

TEST(VideoDescriptorFile, AnyOtherClassVersionIsRefused) {
  TemporaryDirectory dir;
  for (const char* version : {"0", "2"}) {
    const std::string path = editedFile(dir, [&](std::string xml) {
      std::string edited =
          testing::TextPattern("(<VideoDescriptor[^>]*version=\")1\"")
              .replaceAll(xml, std::string("$1") + version + "\"");
      EXPECT_NE(edited, xml);
      return edited;
    });
    VideoDescriptor read;
    readVideoDescriptor(path, read);
    // The refusal comes before the first member is transferred and is caught inside
    // readVideoDescriptor, so all that shows here is that the defaults stand.
    EXPECT_EQ(25.0, read.mFrameRate) << "version " << version;
    EXPECT_EQ(0, read.mFrameWidth) << "version " << version;
  }
  // The version check itself names the class.
  VideoDescriptor d;
  NullArchive archive;
  try {
    // Called directly because readVideoDescriptor would catch the exception and its text would not
    // reach the test.
    d.serialize(archive, 0);
    FAIL() << "no throw";
  } catch (const exception::Exception& e) {
    EXPECT_STREQ("incorrect serialization class version movie::VideoConfiguration", e.what());
  }
}

TEST(VideoDescriptorFile, TruncatedFileKeepsWhatWasReadBefore) {
  TemporaryDirectory dir;
  const std::string path = editedFile(dir, [](std::string xml) {
    // The cut falls right behind a closing tag, so the first three members are whole and the
    // fourth, mFrameHeight, is the first one lost.
    const auto end = xml.find("</mFrameWidth>");
    EXPECT_NE(std::string::npos, end);
    return xml.substr(0, end + std::string("</mFrameWidth>").size());
  });
  VideoDescriptor read;
  readVideoDescriptor(path, read);
  EXPECT_EQ(12.5, read.mFrameRate);
  EXPECT_EQ(0.25, read.mStartTime);
  EXPECT_EQ(640, read.mFrameWidth);
  EXPECT_EQ(0, read.mFrameHeight);
  EXPECT_EQ(40000, read.mBitRate);
}

TEST(VideoDescriptorFile, BadContentLeavesTheDefaults) {
  TemporaryDirectory dir;
  // The bytes with a leading zero need their explicit length, or the string would end before the
  // first of them. The last case gets as far as the first value, where parseDouble throws before
  // the member is assigned.
  const std::string cases[] = {
      "", "not xml at all", "<?xml version=\"1.0\"?><a><b>", std::string("\0\xff\x01", 3),
      "<?xml version=\"1.0\"?>\n<!DOCTYPE boost_serialization>\n"
      "<boost_serialization signature=\"serialization::archive\" version=\"18\">\n"
      "<VideoDescriptor class_id=\"0\" tracking_level=\"0\" version=\"1\">\n"
      "<mFrameRate>fast</mFrameRate>\n"};
  for (const auto& bytes : cases) {
    const std::string path = dir.write("bad.xml", bytes);
    VideoDescriptor read;
    readVideoDescriptor(path, read);
    EXPECT_EQ(25.0, read.mFrameRate) << bytes;
    EXPECT_EQ(40000, read.mBitRate) << bytes;
  }
  // Starts from the sample rather than the defaults, so that a reader resetting the descriptor for
  // a missing file would be noticed.
  VideoDescriptor untouched = sample();
  readVideoDescriptor(dir.file("missing.xml"), untouched);
  EXPECT_EQ(12.5, untouched.mFrameRate);
}

// Whether each member, in the file's order, is the same in both (NaN the same as NaN).
std::array<bool, 10> sameMembers(const VideoDescriptor& a, const VideoDescriptor& b) {
  // Without the NaN case, an untouched mFrameAspectRatio would count as changed, because its
  // default is NaN.
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  // The order must stay that of VideoDescriptor::serialize, as the test of damaged files takes the
  // index for the position in the file.
  return {same(a.mFrameRate, b.mFrameRate),
          same(a.mStartTime, b.mStartTime),
          a.mFrameWidth == b.mFrameWidth,
          a.mFrameHeight == b.mFrameHeight,
          same(a.mPixelAspectRatio, b.mPixelAspectRatio),
          same(a.mFrameAspectRatio, b.mFrameAspectRatio),
          a.mBitRate == b.mBitRate,
          a.mGroupOfPicturesSize == b.mGroupOfPicturesSize,
          a.mPixelFormat == b.mPixelFormat,
          same(a.mQuality, b.mQuality)};
}

// Damage anywhere in a side file, also after the last value, never ends the program: the file
// is named in the log, and every member is either what the file held before the damage or the
// default, the members read forming a prefix in the file's order.
TEST(VideoDescriptorFile, DamagedFilesAreLoggedAndIgnored) {
  // The handler outlives the test: the logger keeps it.
  static std::ostringstream log;
  diagnostics::setLoggerLevel("core.movie", diagnostics::level::Warning,
                              std::make_shared<diagnostics::StreamHandler>(log));
  TemporaryDirectory dir;
  const std::string path = dir.file("seq.xml");
  ASSERT_TRUE(writeVideoDescriptor(path, sample()));
  const std::string xml = contents(path);
  const std::string end = "</boost_serialization>";
  const std::string::size_type endAt = xml.rfind(end);
  ASSERT_NE(std::string::npos, endAt);

  struct Damaged {
    std::string name;
    std::string bytes;
  };
  std::vector<Damaged> cases;
  // Starts with an empty file and cuts at every 16th byte. The bound is the end of the closing
  // tag, not of the file: behind that tag the document is complete and a cut would be no damage.
  for (std::size_t cut = 0; cut < endAt + end.size(); cut += 16) {
    cases.push_back({"cut at byte " + std::to_string(cut), xml.substr(0, cut)});
  }
  cases.push_back({"cut before the closing tag", xml.substr(0, endAt)});
  // Only the final '>' is missing.
  cases.push_back({"the closing tag cut short", xml.substr(0, endAt + end.size() - 1)});
  // The archive does not compare this name; the XML parser that runs before it finds the mismatch.
  cases.push_back({"the closing tag renamed", xml.substr(0, endAt) + "</boost_serialisation>" +
                                                  xml.substr(endAt + end.size())});
  cases.push_back(
      {"a longer closing tag",
       xml.substr(0, endAt) + "</boost_serialization_and_more>" + xml.substr(endAt + end.size())});
  {
    // The start tag stays intact, so the damage shows only behind the value. The check below
    // accepts the bit rate either as read or as the default.
    std::string renamed = xml;
    const std::string member = "</mBitRate>";
    renamed.replace(renamed.find(member), member.size(), "</mBitRat>");
    cases.push_back({"a member's closing tag renamed", renamed});
  }
  for (int k = 0; k < 8; ++k) {
    std::string bytes(static_cast<std::size_t>(testing::uniformInt(1, 400)), '\0');
    for (char& byte : bytes) byte = static_cast<char>(testing::uniformInt(0, 255));
    cases.push_back({"random bytes " + std::to_string(k), bytes});
    // Random bytes after a sound header.
    cases.push_back({"random bytes after the header " + std::to_string(k),
                     xml.substr(0, xml.find("<VideoDescriptor")) + bytes});
  }

  const VideoDescriptor written = sample();
  const VideoDescriptor defaults;
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the warning found below belongs to this file and not to an
    // earlier one.
    log.str("");
    dir.write("seq.xml", c.bytes);
    VideoDescriptor read;
    readVideoDescriptor(path, read);
    const std::array<bool, 10> members = sameMembers(read, written);
    const std::array<bool, 10> unchanged = sameMembers(read, defaults);
    bool past = false;
    // For a file cut behind mFrameWidth, members 0 to 2 equal the sample, member 3 is the first
    // that does not and must be the default, and from there on members 4 to 9 must be defaults
    // too.
    for (int m = 0; m < 10; ++m) {
      if (past) {
        EXPECT_TRUE(unchanged[m]) << "member " << m << " read after the damage";
      } else if (!members[m]) {
        EXPECT_TRUE(unchanged[m]) << "member " << m << " neither read nor the default";
        past = true;
      }
    }
    EXPECT_NE(std::string::npos, log.str().find("damaged side file \"" + path + "\"")) << log.str();
  }
  // A sound file is read whole and logs nothing.
  log.str("");
  ASSERT_TRUE(writeVideoDescriptor(path, sample()));
  VideoDescriptor read;
  readVideoDescriptor(path, read);
  // The logger outlives the test, so its level is set back before later tests can write into this
  // log.
  diagnostics::getLogger("core.movie")->setLevel(diagnostics::level::Nothing);
  // mQuality is the last member in the file, so its value shows that reading got to the end.
  EXPECT_EQ(written.mQuality, read.mQuality);
  EXPECT_EQ("", log.str());
}

TEST(VideoDescriptorFile, FailedWriteReportsFalseAndLeavesNoFile) {
  TemporaryDirectory dir;
  // A directory that does not exist.
  EXPECT_FALSE(writeVideoDescriptor(dir.file("gone/seq.xml"), sample()));
  // A directory standing where the file would go: the old entry survives and no temporary stays.
  std::filesystem::create_directory(dir.file("seq.xml"));
  // The new content cannot be renamed over a directory, so this write fails late, and the
  // temporary file has to be removed again for the count below to be 1.
  EXPECT_FALSE(writeVideoDescriptor(dir.file("seq.xml"), sample()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("seq.xml")));
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(1, entries);
  // A failed write never replaces a good file.
  ASSERT_TRUE(writeVideoDescriptor(dir.file("good.xml"), sample()));
  const std::string before = contents(dir.file("good.xml"));
  EXPECT_FALSE(writeVideoDescriptor(dir.file("gone/good.xml"), VideoDescriptor()));
  EXPECT_EQ(before, contents(dir.file("good.xml")));
}

TEST(FrameInfo, ConstructorsFillEveryMember) {
  const FrameInfo plain(7);
  EXPECT_EQ(7, plain.mFrameNumber);
  EXPECT_FALSE(plain.mKeyframe);
  EXPECT_FALSE(plain.mInterlaced);
  EXPECT_FALSE(plain.mTopFieldFirst);
  EXPECT_EQ(1.0, plain.mPixelAspectRatio);
  EXPECT_EQ(0.0, plain.mFrameTime);
  EXPECT_EQ(0, plain.mPts);
  EXPECT_EQ(0, plain.mDts);
  EXPECT_EQ(-1, plain.mFrameType);
  EXPECT_EQ(0, plain.mRepeat);

  const FrameInfo full(3, true, true, true, 1.5, 0.08, 4000, 3600,
                       ffmpeg::Decompressor::BidirectionalFrame, 1);
  EXPECT_EQ(3, full.mFrameNumber);
  EXPECT_TRUE(full.mKeyframe && full.mInterlaced && full.mTopFieldFirst);
  EXPECT_EQ(1.5, full.mPixelAspectRatio);
  EXPECT_EQ(0.08, full.mFrameTime);
  EXPECT_EQ(4000, full.mPts);
  EXPECT_EQ(3600, full.mDts);
  // Pins the number behind BidirectionalFrame, since the member is compared as a plain integer; -1
  // above is the value when no type is given.
  EXPECT_EQ(3, full.mFrameType);
  EXPECT_EQ(1, full.mRepeat);
  std::ostringstream out;
  out << full;
  EXPECT_NE(std::string::npos, out.str().find("frame 3"));
}

}  // namespace
}  // namespace marquelle::core::movie
