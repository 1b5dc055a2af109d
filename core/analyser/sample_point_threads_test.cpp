// Generators on several analysis threads at once: each distributor draws from its own engine, so
// the threads share nothing and every thread's points equal those of the same work done alone.

#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "core/analyser/sample_point_distributor.h"

namespace marquelle::core::analyser {
namespace {

using Points = SamplePointDistributor::Points;

// One distributor runs all three generators, so the weighted points start where the frame's random
// points left the engine. Changing the order of the calls would change the result.
Points distributeOnce() {
  SamplePointDistributor distributor;
  const SampleArea area(geometry::Rectangle<int>(0, 0, 160, 120));
  Points points;
  distributor.makeGridPoints(points, 160, 120, SamplePointStrategy(SamplePointStrategy::kGrid),
                             area);
  distributor.makeFrameRandomPoints(points, 160, 120,
                                    SamplePointStrategy(SamplePointStrategy::kRandom, 2000, 8),
                                    area);
  SamplePointDistributor::Sections sections(4);
  for (int i = 0; i < 4; ++i) {
    sections[i].mRectangle = geometry::Rectangle<int>(i * 40, 0, 40, 120);
    // Weights 1 to 4 become 0.1 to 0.4, so 400 attempts split into 40, 80, 120 and 160.
    sections[i].mWeight = i + 1;
  }
  SamplePointDistributor::normaliseSectionWeights(sections);
  distributor.makeWeightedRandomPoints(points, sections, 400, area);
  return points;
}

TEST(SamplePointThreads, ConcurrentGeneratorsRepeatTheLoneResult) {
  const Points reference = distributeOnce();
  // Guards against comparing near-empty lists; the frame's random points alone make 144 × 104 ×
  // 2000 / 19200 = 1560 attempts.
  ASSERT_GT(reference.size(), 1000u);

  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  std::vector<std::vector<Points>> results(kThreads);
  std::vector<boost::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread appends to its own inner vector, and the outer one has its full size before the
    // first thread starts. The index is captured by value because the loop goes on changing it.
    threads.emplace_back([&results, t] {
      for (int r = 0; r < kRounds; ++r) results[t].push_back(distributeOnce());
    });
  }
  for (auto& thread : threads) {
    // The time limit turns a hang into a test failure.
    ASSERT_TRUE(thread.try_join_for(boost::chrono::seconds(60)));
  }
  // Results are read after every thread has been joined.
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(static_cast<std::size_t>(kRounds), results[t].size());
    for (const Points& points : results[t]) EXPECT_EQ(reference, points) << "thread " << t;
  }
}

}  // namespace
}  // namespace marquelle::core::analyser
