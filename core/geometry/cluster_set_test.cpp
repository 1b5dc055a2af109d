/*
 * Checks the clustering with the Euclidean colour distance, first through whole sets fed sample by
 * sample and then through the two helper functions on hand-made clusters. The sample values are
 * chosen so that means and radii can be worked out by hand.
 */
#include "core/geometry/cluster_set.h"

#include <gtest/gtest.h>

#include "core/geometry/colour_distance.h"

namespace marquelle::core::geometry {
namespace {

ClusterSet clusterSet(double radius) {
  ClusterSet set;
  set.mInitialRadius = radius;
  set.mDistance = render::colourDistance;
  return set;
}

TEST(ColourDistance, IsEuclidean) {
  // The differences are 3, 4 and 12, and the root of 9 + 16 + 144 is 13.
  EXPECT_DOUBLE_EQ(13.0, render::colourDistance({1.0f, 2.0f, 3.0f}, {4.0f, 6.0f, 15.0f}));
  EXPECT_EQ(0.0, render::colourDistance({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}));
}

// Doubling and halving a float is exact, so the mean can be compared for equality; the reach of 0
// leaves the radius alone.
TEST(ClusterSet, SameColourTwiceMakesOneClusterOfTwo) {
  auto set = clusterSet(0.1);
  set.add({0.2f, 0.4f, 0.6f});
  set.add({0.2f, 0.4f, 0.6f});
  ASSERT_EQ(1u, set.mClusters.size());
  EXPECT_EQ(2, set.mClusters[0].mCount);
  EXPECT_EQ((Colour{0.2f, 0.4f, 0.6f}), set.mClusters[0].mMean);
  EXPECT_EQ(0.1, set.mClusters[0].mRadius);
}

// The distance between equal colours is 0, which is not less than a radius of 0.
TEST(ClusterSet, RadiusZeroOpensAClusterPerSample) {
  auto set = clusterSet(0.0);
  for (int i = 0; i < 3; ++i) set.add({0.5f, 0.5f, 0.5f});
  ASSERT_EQ(3u, set.mClusters.size());
  for (const auto& cluster : set.mClusters) EXPECT_EQ(1, cluster.mCount);
}

// 0.5 is exact in binary, so the distance equals the radius without rounding.
TEST(ClusterSet, SampleExactlyAtTheRadiusOpensAnotherCluster) {
  auto set = clusterSet(0.5);
  set.add({0.0f, 0.0f, 0.0f});
  set.add({0.5f, 0.0f, 0.0f});
  EXPECT_EQ(2u, set.mClusters.size());
}

TEST(ClusterSet, SampleHeldByTwoClustersJoinsTheFirstAndMergesTheSecond) {
  auto set = clusterSet(0.3);
  set.add({0.0f, 0.0f, 0.0f});
  set.add({0.9f, 0.9f, 0.9f});  // far from both others: stays as it was
  set.add({0.4f, 0.0f, 0.0f});
  ASSERT_EQ(3u, set.mClusters.size());
  // The first cluster grows to count 2 with mean 0.1, then takes in the one at 0.4: (2 * 0.1 +
  // 0.4) / 3 = 0.2. The far cluster moves into no gap and keeps index 1.
  set.add({0.2f, 0.0f, 0.0f});  // within 0.3 of the first and of the third
  ASSERT_EQ(2u, set.mClusters.size());
  const Cluster& merged = set.mClusters[0];
  EXPECT_EQ(3, merged.mCount);
  EXPECT_NEAR(0.2f, merged.mMean[0], 1e-6);
  EXPECT_EQ((Colour{0.9f, 0.9f, 0.9f}), set.mClusters[1].mMean);
  // The merged radius covers the second cluster: its distance to the new mean plus its radius.
  EXPECT_NEAR(0.2 + 0.3, merged.mRadius, 1e-6);
}

TEST(AddToCluster, MovesTheMeanAndWidensTheRadius) {
  Cluster cluster{{0.0f, 0.0f, 0.0f}, 1, 0.1};
  addToCluster(cluster, {1.0f, 0.0f, 0.0f}, render::colourDistance);
  EXPECT_EQ(2, cluster.mCount);
  EXPECT_FLOAT_EQ(0.5f, cluster.mMean[0]);
  EXPECT_DOUBLE_EQ(0.5, cluster.mRadius);

  // A negative count means the given mean of 0.7 is ignored.
  Cluster empty{{0.7f, 0.7f, 0.7f}, -1, 0.25};
  addToCluster(empty, {0.1f, 0.2f, 0.3f}, render::colourDistance);
  EXPECT_EQ(1, empty.mCount);
  EXPECT_EQ((Colour{0.1f, 0.2f, 0.3f}), empty.mMean);
  EXPECT_EQ(0.25, empty.mRadius);
}

// The mean is (3 * 0 + 1 * 0.4) / 4 = 0.1. The second mean lies 0.3 from it, and adding its radius
// of 0.2 gives 0.5, more than the first radius.
TEST(MergeClusters, WeighsMeansByCountAndLeavesTheSecondAlone) {
  Cluster a{{0.0f, 0.0f, 0.0f}, 3, 0.1};
  const Cluster b{{0.4f, 0.0f, 0.0f}, 1, 0.2};
  mergeClusters(a, b, render::colourDistance);
  EXPECT_EQ(4, a.mCount);
  EXPECT_FLOAT_EQ(0.1f, a.mMean[0]);
  EXPECT_NEAR(0.3 + 0.2, a.mRadius, 1e-6);
  EXPECT_EQ(1, b.mCount);
}

// The distance is called only when there is a cluster to compare with, so an unset one shows at
// the second sample, not the first.
TEST(ClusterSet, EmptyDistanceThrows) {
  ClusterSet set;
  set.mInitialRadius = 1.0;
  set.add({0.0f, 0.0f, 0.0f});  // no cluster yet: nothing to measure
  EXPECT_THROW(set.add({0.0f, 0.0f, 0.0f}), std::bad_function_call);
}

}  // namespace
}  // namespace marquelle::core::geometry
