/*
 * Checks the tool set's defaults, comparison, density fraction and archive form. The archive tests
 * write a tool set to XML, edit that text into an older, unknown or shortened form, and read it
 * back through the archive class used for project files. Older forms are thus derived from the
 * current writer's output, and a change to the written layout can also require changes to the text
 * edits. One helper supplies a tool set with many values away from their defaults, so that a field
 * lost on the way shows up as a default.
 */
#include "core/analyser/tool_set.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/archive/xml_input_archive.h"
#include "testing/text_pattern.h"
#include "testing/xml_archive.h"

namespace marquelle::core::analyser {
namespace {

// The root element is named after the class, which lets the version helper address it by name like
// a nested element.
std::string write(const ToolSet& tools) { return testing::writeXml("ToolSet", tools); }

// Read as project files are read.
ToolSet read(const std::string& text) {
  return testing::readXml<ToolSet, archive::XmlInputArchive>("ToolSet", text);
}

// Gives the text of the failure rather than a tool set, so tests can compare it with the message
// of the class that refused.
std::string readFailure(const std::string& text) {
  return testing::readXmlFailure<ToolSet, archive::XmlInputArchive>("ToolSet", text);
}

// The archived tool set with the class version of the element `element` set to `version`.
std::string withVersion(const std::string& text, const std::string& element, int version) {
  // The pattern needs the tracking and version attributes, so it finds an element just where the
  // archive has written class information. Boost writes that for the first object of a class; a
  // later object of the same class has a bare tag and cannot be addressed here.
  const auto match =
      testing::TextPattern("<" + element +
                           " (class_id=\"[0-9]+\" )?tracking_level=\"0\" version=\"[0-9]+\"")
          .find(text);
  // A missing element is recorded as a failure and the text returned unchanged, so the empty match
  // is never dereferenced. The fatal assertions of the test library cannot be used in a function
  // that returns a value.
  EXPECT_TRUE(match) << element;
  if (!match) return text;
  // The replacement runs on the matched opening alone, so the versions of other elements stay as
  // they were.
  const std::string opening = testing::TextPattern("version=\"[0-9]+\"").replaceAll(
      match->str(), "version=\"" + std::to_string(version) + "\"");
  return text.substr(0, match->position) + opening +
         text.substr(match->position + match->str().size());
}

// Removes leaf elements with this name, along with the white space after them; an element holding
// other elements does not match. If nothing matches, the text comes back unchanged and no failure
// is reported.
std::string withoutElement(const std::string& text, const std::string& element) {
  return testing::TextPattern("<" + element + ">[^<]*</" + element + ">\\s*").replaceAll(text, "");
}

TEST(ToolSet, Defaults) {
  const ToolSet tools;
  EXPECT_EQ(500.0, tools.mSampleDensity);
  EXPECT_EQ(16, tools.mSamplingMargin);
  EXPECT_FALSE(tools.mPreliminaryFlowAnalysis);
  EXPECT_EQ(8, tools.mFlowAnalyserMargin);
  EXPECT_EQ(64, tools.mFlowAnalyserSectionSize);
  EXPECT_EQ(0.8, tools.mRandomSamplingFactor);
  EXPECT_EQ(0.0, tools.mTextureSamplingFactor);
  EXPECT_EQ(1.0, tools.mEdgesSamplingFactor);
  EXPECT_EQ(1.4, tools.mRetryCostFactor);
  EXPECT_EQ(SamplePointTextureStrategy(32, 12, 16), tools.mTextureStrategy);
  // The sampling strategy's constructor passes the bilinear method to its base, and this fixes the
  // number under which it is archived.
  EXPECT_EQ(2, tools.mSamplingStrategy.mMethod);
  EXPECT_TRUE(tools.mSamplingStrategy.mNormaliseEdges);
  EXPECT_EQ(1.0, tools.mSamplingStrategy.mOutOfFrameValue);
  EXPECT_EQ(0.05, tools.mSamplingStrategy.mMatchThreshold);
  EXPECT_FALSE(tools.mSamplingStrategy.mReportSampleDiagnostics);
  // The flow and rotation analysers share these defaults; the focal length flag, in which they
  // differ, is checked after the loop.
  for (const RotationAnalyserStrategy* s :
       {&tools.mFlowAnalyserStrategy, &tools.mRotationAnalyserStrategy}) {
    EXPECT_EQ(0, s->mMinimiser);
    EXPECT_EQ(1e-9, s->mMinimisationConvergenceTolerance);
    EXPECT_EQ(10000, s->mMinimisationIterationLimit);
    EXPECT_EQ(2.4, s->mStepFactor);
    EXPECT_FALSE(s->mIncludeZoom);
    EXPECT_EQ(0, s->mNumAuxParams);
  }
  EXPECT_FALSE(tools.mFlowAnalyserStrategy.mIncludeFocalLength);
  EXPECT_TRUE(tools.mRotationAnalyserStrategy.mIncludeFocalLength);
  EXPECT_FALSE(tools.mRollingShutterAnalysis);
  EXPECT_EQ(0, tools.mRollingShutterStrategy.mNumberOfSlices);

  EXPECT_EQ(1234.0, ToolSet(1234.0).mSampleDensity);
  EXPECT_EQ(500.0, ToolSet::kDefaultSampleDensity);
  EXPECT_EQ(400.0, ToolSet::kLowestSampleDensity);
  EXPECT_EQ(10000.0, ToolSet::kHighestSampleDensity);
  EXPECT_EQ(1.4, ToolSet::kDefaultRetryCostFactor);
}

// Changes one field at a time in a copy of the defaults, so a term missing from the comparison
// fails under the name of its field.
TEST(ToolSet, EveryComparedFieldCounts) {
  using Change = std::function<void(ToolSet&)>;
  // Each value has to differ from the default, or its entry would fail. The rotation strategy
  // needs few entries because the flow strategy's entries already exercise the operator they
  // share; its own show that the tool set compares it too.
  const struct {
    const char* field;
    Change change;
  } changes[] = {
      {"mSampleDensity", [](ToolSet& t) { t.mSampleDensity = 501; }},
      {"mSamplingMargin", [](ToolSet& t) { t.mSamplingMargin = 15; }},
      {"mPreliminaryFlowAnalysis", [](ToolSet& t) { t.mPreliminaryFlowAnalysis = true; }},
      {"mFlowAnalyserMargin", [](ToolSet& t) { t.mFlowAnalyserMargin = 9; }},
      {"mFlowAnalyserSectionSize", [](ToolSet& t) { t.mFlowAnalyserSectionSize = 32; }},
      {"mRandomSamplingFactor", [](ToolSet& t) { t.mRandomSamplingFactor = 0.7; }},
      {"mTextureSamplingFactor", [](ToolSet& t) { t.mTextureSamplingFactor = 0.1; }},
      {"mEdgesSamplingFactor", [](ToolSet& t) { t.mEdgesSamplingFactor = 0.9; }},
      {"mRetryCostFactor", [](ToolSet& t) { t.mRetryCostFactor = 1.5; }},
      {"mTextureStrategy.mSectionSize", [](ToolSet& t) { t.mTextureStrategy.mSectionSize = 16; }},
      {"mTextureStrategy.mLo", [](ToolSet& t) { t.mTextureStrategy.mLo = 11; }},
      {"mTextureStrategy.mHi", [](ToolSet& t) { t.mTextureStrategy.mHi = 17; }},
      {"mSamplingStrategy.mMethod", [](ToolSet& t) { t.mSamplingStrategy.mMethod = 4; }},
      {"mSamplingStrategy.mNormaliseEdges",
       [](ToolSet& t) { t.mSamplingStrategy.mNormaliseEdges = false; }},
      {"mSamplingStrategy.mOutOfFrameValue",
       [](ToolSet& t) { t.mSamplingStrategy.mOutOfFrameValue = 2; }},
      {"mSamplingStrategy.mReportSampleDiagnostics",
       [](ToolSet& t) { t.mSamplingStrategy.mReportSampleDiagnostics = true; }},
      {"mFlowAnalyserStrategy.mMinimiser", [](ToolSet& t) { t.mFlowAnalyserStrategy.mMinimiser = 1; }},
      {"mFlowAnalyserStrategy.mMinimisationConvergenceTolerance",
       [](ToolSet& t) { t.mFlowAnalyserStrategy.mMinimisationConvergenceTolerance = 1e-8; }},
      {"mFlowAnalyserStrategy.mMinimisationIterationLimit",
       [](ToolSet& t) { t.mFlowAnalyserStrategy.mMinimisationIterationLimit = 9999; }},
      {"mFlowAnalyserStrategy.mStepFactor", [](ToolSet& t) { t.mFlowAnalyserStrategy.mStepFactor = 2; }},
      {"mFlowAnalyserStrategy.mIncludeFocalLength",
       [](ToolSet& t) { t.mFlowAnalyserStrategy.mIncludeFocalLength = true; }},
      {"mFlowAnalyserStrategy.mIncludeZoom",
       [](ToolSet& t) { t.mFlowAnalyserStrategy.mIncludeZoom = true; }},
      {"mFlowAnalyserStrategy.mNumAuxParams",
       [](ToolSet& t) { t.mFlowAnalyserStrategy.mNumAuxParams = 1; }},
      {"mRotationAnalyserStrategy.mIncludeFocalLength",
       [](ToolSet& t) { t.mRotationAnalyserStrategy.mIncludeFocalLength = false; }},
      {"mRotationAnalyserStrategy.mStepFactor",
       [](ToolSet& t) { t.mRotationAnalyserStrategy.mStepFactor = 3; }},
      {"mRollingShutterAnalysis", [](ToolSet& t) { t.mRollingShutterAnalysis = true; }},
      {"not-a-number density",
       [](ToolSet& t) { t.mSampleDensity = std::numeric_limits<double>::quiet_NaN(); }},
  };
  const ToolSet reference;
  // An unchanged copy must compare equal first, otherwise the inequalities below would prove
  // nothing.
  EXPECT_TRUE(reference == ToolSet(reference));
  for (const auto& c : changes) {
    ToolSet changed(reference);
    c.change(changed);
    // In the not-a-number entry the density is unequal to any value, so this holds there as well.
    EXPECT_FALSE(changed == reference) << c.field;
    EXPECT_TRUE(changed != reference) << c.field;
  }

  // Both fields left out of the comparison are changed together, and the tool sets must still be
  // equal.
  ToolSet exempt(reference);
  exempt.mRollingShutterStrategy.mNumberOfSlices = 12;
  exempt.mSamplingStrategy.mMatchThreshold = 0.5;
  EXPECT_TRUE(exempt == reference);
}

TEST(ToolSet, SampleDensityFraction) {
  ToolSet tools;
  // The default lies 100 above the lowest density, in a range 9600 wide.
  EXPECT_DOUBLE_EQ(100.0 / 9600.0, tools.getSampleDensityFraction());
  tools.setSampleDensityFraction(0.0);
  EXPECT_EQ(400.0, tools.mSampleDensity);
  tools.setSampleDensityFraction(1.0);
  EXPECT_EQ(10000.0, tools.mSampleDensity);
  // The setter does not clamp: 9600 × −0.5 + 400 = −4400, and the getter turns that back into
  // −0.5.
  tools.setSampleDensityFraction(-0.5);
  EXPECT_EQ(-4400.0, tools.mSampleDensity);
  EXPECT_DOUBLE_EQ(-0.5, tools.getSampleDensityFraction());
}

// Shared by the archive tests. The three sampling factors differ from each other, so that two of
// them swapped in the archive would be noticed. The preliminary flow flag and the match threshold
// are changed as well, although they are not archived, so that tests can see them fall back to
// their defaults.
ToolSet changedToolSet() {
  ToolSet tools(2345.5);
  tools.mSamplingMargin = 21;
  tools.mPreliminaryFlowAnalysis = true;
  tools.mFlowAnalyserMargin = 5;
  tools.mFlowAnalyserSectionSize = 48;
  tools.mRandomSamplingFactor = 0.25;
  tools.mTextureSamplingFactor = 0.5;
  tools.mEdgesSamplingFactor = 0.75;
  tools.mRetryCostFactor = 1.1;
  tools.mTextureStrategy = SamplePointTextureStrategy(16, 3, 7);
  tools.mSamplingStrategy.mMethod = 4;
  tools.mSamplingStrategy.mNormaliseEdges = false;
  tools.mSamplingStrategy.mOutOfFrameValue = 0.3;
  tools.mSamplingStrategy.mMatchThreshold = 0.2;
  tools.mSamplingStrategy.mReportSampleDiagnostics = true;
  tools.mFlowAnalyserStrategy.mMinimisationConvergenceTolerance = 1e-5;
  tools.mFlowAnalyserStrategy.mMinimisationIterationLimit = 77;
  tools.mFlowAnalyserStrategy.mIncludeZoom = true;
  tools.mRotationAnalyserStrategy.mStepFactor = 0.1;
  tools.mRotationAnalyserStrategy.mNumAuxParams = 2;
  tools.mRotationAnalyserStrategy.mIncludeFocalLength = false;
  tools.mRollingShutterAnalysis = true;
  tools.mRollingShutterStrategy.mNumberOfSlices = 6;
  return tools;
}

TEST(ToolSetArchive, WritesTheCurrentFormInOrder) {
  const std::string text = write(changedToolSet());
  // A name ending in a space belongs to a tag with class attributes. The rotation strategy's tag
  // has none, because the flow strategy before it is of the same class and already carried them.
  const char* const order[] = {
      "<mSampleDensity>", "<mSamplingMargin>", "<mFlowAnalyserMargin>",
      "<mFlowAnalyserSectionSize>", "<mRandomSamplingFactor>", "<mTextureSamplingFactor>",
      "<mEdgesSamplingFactor>", "<mRetryCostFactor>", "<mSamplingStrategy ", "<SamplingConfig ",
      "<mMethod>", "<mNormaliseEdges>", "</SamplingConfig>", "<mOutOfFrameValue>",
      "<mReportSampleDiagnostics>", "<mTextureStrategy ", "<mSectionSize>", "<mLo>", "<mHi>",
      "<mFlowAnalyserStrategy ", "<mMinimiser>", "<mMinimisationConvergenceTolerance>",
      "<mMinimisationIterationLimit>", "<mStepFactor>", "<mIncludeZoom>", "<mIncludeFocalLength>",
      "<mNumAuxParams>", "<mRotationAnalyserStrategy>", "<mRollingShutterAnalysis>",
      "<mRollingShutterStrategy ", "<mNumberOfSlices>"};
  std::size_t at = 0;
  // Each search starts where the last element was found, which is what enforces the order. The
  // position is not moved past the hit, so a name listed twice running would match the same place.
  for (const char* element : order) {
    const std::size_t found = text.find(element, at);
    // Stops the test at the first missing element, since there would be no valid position to
    // search on from.
    ASSERT_NE(std::string::npos, found) << element << " after " << at << "\n" << text;
    at = found;
  }
  // Fixes the root's class version at 3, the one version whose reader expects a stored margin.
  EXPECT_NE(std::string::npos, text.find("<ToolSet class_id=\"0\" tracking_level=\"0\" version=\"3\">"));
  EXPECT_EQ(std::string::npos, text.find("mPreliminaryFlowAnalysis"));
  EXPECT_EQ(std::string::npos, text.find("mMatchThreshold"));
}

TEST(ToolSetArchive, RoundTripKeepsTheArchivedFields) {
  const ToolSet source = changedToolSet();
  const ToolSet back = read(write(source));
  // Not archived: they take their defaults.
  EXPECT_FALSE(back.mPreliminaryFlowAnalysis);
  // Checked by itself, as is the slice count, because the tool set comparison ignores both.
  EXPECT_EQ(0.05, back.mSamplingStrategy.mMatchThreshold);
  EXPECT_EQ(6, back.mRollingShutterStrategy.mNumberOfSlices);
  // Only the preliminary flow flag has to be reset: it is compared but not archived. The
  // comparison is exact, so the doubles must survive the trip through text without any rounding.
  ToolSet expected = source;
  expected.mPreliminaryFlowAnalysis = false;
  EXPECT_TRUE(expected == back) << back;
  EXPECT_EQ(2345.5, back.mSampleDensity);
  EXPECT_EQ(21, back.mSamplingMargin);
}

TEST(ToolSetArchive, OlderVersionsAreConverted) {
  ToolSet source = changedToolSet();
  // Small enough to be a grid spacing, so the same stored number can be read as a density in
  // version 2 and as a spacing in version 1.
  source.mSampleDensity = 0.5;
  const std::string current = write(source);
  // The margin must be taken out because fields are read in order, and the older readers expect
  // the flow analyser's margin straight after the density.
  const std::string withoutMargin = withoutElement(current, "mSamplingMargin");

  const ToolSet version2 = read(withVersion(withoutMargin, "ToolSet", 2));
  EXPECT_EQ(0.5, version2.mSampleDensity);
  EXPECT_EQ(16, version2.mSamplingMargin);
  EXPECT_EQ(0.25, version2.mRandomSamplingFactor);
  // The slice count is the last field archived, so a correct value shows that reading stayed in
  // step to the end.
  EXPECT_EQ(6, version2.mRollingShutterStrategy.mNumberOfSlices);

  const ToolSet version1 = read(withVersion(withoutMargin, "ToolSet", 1));
  // 0.5² × 640 × 480 = 0.25 × 307200 = 76800.
  EXPECT_EQ(76800.0, version1.mSampleDensity);
  EXPECT_EQ(16, version1.mSamplingMargin);
  EXPECT_EQ(SamplePointTextureStrategy(16, 3, 7), version1.mTextureStrategy);

  // A version 3 keeps whatever margin it stores.
  EXPECT_EQ(21, read(current).mSamplingMargin);
}

// The root is tried just below and just above its accepted range of 1 to 3. For the nested classes
// the root stays at version 3, so reading reaches the nested element and the message names that
// class. A text cut to two thirds must fail too, whatever the message.
TEST(ToolSetArchive, UnknownVersionsAreRefused) {
  const std::string current = write(ToolSet());
  EXPECT_EQ("incorrect serialization class version analyser ToolSet",
            readFailure(withVersion(current, "ToolSet", 0)));
  EXPECT_EQ("incorrect serialization class version analyser ToolSet",
            readFailure(withVersion(current, "ToolSet", 4)));
  EXPECT_EQ("incorrect serialization class version SamplingStrategy",
            readFailure(withVersion(current, "mSamplingStrategy", 2)));
  EXPECT_EQ("incorrect serialization class version SamplePointTextureStrategy",
            readFailure(withVersion(current, "mTextureStrategy", 0)));
  // The flow strategy is used since its element carries the version for the class; the rotation
  // strategy's has none to change.
  EXPECT_EQ("incorrect serialization class version RotationAnalyserStrategy",
            readFailure(withVersion(current, "mFlowAnalyserStrategy", 2)));
  EXPECT_EQ("incorrect serialization class version RollingShutterStrategy",
            readFailure(withVersion(current, "mRollingShutterStrategy", 0)));
  // Cut short.
  EXPECT_NE("nothing thrown", readFailure(current.substr(0, current.size() * 2 / 3)));
}

TEST(ToolSetArchive, OlderSamplingConfigForms) {
  ToolSet source;
  source.mSamplingStrategy.mMethod = 3;
  // Differs from the true that the reader assumes when no flag is stored, so the two older
  // versions give different results below.
  source.mSamplingStrategy.mNormaliseEdges = false;
  const std::string current = write(source);
  // Version 2 has a kernel size between the method and the edge flag; version 1 has no flag.
  const testing::TextPattern kernelSize("</mMethod>");
  // Inserts the kernel size directly after the method, where the reader of versions up to 2
  // expects it.
  const std::string version2 = withVersion(
      kernelSize.replaceAll(current, "</mMethod><mKernelSize>6</mKernelSize>"),
      "SamplingConfig", 2);
  EXPECT_EQ(3, read(version2).mSamplingStrategy.mMethod);
  // The stored false arrives, so the kernel size was read and dropped and not taken for the flag.
  EXPECT_FALSE(read(version2).mSamplingStrategy.mNormaliseEdges);
  // Version 1 keeps the kernel size but loses the edge flag, so both edits are needed.
  const std::string version1 =
      withVersion(withoutElement(kernelSize.replaceAll(
                                     current, "</mMethod><mKernelSize>6</mKernelSize>"),
                                 "mNormaliseEdges"),
                  "SamplingConfig", 1);
  EXPECT_EQ(3, read(version1).mSamplingStrategy.mMethod);
  // The source had the flag off, but with no element to read, normalisation stays on.
  EXPECT_TRUE(read(version1).mSamplingStrategy.mNormaliseEdges);
}

}  // namespace
}  // namespace marquelle::core::analyser
