/*
 * Checks the archived form of the render settings by writing them as XML text, often editing that
 * text, and reading it back as project files are read. Small string helpers turn one freshly
 * written record into older, newer or damaged ones, so the tests depend on the exact tags,
 * class_id numbers and version attributes that the archive writes. One filled background toolset
 * is the source of most cases, and a field-by-field comparison judges the round trips. The cases
 * cover element order, version handling and how stored parameter values are joined to the method
 * looked up by id.
 */
#include <sstream>
#include <string>
#include <variant>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include "core/archive/xml_input_archive.h"
#include "core/render/blend_strategies.h"
#include "core/render/toolset.h"
#include "testing/xml_archive.h"

namespace marquelle::core::render {
namespace {

using utils::ParameterValue;

// The outer element's name "Record" is shared with the read helpers and is searched for by
// withRecordVersion(), so it must change in all of them together.
template <typename T>
std::string write(const T& value) {
  return testing::writeXml("Record", value);
}

// Read as project files are read.
template <typename T>
T read(const std::string& text) {
  return testing::readXml<T, archive::XmlInputArchive>("Record", text);
}

// Gives the failure as text, so a test can compare the whole message or only its start.
template <typename T>
std::string readFailure(const std::string& text) {
  return testing::readXmlFailure<T, archive::XmlInputArchive>("Record", text);
}

// The text with the first occurrence of `from` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A missing text fails the test without stopping it. The check below then leaves the text as it
  // was, since replace() at npos would throw and hide this message.
  EXPECT_NE(std::string::npos, at) << from << "\n" << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text without the element (its first occurrence, start tag with attributes to end tag).
std::string without(std::string text, const std::string& element) {
  // The start tag is matched without its closing bracket so that attributes may follow. The search
  // is case-sensitive: "<background" does not stop at "<BackgroundBlendStrategyId>".
  const std::size_t begin = text.find("<" + element);
  const std::string end = "</" + element + ">";
  // When the start tag is missing, begin is npos and this search finds nothing either, so the one
  // expectation below covers both tags.
  const std::size_t stop = text.find(end, begin);
  EXPECT_NE(std::string::npos, stop) << element;
  if (begin != std::string::npos && stop != std::string::npos) {
    text.erase(begin, stop + end.size() - begin);
  }
  return text;
}

// The version attribute of the archive's outer record.
std::string withRecordVersion(const std::string& text, int from, int to) {
  // Matching class_id 0 as well as the version keeps the edit to the outer record, as nested
  // records have other ids. If the written version is not `from`, replaced() fails the test.
  return replaced(text, "<Record class_id=\"0\" tracking_level=\"0\" version=\"" +
                            std::to_string(from) + "\">",
                  "<Record class_id=\"0\" tracking_level=\"0\" version=\"" + std::to_string(to) +
                      "\">");
}

BackgroundToolset majorityToolset() {
  // The edge flag, the sample count and, below, the cache limit, priming and ray limit differ from
  // their defaults, so a field lost in the archive shows up as a changed value.
  BackgroundToolset tools(4, false, 3);
  tools.mPerformanceConfig.mNumberOfThreads = 5;
  tools.mPerformanceConfig.mFrameCacheLimitMegaBytes = 64;
  tools.mPerformanceConfig.mPrimeFrameCache = true;
  tools.mPerformanceConfig.mMaxThousandRaysPerPass = 100;
  // Id 5 is the method "Time Mean", whose list entry has four parameters. Only the first and third
  // are changed here, so the stored values are 3, 10, -200 and 5, with 10 and 5 coming from the
  // list.
  tools.mStrategy = findBackgroundBlendStrategy(5, 4);
  tools.mStrategy.mParameters[0].mValue = 3;
  tools.mStrategy.mParameters[2].mValue = -200;
  // Four different components reveal a swap, and each is an exact binary fraction, so comparing
  // them with == after a trip through text is sound.
  tools.mBackground = geometry::Point4<float>(0.25f, 0.125f, 1.0f, 0.75f);
  return tools;
}

void expectSameTools(const BackgroundToolset& a, const BackgroundToolset& b) {
  EXPECT_EQ(a.mSamplingConfig, b.mSamplingConfig);
  // The sampling class declares no comparison of its own, so the == above sees only the image part
  // and the sample count needs this separate check.
  EXPECT_EQ(a.mSamplingConfig.mSamplesPerPixel, b.mSamplingConfig.mSamplesPerPixel);
  EXPECT_EQ(a.mPerformanceConfig.mNumberOfThreads, b.mPerformanceConfig.mNumberOfThreads);
  EXPECT_EQ(a.mPerformanceConfig.mFrameCacheLimitMegaBytes,
            b.mPerformanceConfig.mFrameCacheLimitMegaBytes);
  EXPECT_EQ(a.mPerformanceConfig.mPrimeFrameCache, b.mPerformanceConfig.mPrimeFrameCache);
  EXPECT_EQ(a.mPerformanceConfig.mMaxThousandRaysPerPass,
            b.mPerformanceConfig.mMaxThousandRaysPerPass);
  EXPECT_EQ(a.mStrategy.mName, b.mStrategy.mName);
  EXPECT_EQ(a.mStrategy.mId, b.mStrategy.mId);
  // Stops here on a mismatch because the loop indexes both lists by the size of the first. It
  // leaves only this function; the calling test goes on.
  ASSERT_EQ(a.mStrategy.mParameters.size(), b.mStrategy.mParameters.size());
  for (std::size_t i = 0; i < a.mStrategy.mParameters.size(); ++i) {
    // These are variants, so the stored type must match as well as the number: int 3 does not
    // equal double 3.0.
    EXPECT_EQ(a.mStrategy.mParameters[i].mValue, b.mStrategy.mParameters[i].mValue) << i;
  }
  EXPECT_EQ(a.mBackground, b.mBackground);
}

TEST(ToolsetArchive, BackgroundElementsInOrder) {
  const std::string text = write(majorityToolset());
  std::size_t at = 0;
  // Floats are written in scientific form, so only leading digits are matched: 0.25 begins with
  // 2.5 and 0.75 with 7.5. The point's components are nested, with mX and mY inside Point2, that
  // inside Point3, and mW last.
  for (const char* element :
       {"<Toolset", "<mSamplingConfig", "<imageSamplingConfig", "<mMethod>4</mMethod>",
        "<mNormaliseEdges>0</mNormaliseEdges>", "<mSamplesPerPixel>3</mSamplesPerPixel>",
        "<mPerformanceConfig", "<mNumberOfThreads>5<", "<mFrameCacheLimitMegaBytes>64<",
        "<mPrimeFrameCache>1<", "<mMaxThousandRaysPerPass>100<", "</Toolset>",
        "<BackgroundBlendStrategyId>5</BackgroundBlendStrategyId>",
        "<NumParameters>4</NumParameters>", "<Param", "<which>1</which>", "<value>3</value>",
        "<Param", "<value>10</value>", "<Param", "<value>-200</value>", "<Param",
        "<value>5</value>", "<background", "<Point3", "<Point2", "<mX>2.5", "<mY>1.25",
        "</Point2>", "<mZ>1.0", "</Point3>", "<mW>7.5", "</background>"}) {
    const std::size_t next = text.find(element, at);
    ASSERT_NE(std::string::npos, next) << element << " after " << at << "\n" << text;
    // Moving past each match makes the repeated "<Param" entries find successive elements. The
    // assertion above must come first, because npos + 1 would wrap to 0 and restart the search.
    at = next + 1;
  }
  // The record is written as class version 2.
  EXPECT_NE(std::string::npos,
            text.find("<Record class_id=\"0\" tracking_level=\"0\" version=\"2\">"));
}

TEST(ToolsetArchive, RoundTripsThroughEveryArchiveKind) {
  const BackgroundToolset source = majorityToolset();
  expectSameTools(source, read<BackgroundToolset>(write(source)));
  expectSameTools(source, testing::readXml<BackgroundToolset>("Record", write(source)));
  std::stringstream stream;
  {
    // The inner scope destroys the output archive before the stream is read, so whatever it writes
    // on closing is already there.
    boost::archive::text_oarchive out(stream);
    out << source;
  }
  BackgroundToolset back;
  {
    boost::archive::text_iarchive in(stream);
    in >> back;
  }
  expectSameTools(source, back);

  ForegroundToolset foreground(1, true, 2);
  foreground.mStrategy = findForegroundBlendStrategy(3, 4);
  foreground.mStrategy.mParameters[1].mValue = 0.5;
  const std::string text = write(foreground);
  EXPECT_NE(std::string::npos, text.find("<ForegroundBlendStrategyId>3<"));
  EXPECT_EQ(std::string::npos, text.find("<background"));
  const ForegroundToolset backForeground = read<ForegroundToolset>(text);
  EXPECT_EQ("Auto matte", backForeground.mStrategy.mName);
  EXPECT_EQ(ParameterValue(0.5), backForeground.mStrategy.mParameters[1].mValue);
  // This parameter was left at its list value. As 0.07 has no exact binary form, equality here
  // also shows that doubles are written with enough digits to come back unchanged.
  EXPECT_EQ(ParameterValue(0.07), backForeground.mStrategy.mParameters[0].mValue);
  EXPECT_EQ(2, backForeground.mSamplingConfig.mSamplesPerPixel);
}

TEST(ToolsetArchive, OlderBackgroundVersions) {
  const std::string current = write(majorityToolset());
  // Version 1 stored no background: the default one comes in its place, and the record writes
  // back as version 2 with it.
  const std::string version1 = withRecordVersion(without(current, "background"), 2, 1);
  const BackgroundToolset fromVersion1 = read<BackgroundToolset>(version1);
  EXPECT_EQ(getDefaultBackground(), fromVersion1.mBackground);
  EXPECT_EQ("Time Mean", fromVersion1.mStrategy.mName);
  EXPECT_EQ(ParameterValue(-200), fromVersion1.mStrategy.mParameters[2].mValue);
  const std::string rewritten = write(fromVersion1);
  EXPECT_NE(std::string::npos,
            rewritten.find("<Record class_id=\"0\" tracking_level=\"0\" version=\"2\">"));
  EXPECT_EQ(getDefaultBackground(), read<BackgroundToolset>(rewritten).mBackground);
  // An alpha of 1 tells the default background from the (0, 0, 0, 0) that the constructor sets.
  EXPECT_NE(std::string::npos, rewritten.find("<mW>1.0"));

  // Version 0 reads its background as version 2 does.
  const BackgroundToolset fromVersion0 = read<BackgroundToolset>(withRecordVersion(current, 2, 0));
  EXPECT_EQ(geometry::Point4<float>(0.25f, 0.125f, 1.0f, 0.75f), fromVersion0.mBackground);

  // Newer versions are refused.
  EXPECT_NE("nothing thrown", readFailure<BackgroundToolset>(withRecordVersion(current, 2, 3)));
}

TEST(ToolsetArchive, VersionZeroOfTheSingleVersionTypesIsRefused) {
  const std::string background = write(majorityToolset());
  ForegroundToolset foregroundTools;
  const std::string foreground = write(foregroundTools);
  const std::string prefix = "incorrect serialization class version ";
  struct Case {
    std::string element;
    std::string label;
  };
  // Each nested record's first occurrence carries its version attribute.
  for (const Case& c : {Case{"<Toolset class_id=\"1\" tracking_level=\"0\" version=\"1\">",
                             "renderer::Toolset"},
                        Case{"<mSamplingConfig class_id=\"2\" tracking_level=\"0\" version=\"1\">",
                             "renderer::SamplingConfig"},
                        Case{"<mPerformanceConfig class_id=\"4\" tracking_level=\"0\" version=\"1\">",
                             "renderer::PerformanceConfig"}}) {
    // Cuts the last three characters, the digit, quote and bracket of version 1, and appends the
    // same ending with a 0. The class_id numbers follow the order in which classes first appear,
    // so these three tags are alike in background and foreground files.
    const std::string zero = c.element.substr(0, c.element.size() - 3) + "0\">";
    EXPECT_EQ(prefix + c.label, readFailure<BackgroundToolset>(replaced(background, c.element, zero)));
    EXPECT_EQ(prefix + c.label, readFailure<ForegroundToolset>(replaced(foreground, c.element, zero)));
  }
  EXPECT_EQ(prefix + "Point4",
            readFailure<BackgroundToolset>(
                replaced(background, "<background class_id=\"6\" tracking_level=\"0\" version=\"1\">",
                         "<background class_id=\"6\" tracking_level=\"0\" version=\"0\">")));
  EXPECT_EQ(prefix + "render::ForegroundToolset",
            readFailure<ForegroundToolset>(withRecordVersion(foreground, 1, 0)));
  // The image sampling part keeps its own versions (1 has no edge flag, which then stays on).
  const std::string imageVersion1 = replaced(
      replaced(background, "<imageSamplingConfig class_id=\"3\" tracking_level=\"0\" version=\"3\">",
               "<imageSamplingConfig class_id=\"3\" tracking_level=\"0\" version=\"1\">"),
      "<mNormaliseEdges>0</mNormaliseEdges>", "<mKernelSize>7</mKernelSize>");
  // The source toolset has the flag off, so true can only be the value the constructor set before
  // reading.
  EXPECT_TRUE(read<BackgroundToolset>(imageVersion1).mSamplingConfig.mNormaliseEdges);
}

TEST(ToolsetArchive, StoredValuesMeetTheLookedUpMethod) {
  const std::string current = write(majorityToolset());
  const std::string head = current.substr(0, current.find("<BackgroundBlendStrategyId>"));
  // Everything from the background element to the end of the record, so a hand-made parameter list
  // can be put between head and tail.
  const std::string tail = current.substr(current.find("<background"));
  const auto param = [](int which, const std::string& value, bool first = false) {
    // The archive puts class attributes only on the first element of a class, hence the flag for
    // the first Param in a file.
    return std::string(first ? "<Param class_id=\"5\" tracking_level=\"0\" version=\"0\">"
                             : "<Param>") +
           "<which>" + std::to_string(which) + "</which><value>" + value + "</value></Param>\n";
  };
  const auto file = [&](int id, int count, const std::string& params) {
    // The count and the parameter text are passed separately so that cases can make them disagree.
    return head + "<BackgroundBlendStrategyId>" + std::to_string(id) +
           "</BackgroundBlendStrategyId>\n<NumParameters>" + std::to_string(count) +
           "</NumParameters>\n" + params + tail;
  };
  // The form written matches the hand-made one, so the cases below read as real files would.
  ASSERT_NE(std::string::npos, current.find("<Param class_id=\"5\" tracking_level=\"0\" version=\"0\">"))
      << current;

  // An id no list has, with two values: "unnamed" with those values, kept through a save.
  const BackgroundToolset unknown =
      read<BackgroundToolset>(file(9, 2, param(1, "17", true) + param(2, "0.25")));
  EXPECT_EQ("unnamed", unknown.mStrategy.mName);
  EXPECT_EQ(9, unknown.mStrategy.mId);
  // For an unknown id the placeholder gets its size from the stored count, which leaves room for
  // both values.
  ASSERT_EQ(2u, unknown.mStrategy.mParameters.size());
  EXPECT_EQ(ParameterValue(17), unknown.mStrategy.mParameters[0].mValue);
  EXPECT_EQ(ParameterValue(0.25), unknown.mStrategy.mParameters[1].mValue);
  const BackgroundToolset again = read<BackgroundToolset>(write(unknown));
  EXPECT_EQ(9, again.mStrategy.mId);
  ASSERT_EQ(2u, again.mStrategy.mParameters.size());
  EXPECT_EQ(ParameterValue(17), again.mStrategy.mParameters[0].mValue);
  EXPECT_EQ(ParameterValue(0.25), again.mStrategy.mParameters[1].mValue);
  EXPECT_EQ(geometry::Point4<float>(0.25f, 0.125f, 1.0f, 0.75f), again.mBackground);

  // A stored int for a parameter whose list value is a double stays an int.
  const BackgroundToolset majority = read<BackgroundToolset>(file(6, 1, param(1, "1", true)));
  EXPECT_EQ("Majority", majority.mStrategy.mName);
  EXPECT_EQ(ParameterValue(1), majority.mStrategy.mParameters[0].mValue);

  // Fewer values than parameters: the rest keep the list's values.
  const BackgroundToolset fewer = read<BackgroundToolset>(file(5, 1, param(1, "99", true)));
  ASSERT_EQ(4u, fewer.mStrategy.mParameters.size());
  EXPECT_EQ(ParameterValue(99), fewer.mStrategy.mParameters[0].mValue);
  EXPECT_EQ(ParameterValue(10), fewer.mStrategy.mParameters[1].mValue);
  EXPECT_EQ(ParameterValue(5), fewer.mStrategy.mParameters[3].mValue);

  // More values than the method has: all are read, so the background after them still reads,
  // and only those with a parameter are kept.
  const BackgroundToolset more = read<BackgroundToolset>(
      file(2, 3, param(1, "7", true) + param(0, "1") + param(2, "3.5")));
  EXPECT_EQ("Median", more.mStrategy.mName);
  // Three values are read, but the copying loop ends at the method's single parameter, so 1 and
  // 3.5 are dropped.
  ASSERT_EQ(1u, more.mStrategy.mParameters.size());
  EXPECT_EQ(ParameterValue(7), more.mStrategy.mParameters[0].mValue);
  EXPECT_EQ(geometry::Point4<float>(0.25f, 0.125f, 1.0f, 0.75f), more.mBackground);

  // No values at all for a count of 0 or below.
  EXPECT_EQ(0u, read<BackgroundToolset>(file(1, -4, "")).mStrategy.mParameters.size());
  EXPECT_EQ(1u, read<BackgroundToolset>(file(3, 0, "")).mStrategy.mParameters.size());

  // Hostile files: an error, never a crash.
  EXPECT_EQ(0u, readFailure<BackgroundToolset>(file(2, 1, param(3, "1", true))).find("archive: "));
  EXPECT_EQ(0u, readFailure<BackgroundToolset>(file(2, 1, param(-1, "1", true))).find("archive: "));
  // One value is present for a count of two billion. Reading fails at the second, before the
  // lookup could build a placeholder of that size.
  EXPECT_EQ(0u, readFailure<BackgroundToolset>(file(9, 2000000000, param(1, "1", true)))
                    .find("archive: "));
  EXPECT_EQ(0u, readFailure<BackgroundToolset>(file(9, 2, param(1, "x", true) + param(1, "2")))
                    .find("archive: "));
}

}  // namespace
}  // namespace marquelle::core::render
