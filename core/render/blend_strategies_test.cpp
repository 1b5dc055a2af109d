/*
 * Checks the method lists, the lookup by id and the starting values of the tool set types. The
 * expected lists are written out as literal tables, and expectList compares a built list with its
 * table entry by entry, parameters included. The tests then change returned lists to show that
 * later calls are unaffected, look up ids inside and outside the lists, and read the fields of
 * newly constructed configurations and tool sets.
 */
#include "core/render/blend_strategies.h"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/render/toolset.h"

namespace marquelle::core::render {
namespace {

using utils::Parameter;
using utils::ParameterisedMethod;
using utils::ParameterValue;

// One row of a parameter table. The single value stands for both the current value and the
// default, because a newly built list must have them equal.
struct ExpectedParameter {
  const char* name;
  const char* description;
  ParameterValue value, minimum, maximum;
};

// One row of a method table. The order of the rows counts, since expectList compares by position.
struct ExpectedMethod {
  const char* name;
  int id;
  const char* description;
  std::vector<ExpectedParameter> parameters;
};

// Shared by the Median and Mean rows. The numbers are written as ints on purpose: 5.0 in place of
// 5 would make the comparison fail.
const ExpectedParameter kNumberOfPixels{"Number of pixels",
                                        "the number of nearest pixels to consider", 5, 1, 100};
const ExpectedParameter kInner{"inner distance (pixels)",
                               "the distance inside the region edge at which blending is performed",
                               8, 1, 100};
const ExpectedParameter kOuter{
    "outer distance (pixels)",
    "the distance outside the region edge over which blending is performed", 1, 1, 100};

// Belongs to the background list only. The source-frame table spells out its own text, which lacks
// the last sentence and the space before the second line break.
const char* const kSourceFrameText =
    "'Source Frame' means take all pixels from the one source frame that has the same position "
    "in the source clip as the output frame.\nNote that this strategy ignores all regions: the "
    "original source frame is used unmodified. \nOnly the camera move is different in the output "
    "clip.\nUse the 'No blending' foreground strategy.";

// The texts are repeated here rather than read from the code under test, so a change of wording,
// order, id or limit there fails until this table is changed too. Where the literals are split
// does not matter, because adjacent ones join into one string.
const std::vector<ExpectedMethod> kBackground{
    {"Nearest frame", 1,
     "Colour is taken from the frame whose centre is nearest to the pixel being rendered.", {}},
    {"Median", 2,
     "The pixel colour is the one that is closest to the mean colour from the N nearest frames.",
     {kNumberOfPixels}},
    {"Mean", 3, "The colour is the mean value of the pixels from the N nearest frames.",
     {kNumberOfPixels}},
    {"Time Mean", 5,
     "The colour is a combination of:\na) the mean value of the pixels from the frames nearest in "
     "time to the frame being rendered.\nb) 'Mean' of the N geometrically nearest frames when "
     "there are too few frames from a)",
     {{"Frames before", "the number of input frames before the current one", 10, 0, 127},
      {"Frames after", "the number of input frames after the current one", 10, 0, 127},
      {"Cue", "offset between input and output frame numbers", 0, -32768, 32767},
      {"Mean N", "the number of nearest pixels to consider for the mean colour", 5, 0, 100}}},
    {"Majority", 6, "The colour is the average value of the largest group of equivalent colours",
     {{"Group distance",
       "the maximum colour distance (0.0 - 1.0) between two colours for them to be considered "
       "equivalent.",
       0.15, 0.0, 1.0}}},
    {"Source Frame", 4, kSourceFrameText, {}},
};

// In this table the ids follow the positions, 1 to 4, unlike the background table, where Source
// Frame with id 4 comes last.
const std::vector<ExpectedMethod> kForeground{
    {"No blending", 1,
     "'No Blending' means if a pixel falls within the foreground region, the pixel colour is set "
     "to the foreground colour.\nIt has no parameters.",
     {}},
    {"Linear fade", 2,
     "'Linear Fade' means the foreground and background colours are blended so that the "
     "foreground colour fades into the background colour around the edges of the region.\n"
     "Blending is done starting from the inner distance inside the region to the outer distance "
     "outside the region.",
     {kInner, kOuter}},
    {"Auto matte", 3,
     "'Auto matte' means the foreground and background colours are compared and if they are very "
     "similar, the background colour is used. \nIf they are very different, the foreground colour "
     "is used. \nIf they are neither very similar nor very different, a blend of the two is used.",
     {{"lower colour threshold (0-1)",
       "the lower threshold colour distance between foreground and background", 0.07, 0.0, 1.0},
      {"upper colour threshold (0-1)",
       "the upper threshold colour distance between foreground and background", 0.15, 0.0, 1.0},
      kInner,
      kOuter}},
    {"None", 4,
     "'None' means do not render any foreground.\nNote that when used in conjunction with the "
     "'Source Frame' background strategy, foreground will be renderedas part of the background "
     "rendering, using the foreground from each input frame",
     {}},
};

const std::vector<ExpectedMethod> kSourceFrame{
    {"Source Frame", 4,
     "'Source Frame' means take all pixels from the one source frame that has the same position "
     "in the source clip as the output frame.\nNote that this strategy ignores all regions: the "
     "original source frame is used unmodified.\nOnly the camera move is different in the output "
     "clip.",
     {}},
};

// The sizes are asserted before any indexing, so a short list cannot be read past its end. A
// failed ASSERT leaves only this function, and the calling test goes on to its next list.
void expectList(const std::vector<ExpectedMethod>& expected,
                const std::vector<ParameterisedMethod>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t m = 0; m < expected.size(); ++m) {
    // Adds the method name to the failure messages of this pass of the loop, since the comparisons
    // alone would not tell which entry differs.
    SCOPED_TRACE(expected[m].name);
    EXPECT_EQ(expected[m].name, actual[m].mName);
    EXPECT_EQ(expected[m].id, actual[m].mId);
    EXPECT_EQ(expected[m].description, actual[m].mDescription);
    // A wrong parameter count ends the comparison of the whole list here, so later methods are not
    // reported until it is put right.
    ASSERT_EQ(expected[m].parameters.size(), actual[m].mParameters.size());
    for (std::size_t p = 0; p < expected[m].parameters.size(); ++p) {
      const ExpectedParameter& e = expected[m].parameters[p];
      const Parameter& a = actual[m].mParameters[p];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(e.name, a.mName);
      EXPECT_EQ(e.description, a.mDescription);
      // Equal variants hold the same alternative: an int stays an int, a double a double.
      EXPECT_EQ(e.value, a.mValue);
      // Compared with the same expected value as mValue, which catches a default that differs from
      // the starting value.
      EXPECT_EQ(e.value, a.mDefaultValue);
      EXPECT_EQ(e.minimum, a.mMinimum);
      EXPECT_EQ(e.maximum, a.mMaximum);
    }
  }
}

TEST(BlendStrategies, ListsHoldTheirMethodsInOrderWordForWord) {
  expectList(kBackground, getBackgroundBlendStrategies());
  expectList(kForeground, getForegroundBlendStrategies());
  expectList(kSourceFrame, getSourceFrameStrategies());
}

// Each kind of change is tried on a returned list: a parameter value, a name, a removed entry and
// cleared parameters. If the functions handed out shared data, the next comparison with the table
// would fail.
TEST(BlendStrategies, EveryCallBuildsANewList) {
  std::vector<ParameterisedMethod> first = getBackgroundBlendStrategies();
  // Index 1 is Median, and its only parameter is the number of pixels, 5 in a new list.
  first[1].mParameters[0].mValue = 42;
  first[0].mName = "changed";
  first.pop_back();
  expectList(kBackground, getBackgroundBlendStrategies());
  std::vector<ParameterisedMethod> foreground = getForegroundBlendStrategies();
  // Index 2 is Auto matte, which has four parameters to lose.
  foreground[2].mParameters.clear();
  expectList(kForeground, getForegroundBlendStrategies());
  // Median and Mean each hold their own parameter.
  std::vector<ParameterisedMethod> list = getBackgroundBlendStrategies();
  list[1].mParameters[0].mValue = 9;
  EXPECT_EQ(ParameterValue(5), list[2].mParameters[0].mValue);
}

// Covers ids that are in a list, an id that only the other list has, and ids that neither has.
TEST(BlendStrategies, LookupByIdFallsBackToAPlaceholder) {
  // Id 6 sits at index 4 of the background list, so this passes only if the search goes by id and
  // not by position.
  const ParameterisedMethod majority = findBackgroundBlendStrategy(6, 1);
  EXPECT_EQ("Majority", majority.mName);
  ASSERT_EQ(1u, majority.mParameters.size());
  EXPECT_EQ(ParameterValue(0.15), majority.mParameters[0].mValue);
  // The count is not compared for a method of the list.
  EXPECT_EQ(4u, findBackgroundBlendStrategy(5, 0).mParameters.size());
  // A count above the real one is ignored as well: asking with 7 still finds the entry, which has
  // four parameters.
  EXPECT_EQ("Time Mean", findBackgroundBlendStrategy(5, 7).mName);
  EXPECT_EQ("None", findForegroundBlendStrategy(4, 0).mName);
  EXPECT_EQ("Auto matte", findForegroundBlendStrategy(3, 4).mName);
  // Foreground and background ids are looked up in their own lists.
  EXPECT_EQ("Source Frame", findBackgroundBlendStrategy(4, 0).mName);
  // Id 5 is Time Mean in the background list, but the foreground ids stop at 4, so this lookup
  // falls through to the placeholder.
  EXPECT_EQ("unnamed", findForegroundBlendStrategy(5, 0).mName);

  struct Case {
    int id, count;
    std::size_t parameters;
  };
  // The background ids are 1 to 6 and the foreground ids 1 to 4, so none of these four is found in
  // either list. The counts cover a positive number, zero and a negative one: -3 must give no
  // parameters, and id -1 must come back unchanged.
  for (const Case& c : {Case{9, 2, 2}, Case{0, 0, 0}, Case{7, -3, 0}, Case{-1, 1, 1}}) {
    for (const ParameterisedMethod& placeholder :
         {findBackgroundBlendStrategy(c.id, c.count), findForegroundBlendStrategy(c.id, c.count)}) {
      EXPECT_EQ("unnamed", placeholder.mName);
      EXPECT_EQ(c.id, placeholder.mId);
      EXPECT_EQ("", placeholder.mDescription);
      ASSERT_EQ(c.parameters, placeholder.mParameters.size());
      for (const Parameter& p : placeholder.mParameters) {
        EXPECT_EQ("", p.mName);
        EXPECT_EQ("", p.mDescription);
        for (const ParameterValue& v : {p.mValue, p.mDefaultValue, p.mMinimum, p.mMaximum}) {
          // The value must be the bool false; an int 0 would not compare equal.
          EXPECT_EQ(ParameterValue(false), v);
        }
      }
    }
  }
  const geometry::Point4<float> grey = getDefaultBackground();
  EXPECT_EQ(geometry::Point4<float>(0.5f, 0.5f, 0.5f, 1.0f), grey);
}

// Pins the values that the default constructors give, and shows which of them the constructors
// with arguments replace.
TEST(RenderToolset, Defaults) {
  const SamplingConfig sampling;
  EXPECT_EQ(2, sampling.mMethod);
  EXPECT_TRUE(sampling.mNormaliseEdges);
  EXPECT_EQ(1, sampling.mSamplesPerPixel);
  // The two arguments are the method and the samples per pixel; edge normalising is not among them
  // and stays on.
  const SamplingConfig chosen(3, 4);
  EXPECT_EQ(3, chosen.mMethod);
  EXPECT_TRUE(chosen.mNormaliseEdges);
  EXPECT_EQ(4, chosen.mSamplesPerPixel);

  const PerformanceConfig performance;
  // Only a lower bound is checked, so the test does not depend on the exact number of threads.
  EXPECT_GE(performance.mNumberOfThreads, 1);
  EXPECT_EQ(200, performance.mFrameCacheLimitMegaBytes);
  EXPECT_FALSE(performance.mPrimeFrameCache);
  EXPECT_EQ(2048, performance.mMaxThousandRaysPerPass);

  const BackgroundToolset background;
  EXPECT_EQ(2, background.mSamplingConfig.mMethod);
  EXPECT_TRUE(background.mSamplingConfig.mNormaliseEdges);
  EXPECT_EQ(1, background.mSamplingConfig.mSamplesPerPixel);
  // A new background tool set starts with a real entry, id 1 of its list, while a foreground one
  // starts with the placeholder checked further down.
  EXPECT_EQ("Nearest frame", background.mStrategy.mName);
  EXPECT_EQ(1, background.mStrategy.mId);
  // All four components are zero here, which differs from the opaque grey that
  // getDefaultBackground() returns.
  EXPECT_EQ(geometry::Point4<float>(0, 0, 0, 0), background.mBackground);

  // The arguments are the method, edge normalising and the samples per pixel. They reach the
  // sampling settings only; the performance settings and the strategy keep their defaults.
  const BackgroundToolset custom(4, false, 3);
  EXPECT_EQ(4, custom.mSamplingConfig.mMethod);
  EXPECT_FALSE(custom.mSamplingConfig.mNormaliseEdges);
  EXPECT_EQ(3, custom.mSamplingConfig.mSamplesPerPixel);
  EXPECT_EQ(200, custom.mPerformanceConfig.mFrameCacheLimitMegaBytes);
  EXPECT_EQ("Nearest frame", custom.mStrategy.mName);

  // Both ways of constructing must give the same strategy: id 0, no description and no parameters.
  for (const ForegroundToolset& foreground : {ForegroundToolset(), ForegroundToolset(1, true, 2)}) {
    EXPECT_EQ("unnamed", foreground.mStrategy.mName);
    EXPECT_EQ(0, foreground.mStrategy.mId);
    EXPECT_EQ("", foreground.mStrategy.mDescription);
    EXPECT_TRUE(foreground.mStrategy.mParameters.empty());
  }
  // Id 0 is in no list.
  for (const ParameterisedMethod& m : getForegroundBlendStrategies()) EXPECT_NE(0, m.mId);
  // The strategy checks above do not look at the sampling settings, so this confirms that the
  // third argument arrives there.
  EXPECT_EQ(2, ForegroundToolset(1, true, 2).mSamplingConfig.mSamplesPerPixel);
}

}  // namespace
}  // namespace marquelle::core::render
