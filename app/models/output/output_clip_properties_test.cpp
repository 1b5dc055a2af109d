/*
 * Checks the clip properties records in three groups: how file-name patterns are read, edited and
 * accepted, which differences make two records unequal, and which methods and defaults each kind
 * starts with. The first two groups are mostly tables, where a row holds an edit or a spec and the
 * result expected, so a new rule usually means a new row. The equality tables start from
 * methodWithParameter and compare an untouched record with an edited copy.
 */
#include "app/models/output/output_clip_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/render/blend_strategies.h"

namespace marquelle::app::models {
namespace {

// --- file-name pattern parts --------------------------------------------------------------------

struct PatternCase {
  // The starting pattern; edit is applied to a record holding it, and the three expected strings
  // describe the record afterwards.
  std::string spec;
  std::function<void(OutputClipProperties&)> edit;
  std::string expectedSpec;
  std::string expectedPrefix;
  std::string expectedExtension;
};

TEST(OutputClipPropertiesPattern, PartsAreReadAndReplacedAroundTheNumberField) {
  const auto prefix = [](std::string p) {
    // The text is captured by value because the returned function runs long after the parameter p
    // is gone.
    return [p](OutputClipProperties& r) { r.setPrefix(p); };
  };
  const auto extension = [](std::string e) {
    return [e](OutputClipProperties& r) { r.setExtension(e); };
  };
  // The rows cover an edit of each part, an extension with and without its dot, and number fields
  // of several forms. In "a%5d-b.png" the new prefix "c" replaces just the "a": the width 5 and
  // the suffix "-b" must survive. "frame.tif" has no number field, so both setters must leave it
  // alone and both getters give "".
  const std::vector<PatternCase> cases = {
      {"%04d.tif", [](OutputClipProperties&) {}, "%04d.tif", "", "tif"},
      {"%04d.tif", prefix("frame-"), "frame-%04d.tif", "frame-", "tif"},
      {"frame-%04d.tif", extension("png"), "frame-%04d.png", "frame-", "png"},
      {"frame-%04d.tif", extension(".jpg"), "frame-%04d.jpg", "frame-", "jpg"},
      {"frame-%04d.tif", extension(""), "frame-%04d.", "frame-", ""},
      {"%d.exr", prefix("plate_"), "plate_%d.exr", "plate_", "exr"},
      {"a%5d-b.png", prefix("c"), "c%5d-b.png", "c", "png"},
      {"frame.tif", prefix("x"), "frame.tif", "", ""},
      {"frame.tif", extension("png"), "frame.tif", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec + " -> " + c.expectedSpec);
    OutputClipProperties record;
    record.mImageFileSpec = c.spec;
    c.edit(record);
    EXPECT_EQ(record.mImageFileSpec, c.expectedSpec);
    // The getters read the edited spec again, so this also shows that a part written by a setter
    // can be read back.
    EXPECT_EQ(record.getPrefix(), c.expectedPrefix);
    EXPECT_EQ(record.getExtension(), c.expectedExtension);
  }
}

TEST(OutputClipPropertiesPattern, DefaultRecordHasNoDirectoryAndAFourDigitTiffPattern) {
  const OutputClipProperties record;
  EXPECT_EQ(record.mFilename.string(), "");
  EXPECT_EQ(record.mImageFileSpec, "%04d.tif");
  // A record nobody has edited must already be able to name its files.
  EXPECT_TRUE(isRenderableImageFileSpec(record.mImageFileSpec));
}

TEST(OutputClipPropertiesPattern, OnlyPatternsTheFormatterTakesCanNameRenderedFiles) {
  // Accepted specs have exactly one number field, with or without a width, and "D" serves as well
  // as "d". The refused ones include two number fields, a directory part, a wildcard, other
  // conversions beside the number, and "%%04d.tif", where the doubled percent sign is a literal
  // and leaves no number field.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"%04d.tif", true},      {"frame-%d.exr", true},
      {"a%5d-b.png", true},    {"x%04D.tif", true},
      {"%s.tif", false},       {"%n%04d.tif", false},
      {"../%04d.tif", false},  {"out/%04d.tif", false},
      {"frame.tif", false},    {"", false},
      {"%04d%04d.tif", false}, {"img%03d*.png", false},
      {"%%04d.tif", false},    {"%x%d.tif", false},
  };
  for (const auto& [spec, renderable] : cases) {
    EXPECT_EQ(isRenderableImageFileSpec(spec), renderable) << spec;
  }
}

// --- equality -----------------------------------------------------------------------------------

core::utils::ParameterisedMethod methodWithParameter() {
  core::utils::ParameterisedMethod method;
  method.mName = "Weighted";
  method.mId = 3;
  method.mDescription = "weights the frames";
  // The value is the integer 5, so that a row can replace it with the real 5.0 and show that the
  // kind counts as well as the number.
  method.mParameters.emplace_back("Radius", "how far", 5, 5, 0, 10);
  // A second parameter lets the foreground table change an entry other than the first.
  method.mParameters.emplace_back("Smooth", "whether", true, true, false, true);
  return method;
}

struct EqualityCase {
  // Changes the copy, b, while a stays as the reference; equal is the result expected from
  // comparing the two.
  const char* name;
  std::function<void(BackgroundToolsetProperties&)> edit;
  bool equal;
};

TEST(OutputClipPropertiesEquality, BackgroundToolsetRecordsCompareAsTheSetCommandNeeds) {
  using Record = BackgroundToolsetProperties;
  // A row that expects false must set something other than what the reference holds, or the edit
  // changes nothing and the row fails. The negative zero row therefore rests on a default red of
  // +0.0, and the alpha row on a default alpha of 0. The two number field rows expect true because
  // "%05d.tif" and "%d.tif" have the same prefix, suffix and extension as the default "%04d.tif".
  const std::vector<EqualityCase> cases = {
      {"unchanged", [](Record&) {}, true},
      {"wider number field", [](Record& r) { r.mImageFileSpec = "%05d.tif"; }, true},
      {"plain number field", [](Record& r) { r.mImageFileSpec = "%d.tif"; }, true},
      {"other extension", [](Record& r) { r.mImageFileSpec = "%04d.png"; }, false},
      {"other prefix", [](Record& r) { r.mImageFileSpec = "f%04d.tif"; }, false},
      {"trailing slash", [](Record& r) { r.mFilename = core::utils::Pathname("/out/"); }, false},
      {"negative zero red", [](Record& r) { r.mToolset.mBackground.mX = -0.0f; }, false},
      {"alpha", [](Record& r) { r.mToolset.mBackground.mW = 1.0f; }, false},
      {"integer 5 as real 5.0", [](Record& r) { r.mToolset.mStrategy.mParameters[0].mValue = 5.0; },
       false},
      {"integer 6", [](Record& r) { r.mToolset.mStrategy.mParameters[0].mValue = 6; }, false},
      {"parameter label", [](Record& r) { r.mToolset.mStrategy.mParameters[0].mName = "R"; }, true},
      {"parameter text", [](Record& r) { r.mToolset.mStrategy.mParameters[0].mDescription = "?"; },
       true},
      {"parameter limits",
       [](Record& r) {
         r.mToolset.mStrategy.mParameters[0].mMaximum = 99;
         // The new default is even of another kind, a real in place of an integer, and the records
         // still compare equal because mValue is the one parameter member compared.
         r.mToolset.mStrategy.mParameters[0].mDefaultValue = 1.5;
       },
       true},
      {"method description", [](Record& r) { r.mToolset.mStrategy.mDescription = ""; }, true},
      {"method name", [](Record& r) { r.mToolset.mStrategy.mName = "weighted"; }, false},
      {"method id", [](Record& r) { r.mToolset.mStrategy.mId = 4; }, false},
      {"parameter dropped", [](Record& r) { r.mToolset.mStrategy.mParameters.pop_back(); }, false},
      {"sampling method", [](Record& r) { r.mToolset.mSamplingConfig.mMethod = 3; }, false},
      {"edges", [](Record& r) { r.mToolset.mSamplingConfig.mNormaliseEdges = false; }, false},
      {"samples", [](Record& r) { r.mToolset.mSamplingConfig.mSamplesPerPixel = 4; }, false},
      {"threads", [](Record& r) { r.mToolset.mPerformanceConfig.mNumberOfThreads = 99; }, false},
      {"cache", [](Record& r) { r.mToolset.mPerformanceConfig.mFrameCacheLimitMegaBytes = 1; },
       false},
      {"priming", [](Record& r) { r.mToolset.mPerformanceConfig.mPrimeFrameCache = true; }, false},
      {"rays", [](Record& r) { r.mToolset.mPerformanceConfig.mMaxThousandRaysPerPass = 1; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundClipProperties a;
    // A directory without a trailing slash, for the row that sets "/out/" to differ from.
    a.mFilename = core::utils::Pathname("/out");
    a.mToolset.mStrategy = methodWithParameter();
    // Copied once the directory and method are set, so the row's edit is the single difference
    // between a and b.
    BackgroundClipProperties b = a;
    c.edit(b);
    EXPECT_EQ(a == b, c.equal);
    // operator!= is checked by itself, since it is the operator that decides whether an edit
    // counts as a change.
    EXPECT_EQ(a != b, !c.equal);
    // Swapping the operands must not change the answer.
    EXPECT_EQ(b == a, c.equal);
  }
}

TEST(OutputClipPropertiesEquality, ASpecThatIsNoPatternEqualsNothingNotEvenItself) {
  OutputClipNodeProperties a;
  a.mImageFileSpec = "frame.tif";
  // An exact copy, so nothing but the spec without a number field can make the two unequal.
  const OutputClipNodeProperties b = a;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);

  ForegroundClipProperties fa;
  fa.mImageFileSpec = "frame.tif";
  // The temporary is a copy of fa itself. The foreground operators are separate functions, so the
  // rule is checked for them too.
  EXPECT_TRUE(fa != ForegroundClipProperties(fa));
}

TEST(OutputClipPropertiesEquality, ForegroundRecordsCompareTheirLocationSettingsAndMethod) {
  using Record = ForegroundClipProperties;
  // A shorter table than the background one, with at least one row for each helper the foreground
  // operator calls: location, settings and method. The label and description rows expect true, as
  // those texts are not compared.
  const std::vector<std::pair<std::function<void(Record&)>, bool>> cases = {
      {[](Record&) {}, true},
      {[](Record& r) { r.mImageFileSpec = "%06d.tif"; }, true},
      {[](Record& r) { r.mFilename = core::utils::Pathname("/out/"); }, false},
      {[](Record& r) { r.mToolset.mStrategy.mParameters[0].mValue = 5.0; }, false},
      {[](Record& r) { r.mToolset.mStrategy.mParameters[1].mName = "other"; }, true},
      {[](Record& r) { r.mToolset.mStrategy.mDescription = "other"; }, true},
      {[](Record& r) { r.mToolset.mStrategy.mId = 9; }, false},
      {[](Record& r) { r.mToolset.mSamplingConfig.mSamplesPerPixel = 2; }, false},
      {[](Record& r) { r.mToolset.mPerformanceConfig.mPrimeFrameCache = true; }, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Record a;
    a.mFilename = core::utils::Pathname("/out");
    a.mToolset.mStrategy = methodWithParameter();
    Record b = a;
    cases[i].first(b);
    // The rows have no names, so the index tells which one failed.
    EXPECT_EQ(a == b, cases[i].second) << "case " << i;
    EXPECT_EQ(a != b, !cases[i].second) << "case " << i;
  }
}

// --- kinds and methods --------------------------------------------------------------------------

std::vector<std::string> namesOf(const std::vector<core::utils::ParameterisedMethod>& methods) {
  // Keeps the order of the methods, so comparing two name lists also checks the order in which
  // they are offered.
  std::vector<std::string> names;
  for (const auto& m : methods) names.push_back(m.mName);
  return names;
}

TEST(OutputClipPropertiesKinds, EachKindStartsWithItsMethodAndDefaultSettings) {
  const BackgroundClipProperties background;
  EXPECT_EQ(background.mToolset.mStrategy.mName, "Nearest frame");
  // The id must differ from kDirectRenderMethodId, or isDirect would be true for a new background
  // clip.
  EXPECT_EQ(background.mToolset.mStrategy.mId, 1);
  EXPECT_FALSE(background.isDirect());
  EXPECT_EQ(background.mImageFileSpec, "%04d.tif");
  EXPECT_EQ(background.mToolset.mSamplingConfig.mMethod, 2);
  EXPECT_TRUE(background.mToolset.mSamplingConfig.mNormaliseEdges);
  EXPECT_EQ(background.mToolset.mPerformanceConfig.mFrameCacheLimitMegaBytes, 200);

  const OutputClipNodeProperties output;
  EXPECT_TRUE(output.isDirect());
  EXPECT_EQ(output.mToolset.mStrategy.mName, "Direct");
  EXPECT_TRUE(output.mToolset.mStrategy.mParameters.empty());
  // The whole text is compared, line breaks included, so a change of wording in
  // makeDirectRenderMethod has to be made here as well.
  EXPECT_EQ(output.mToolset.mStrategy.mDescription,
            "'Direct' means render the frames exactly as they are displayed in Marquelle's movie "
            "player.\n\nSampling and performance properties are not applicable with this "
            "strategy.");
  // A transparent default, which the alpha row of the equality table relies on when it sets 1.
  EXPECT_EQ(output.mToolset.mBackground.mW, 0.0f);

  const ForegroundClipProperties foreground;
  EXPECT_EQ(foreground.mToolset.mStrategy.mName, "unnamed");
  EXPECT_EQ(foreground.mToolset.mStrategy.mId, 0);
  EXPECT_TRUE(foreground.mToolset.mStrategy.mDescription.empty());
  EXPECT_TRUE(foreground.mToolset.mStrategy.mParameters.empty());
}

TEST(OutputClipPropertiesKinds, ARecordMadeFromAToolsetKeepsItsMethod) {
  // The toolset's method and sample count are set by hand, so that the checks below can tell them
  // from a record's own defaults.
  core::render::BackgroundToolset toolset;
  toolset.mStrategy = methodWithParameter();
  toolset.mSamplingConfig.mSamplesPerPixel = 3;
  // This constructor does not run the default one, which would have put "Direct" in place of the
  // toolset's method.
  const OutputClipNodeProperties output(toolset);
  EXPECT_EQ(output.mToolset.mStrategy.mName, "Weighted");
  EXPECT_EQ(output.mToolset.mStrategy.mDescription, "weights the frames");
  EXPECT_EQ(output.mToolset.mSamplingConfig.mSamplesPerPixel, 3);
  // The toolset says nothing about files, so the pattern still comes from the OutputClipProperties
  // constructor.
  EXPECT_EQ(output.mImageFileSpec, "%04d.tif");

  // A background clip switched to Direct keeps the settings Direct does not use.
  BackgroundClipProperties background(toolset);
  background.mToolset.mStrategy = makeDirectRenderMethod();
  EXPECT_TRUE(background.isDirect());
  EXPECT_EQ(background.mToolset.mSamplingConfig.mSamplesPerPixel, 3);
}

TEST(OutputClipPropertiesKinds, TheDialogOffersTheKindsMethodsThenDirect) {
  auto expected = namesOf(core::render::getBackgroundBlendStrategies());
  // Fixes the number of strategies at six and ends the test here if it changes; with "Direct"
  // added, seven names are expected.
  ASSERT_EQ(expected.size(), 6u);
  expected.push_back("Direct");
  EXPECT_EQ(namesOf(getBackgroundClipRenderMethods()), expected);
  EXPECT_EQ(namesOf(getOutputClipRenderMethods()),
            (std::vector<std::string>{"Source Frame", "Direct"}));
  for (const auto& method : getBackgroundClipRenderMethods()) {
    // "Drop Frames" must not be among the methods offered for a background clip.
    EXPECT_NE(method.mName, "Drop Frames");
    // Name and id must go together in both directions. isDirect looks at the id alone, so a
    // strategy under another name with id 7 would be taken for "Direct".
    EXPECT_EQ(method.mName == "Direct", method.mId == kDirectRenderMethodId) << method.mName;
  }
}

}  // namespace
}  // namespace marquelle::app::models
