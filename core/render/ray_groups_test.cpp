#include "core/render/ray_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/render/blend_strategies.h"
#include "core/render/frame.h"
#include "core/render/ray_group_factory.h"
#include "testing/exception_expectations.h"

namespace marquelle::core::render {
namespace {

using geometry::Point2;
using geometry::Point3;

Colour grey(float v) { return Colour{{v, v, v}}; }

// A hit at squared distance d from the frame centre.
Point2<double> atDistanceSquared(double d) { return Point2<double>(std::sqrt(d), 0.0); }

utils::ParameterisedMethod backgroundMethod(int id) {
  for (const auto& method : getBackgroundBlendStrategies()) {
    if (method.mId == id) return method;
  }
  ADD_FAILURE() << "no background method " << id;
  return {};
}

std::set<int> wanted(const RayGroup& group) {
  std::set<int> frames;
  group.collectFrames(frames);
  return frames;
}

// Offers every hit, then samples each wanted frame with its colour, as the render does.
struct Hit {
  int mFrame;
  double mDistanceSquared;
  Colour mColour;
};

Colour render(RayGroup& group, int frameNumber, const Colour& background,
              const std::vector<Hit>& hits, std::set<int>* frames = nullptr) {
  const Frame frame;
  group.setColour(frameNumber, background);
  group.reset(frameNumber);
  for (const Hit& hit : hits)
    group.addRay(hit.mFrame, frame, atDistanceSquared(hit.mDistanceSquared));
  const std::set<int> collected = wanted(group);
  if (frames) *frames = collected;
  for (const Hit& hit : hits) {
    if (collected.count(hit.mFrame) && group.usesFrame(hit.mFrame)) {
      group.addSample(frame, atDistanceSquared(hit.mDistanceSquared), hit.mColour);
    }
  }
  return group.getColour();
}

struct KindCase {
  const char* mName;
  int mId;
};

class EveryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(EveryKind, WithoutSamplesGivesTheColourOfSetColour) {
  const auto factory = makeRayGroupFactory(backgroundMethod(GetParam().mId));
  const Colour first = grey(0.1f);
  const Colour background{{0.2f, 0.4f, 0.6f}};
  auto group = factory->create(Point3<double>(0, 0, 1), 5, first);
  EXPECT_EQ(first, group->getColour());
  // Frames are hit, but no sample arrives (the frames could not be sampled).
  const Frame frame;
  group->setColour(5, background);
  group->reset(5);
  for (int i = 0; i < 8; ++i) group->addRay(i, frame, atDistanceSquared(0.01 * (i + 1)));
  EXPECT_EQ(background, group->getColour());
  // Reused for the next band: the colour of the new setColour.
  group->setColour(6, grey(0.9f));
  group->reset(6);
  EXPECT_EQ(grey(0.9f), group->getColour());
}

TEST_P(EveryKind, NextFrameWalksTheCollectedFramesInAscendingOrder) {
  const auto factory = makeRayGroupFactory(backgroundMethod(GetParam().mId));
  const Frame frame;
  // Frames hit: every one of a short run, and a sparse set reaching past the time window of
  // output frame 6; distances out of order, so that the nearest lists are not ascending.
  const std::vector<std::vector<int>> patterns = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 4, 5, 9, 20, 33}, {}};
  for (const std::vector<int>& hits : patterns) {
    auto group = factory->create(Point3<double>(0, 0, 1), 6, grey(0.5f));
    for (const int f : hits) {
      group->addRay(f, frame, atDistanceSquared(0.001 * ((f * 7) % 11 + 1)));
    }
    const std::set<int> collected = wanted(*group);
    std::vector<int> walked;
    for (int f = group->nextFrame(-1); f != RayGroup::kNoFrame; f = group->nextFrame(f)) {
      walked.push_back(f);
      ASSERT_LE(walked.size(), collected.size() + 1);
    }
    EXPECT_EQ(std::vector<int>(collected.begin(), collected.end()), walked) << hits.size();
    // From any frame on, the least wanted frame above it.
    for (int after = -1; after < 40; ++after) {
      const auto next = collected.upper_bound(after);
      EXPECT_EQ(next == collected.end() ? RayGroup::kNoFrame : *next, group->nextFrame(after))
          << after;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RayGroups, EveryKind,
                         ::testing::Values(KindCase{"Nearest", 1}, KindCase{"Median", 2},
                                           KindCase{"Mean", 3}, KindCase{"SourceFrame", 4},
                                           KindCase{"TimeMean", 5}, KindCase{"Majority", 6}),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST(NearestRayGroup, TiesTakeTheLowerIndexAndTheSampleIsTheColour) {
  NearestRayGroup group(Point3<double>(0, 0, 1), 1, grey(0));
  std::set<int> frames;
  const Colour colour = render(
      group, 1, grey(0),
      {{3, 0.3, grey(0.3f)}, {4, 0.2, grey(0.4f)}, {6, 0.2, grey(0.6f)}, {8, 0.5, grey(0.8f)}},
      &frames);
  EXPECT_EQ(std::set<int>{4}, frames);
  EXPECT_EQ(grey(0.4f), colour);
  EXPECT_FALSE(group.usesFrame(6));
  // A ray that hits nothing wants nothing.
  group.reset(1);
  EXPECT_TRUE(wanted(group).empty());
  EXPECT_FALSE(group.usesFrame(4));
}

TEST(SourceFrameRayGroup, OutputFrameNTakesInputIndexNMinusOneAlone) {
  for (int n : {1, 2, 30}) {
    SourceFrameRayGroup group(Point3<double>(0, 0, 1), n, grey(0));
    std::set<int> frames;
    render(group, n, grey(0), {{n + 3, 0.0, grey(1)}}, &frames);
    EXPECT_EQ(std::set<int>{n - 1}, frames) << n;
    EXPECT_TRUE(group.usesFrame(n - 1));
    EXPECT_FALSE(group.usesFrame(n));
  }
}

TEST(NearestNRaysGroup, KeepsTheNNearestAndEqualDistancesInTheOrderOffered) {
  struct Case {
    const char* mName;
    int mN;
    std::vector<Hit> mHits;
    std::vector<int> mNearest;  // in order
  };
  const std::vector<Case> cases = {
      // Seven hits, N = 5: the five nearest; frame 6 ties with the fifth and does not replace it.
      {"SevenHitsFiveKept",
       5,
       {{0, 0.6, grey(0)},
        {1, 0.1, grey(0)},
        {2, 0.3, grey(0)},
        {3, 0.2, grey(0)},
        {4, 0.4, grey(0)},
        {5, 0.5, grey(0)},
        {6, 0.5, grey(0)}},
       {1, 3, 2, 4, 5}},
      {"EqualDistancesKeepOrder",
       3,
       {{0, 0.2, grey(0)}, {1, 0.1, grey(0)}, {2, 0.2, grey(0)}, {3, 0.2, grey(0)}},
       {1, 0, 2}},
      {"NearerThanTheLastReplacesIt",
       2,
       {{0, 0.3, grey(0)}, {1, 0.2, grey(0)}, {2, 0.1, grey(0)}},
       {2, 1}},
      {"FewerHitsThanN", 5, {{4, 0.3, grey(0)}, {9, 0.2, grey(0)}}, {9, 4}},
      {"NoneKeptForNZero", 0, {{4, 0.3, grey(0)}, {9, 0.2, grey(0)}}, {}},
  };
  for (const Case& c : cases) {
    MeanRayGroup group(static_cast<std::int16_t>(c.mN), Point3<double>(0, 0, 1), 1, grey(0));
    render(group, 1, grey(0), c.mHits);
    std::vector<int> nearest;
    for (const auto& entry : group.getNearest()) nearest.push_back(entry.mFrameIndex);
    EXPECT_EQ(c.mNearest, nearest) << c.mName;
    EXPECT_EQ(std::set<int>(c.mNearest.begin(), c.mNearest.end()), wanted(group)) << c.mName;
  }
}

TEST(MeanRayGroup, TheMeanOfTheNNearestSamples) {
  MeanRayGroup group(5, Point3<double>(0, 0, 1), 1, grey(0));
  const Colour colour = render(group, 1, grey(0.5f),
                               {{0, 0.6, grey(1.0f)},
                                {1, 0.1, grey(0.1f)},
                                {2, 0.3, grey(0.2f)},
                                {3, 0.2, grey(0.3f)},
                                {4, 0.4, grey(0.4f)},
                                {5, 0.5, grey(0.5f)},
                                {6, 0.5, grey(1.0f)}});
  const float factor = static_cast<float>(1.0 / 5);
  EXPECT_FLOAT_EQ((0.1f + 0.2f + 0.3f + 0.4f + 0.5f) * factor, colour[0]);
  // The background is replaced by the first sample, not added to it.
  MeanRayGroup one(5, Point3<double>(0, 0, 1), 1, grey(0));
  EXPECT_EQ(grey(0.25f), render(one, 1, grey(0.75f), {{0, 0.1, grey(0.25f)}}));
}

TEST(MedianRayGroup, TheSampleNearestTheMeanOfAllSamples) {
  struct Case {
    std::vector<float> mGreys;
    float mChosen;
  };
  const std::vector<Case> cases = {
      // Mean 0.61: a choice made while the samples arrive settles on 0.2 or 0.95.
      {{0.0f, 0.2f, 0.9f, 0.95f, 1.0f}, 0.9f},
      {{0.7f}, 0.7f},
      // Equally near the mean 0.5: the first.
      {{0.25f, 0.75f}, 0.25f},
      {{1.0f, 0.0f, 0.1f}, 0.1f},
  };
  for (const Case& c : cases) {
    MedianRayGroup group(5, Point3<double>(0, 0, 1), 1, grey(0));
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < c.mGreys.size(); ++i) {
      hits.push_back({static_cast<int>(i), 0.1 * (i + 1), grey(c.mGreys[i])});
    }
    EXPECT_EQ(grey(c.mChosen), render(group, 1, grey(0.3f), hits)) << c.mGreys.size();
  }
  // A colour sample, not a grey: the result is one of the samples.
  MedianRayGroup group(3, Point3<double>(0, 0, 1), 1, grey(0));
  const Colour red{{1, 0, 0}};
  const Colour green{{0, 1, 0}};
  const Colour dim{{0.3f, 0.3f, 0.0f}};
  EXPECT_EQ(dim, render(group, 1, grey(0), {{0, 0.1, red}, {1, 0.2, green}, {2, 0.3, dim}}));
}

TEST(TimeNearestNRaysGroup, TheWindowAloneWhenWhollyHitOtherwiseTopUpWithTheNearest) {
  // Frames 0 … 59 are hit, 0 … 4 nearest to their centres; at output frame 30 with cue 0 the
  // window of 10 before and 10 after is 19 … 39.
  auto hits = [](int missing) {
    std::vector<Hit> result;
    for (int i = 0; i < 60; ++i) {
      if (i == missing) continue;
      result.push_back({i, 0.01 * (i + 1), grey(i < 5 ? 1.0f : 0.5f)});
    }
    return result;
  };
  std::set<int> window;
  for (int i = 19; i <= 39; ++i) window.insert(i);

  TimeNearestNRaysGroup group(10, 10, 0, 5, Point3<double>(0, 0, 1), 30, grey(0));
  std::set<int> frames;
  EXPECT_EQ(grey(0.5f), render(group, 30, grey(0), hits(-1), &frames));
  EXPECT_EQ(window, frames);
  EXPECT_FALSE(group.usesFrame(0));

  std::set<int> expected = window;
  expected.erase(25);
  for (int i = 0; i < 5; ++i) expected.insert(i);
  const Colour mixed = render(group, 30, grey(0), hits(25), &frames);
  EXPECT_EQ(expected, frames);
  EXPECT_TRUE(group.usesFrame(0));
  const float factor = static_cast<float>(1.0 / 25);
  EXPECT_FLOAT_EQ((20 * 0.5f + 5 * 1.0f) * factor, mixed[0]);

  // A cue of 3 moves the window to 22 … 42; "Mean N" of 0 samples the window hits alone.
  TimeNearestNRaysGroup cued(10, 10, 3, 0, Point3<double>(0, 0, 1), 30, grey(0));
  render(cued, 30, grey(0), hits(25), &frames);
  std::set<int> cuedWindow;
  for (int i = 22; i <= 42; ++i) cuedWindow.insert(i);
  cuedWindow.erase(25);
  EXPECT_EQ(cuedWindow, frames);
}

TEST(MajorityRayGroup, TheMeanOfTheLargestClusterOfSimilarColours) {
  struct Case {
    const char* mName;
    std::vector<float> mGreys;
    float mColour;
    int mClusters;
  };
  const std::vector<Case> cases = {
      {"TwoNearOneFar", {0.0f, 0.05f, 0.9f}, 0.025f, 2},
      // 0.08 lies near both 0.0 and 0.16, which merge into one cluster of three.
      {"ASampleBetweenTwoClustersMergesThem", {0.0f, 0.16f, 0.08f}, 0.08f, 1},
      // Two clusters of one: the one made first.
      {"EqualCountsTakeTheFirst", {0.7f, 0.1f}, 0.7f, 2},
  };
  for (const Case& c : cases) {
    MajorityRayGroup group(0.15, Point3<double>(0, 0, 1), 1, grey(0));
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < c.mGreys.size(); ++i) {
      hits.push_back({static_cast<int>(i) * 2, 0.5, grey(c.mGreys[i])});
    }
    std::set<int> frames;
    const Colour colour = render(group, 1, grey(0.5f), hits, &frames);
    EXPECT_NEAR(c.mColour, colour[0], 1e-6) << c.mName;
    EXPECT_EQ(static_cast<int>(c.mClusters), static_cast<int>(group.getClusters().size()))
        << c.mName;
    // Every frame the ray hits is wanted.
    EXPECT_EQ(c.mGreys.size(), frames.size()) << c.mName;
    EXPECT_TRUE(group.usesFrame(2)) << c.mName;
    EXPECT_FALSE(group.usesFrame(1)) << c.mName;
  }
}

TEST(RayGroupFactory, KindsAndTheirFlags) {
  struct Case {
    int mId;
    bool mNeedsIntersection;
    bool mGeometryOnly;
    std::function<bool(const RayGroup&)> mIsKind;
  };
  const std::vector<Case> cases = {
      {1, true, true, [](const RayGroup& g) { return dynamic_cast<const NearestRayGroup*>(&g); }},
      {2, true, true, [](const RayGroup& g) { return dynamic_cast<const MedianRayGroup*>(&g); }},
      {3, true, true,
       [](const RayGroup& g) {
         return dynamic_cast<const MeanRayGroup*>(&g) && !dynamic_cast<const MedianRayGroup*>(&g) &&
                !dynamic_cast<const TimeNearestNRaysGroup*>(&g);
       }},
      {4, false, false,
       [](const RayGroup& g) { return dynamic_cast<const SourceFrameRayGroup*>(&g); }},
      {5, true, false,
       [](const RayGroup& g) { return dynamic_cast<const TimeNearestNRaysGroup*>(&g); }},
      {6, true, true, [](const RayGroup& g) { return dynamic_cast<const MajorityRayGroup*>(&g); }},
  };
  for (const Case& c : cases) {
    const auto factory = makeRayGroupFactory(backgroundMethod(c.mId));
    EXPECT_EQ(c.mNeedsIntersection, factory->needsIntersection()) << c.mId;
    EXPECT_EQ(c.mGeometryOnly, factory->dependsOnGeometryOnly()) << c.mId;
    const auto group = factory->create(Point3<double>(1, 2, 3), 1, grey(0));
    EXPECT_TRUE(c.mIsKind(*group)) << c.mId;
    EXPECT_EQ(Point3<double>(1, 2, 3), group->mDirection) << c.mId;
  }
}

// Each method's groups made in place in one memory act as the ones create makes alone, band after
// band, with the lists at their largest (N 100, a time window of 255 frames) and more hits than
// they hold.
TEST(RayGroupFactory, GroupsMadeInPlaceActAsThoseMadeAlone) {
  for (int id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    utils::ParameterisedMethod method = backgroundMethod(id);
    if (id == 2 || id == 3) method.mParameters[0].mValue = 100;
    if (id == 5) {
      method.mParameters[0].mValue = 127;
      method.mParameters[1].mValue = 127;
      method.mParameters[3].mValue = 100;
    }
    const auto factory = makeRayGroupFactory(method);
    const std::unique_ptr<RayGroupMemory> memory = factory->allocate(3);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(3u, memory->capacity());
    std::vector<RayGroupPtr> inPlace;
    for (std::size_t slot = 0; slot < 3; ++slot) {
      inPlace.push_back(factory->createIn(*memory, slot, 140, grey(0.5f)));
    }
    for (int band = 0; band < 2; ++band) {
      for (std::size_t slot = 0; slot < 3; ++slot) {
        std::vector<Hit> hits;
        for (int i = 0; i < 300; ++i) {
          const int k = (i * 37 + static_cast<int>(slot) * 11 + band * 5) % 300;
          hits.push_back({i, 0.001 * k, grey(static_cast<float>(k % 17) / 17.0f)});
        }
        const auto alone = factory->create(Point3<double>(0, 0, 1), 140, grey(0.5f));
        std::set<int> wantedAlone;
        std::set<int> wantedInPlace;
        const Colour expected = render(*alone, 140 + band, grey(0.1f), hits, &wantedAlone);
        EXPECT_EQ(expected, render(*inPlace[slot], 140 + band, grey(0.1f), hits, &wantedInPlace));
        EXPECT_EQ(wantedAlone, wantedInPlace);
      }
    }
    // A slot is made again once its group is gone.
    inPlace[1].reset();
    inPlace[1] = factory->createIn(*memory, 1, 3, grey(0.25f));
    EXPECT_EQ(grey(0.25f), inPlace[1]->getColour());
    testing::expectThrowsMessage([&] { factory->createIn(*memory, 3, 1, grey(0)); },
                                 "ray group memory of another factory or too small");
    const auto other = makeRayGroupFactory(method);
    testing::expectThrowsMessage([&] { other->createIn(*memory, 0, 1, grey(0)); },
                                 "ray group memory of another factory or too small");
  }
}

// A factory derived from one of the method factories may make other groups through create: it
// gets no memory, so its groups come from create.
TEST(RayGroupFactory, ADerivedFactoryMakesItsGroupsThroughCreate) {
  struct Derived : RayGroupFactory<NearestRayGroup> {};
  EXPECT_EQ(nullptr, Derived().allocate(4));
  EXPECT_NE(nullptr, RayGroupFactory<NearestRayGroup>().allocate(4));
}

// A list over lent storage that grows beyond it moves to a block of its own with its values and
// writes nothing past the storage.
TEST(BoundedList, OutgrowingItsStorageMovesItsValues) {
  int storage[4] = {-1, -1, -1, -1};
  BoundedList<int> list(storage, 3);
  for (int v : {5, 7, 9}) list.push_back(v);
  EXPECT_EQ(storage, list.begin());
  list.insert(list.begin() + 1, 6);
  list.push_back(10);
  EXPECT_NE(storage, list.begin());
  EXPECT_EQ((std::vector<int>{5, 6, 7, 9, 10}), std::vector<int>(list.begin(), list.end()));
  EXPECT_EQ(-1, storage[3]);
  list.pop_back();
  EXPECT_EQ(9, list.back());
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(RayGroupFactory, TakesTheParameterValues) {
  // "Number of pixels" 2 for Mean: of three hits, two are sampled.
  auto mean = backgroundMethod(3);
  mean.mParameters[0].mValue = 2;
  auto group = makeRayGroupFactory(mean)->create(Point3<double>(0, 0, 1), 1, grey(0));
  std::set<int> frames;
  render(*group, 1, grey(0), {{0, 0.3, grey(0)}, {1, 0.1, grey(0)}, {2, 0.2, grey(0)}}, &frames);
  EXPECT_EQ((std::set<int>{1, 2}), frames);

  // "Group distance" 0.5 for Majority: 0.0 and 0.25 are one cluster.
  auto majority = backgroundMethod(6);
  majority.mParameters[0].mValue = 0.5;
  group = makeRayGroupFactory(majority)->create(Point3<double>(0, 0, 1), 1, grey(0));
  EXPECT_NEAR(0.125, render(*group, 1, grey(0), {{0, 0.1, grey(0.0f)}, {1, 0.2, grey(0.25f)}})[0],
              1e-6);
}

TEST(RayGroupFactory, ClampsParametersToTheirLimitsBeforeNarrowing) {
  // "Frames before" 200 would narrow to -56 and leave the window empty; clamped it is 127.
  auto time = backgroundMethod(5);
  time.mParameters[0].mValue = 200;   // before
  time.mParameters[1].mValue = -5;    // after: 0
  time.mParameters[3].mValue = 1000;  // Mean N: 100
  auto group = makeRayGroupFactory(time)->create(Point3<double>(0, 0, 1), 200, grey(0));
  std::vector<Hit> hits;
  for (int i = 0; i < 300; ++i) hits.push_back({i, 1.0 + i, grey(0)});
  std::set<int> frames;
  render(*group, 200, grey(0), hits, &frames);
  std::set<int> window;
  for (int i = 199 - 127; i <= 199; ++i) window.insert(i);
  EXPECT_EQ(window, frames);

  // "Number of pixels" 0 (below its minimum of 1) still samples the nearest frame.
  auto median = backgroundMethod(2);
  median.mParameters[0].mValue = 0;
  group = makeRayGroupFactory(median)->create(Point3<double>(0, 0, 1), 1, grey(0));
  render(*group, 1, grey(0), {{3, 0.2, grey(0)}, {4, 0.1, grey(0)}}, &frames);
  EXPECT_EQ(std::set<int>{4}, frames);
}

TEST(RayGroupFactory, RefusesUnknownIdsAndParametersOfTheWrongKind) {
  for (int id : {0, 7, -1, 9}) {
    utils::ParameterisedMethod method;
    method.mId = id;
    testing::expectThrowsMessage([&] { makeRayGroupFactory(method); },
                                 "unknown renderer background blend method");
  }
  auto majority = backgroundMethod(6);
  majority.mParameters[0].mValue = 1;
  testing::expectThrowsMessage(
      [&] { makeRayGroupFactory(majority); },
      "invalid type of renderer background blend parameter: Group distance");
  auto mean = backgroundMethod(3);
  mean.mParameters[0].mValue = 2.5;
  testing::expectThrowsMessage(
      [&] { makeRayGroupFactory(mean); },
      "invalid type of renderer background blend parameter: Number of pixels");
  auto time = backgroundMethod(5);
  time.mParameters.resize(2);
  testing::expectThrowsMessage([&] { makeRayGroupFactory(time); },
                               "missing renderer background blend parameter: Cue");
}

}  // namespace
}  // namespace marquelle::core::render
