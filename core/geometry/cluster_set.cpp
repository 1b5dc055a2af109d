/*
 * Sorts colour samples into clusters by comparing their distance to each cluster's mean with its
 * radius. ClusterSet::add finds the first cluster that holds the sample, grows it with
 * addToCluster and folds later holders into it with mergeClusters. Means are weighted by count and
 * radii never shrink, so the result depends on the order of the samples.
 */
#include "core/geometry/cluster_set.h"

#include <algorithm>
#include <cstddef>

namespace marquelle::core::geometry {

std::ostream& operator<<(std::ostream& out, const Cluster& cluster) {
  return out << "Cluster(mean (" << cluster.mMean[0] << ", " << cluster.mMean[1] << ", "
             << cluster.mMean[2] << "), count " << cluster.mCount << ", radius " << cluster.mRadius
             << ")";
}

void addToCluster(Cluster& cluster, const Colour& sample, const ColourDistance& distance) {
  // The first sample replaces the mean, and the radius stays as it was set.
  if (cluster.mCount < 0) {
    cluster.mMean = sample;
    cluster.mCount = 1;
    return;
  }
  const int count = cluster.mCount;
  cluster.mCount = count + 1;
  const float weight = static_cast<float>(1.0 / (count + 1));
  for (int c = 0; c < 3; ++c) {
    cluster.mMean[c] = (static_cast<float>(count) * cluster.mMean[c] + sample[c]) * weight;
  }
  // Measured from the moved mean: a mean of 0 with count 1 and a sample at 1 give mean 0.5 and
  // reach 0.5.
  const double reach = distance(cluster.mMean, sample);
  if (reach > cluster.mRadius) cluster.mRadius = reach;
}

void mergeClusters(Cluster& first, const Cluster& second, const ColourDistance& distance) {
  const float weight = static_cast<float>(1.0 / (first.mCount + second.mCount));
  for (int c = 0; c < 3; ++c) {
    first.mMean[c] = (static_cast<float>(first.mCount) * first.mMean[c] +
                      static_cast<float>(second.mCount) * second.mMean[c]) *
                     weight;
  }
  // The count changes only after the loop, which needs the old one as weight.
  first.mCount += second.mCount;
  // Uses the new mean, so it must follow the loop.
  first.mRadius = std::max(first.mRadius, distance(second.mMean, first.mMean) + second.mRadius);
}

void ClusterSet::add(const Colour& sample) {
  // One pass, no allocation: a cluster's membership depends only on its own mean and radius,
  // which growing the first holding cluster leaves alone.
  auto holds = [&](const Cluster& cluster) {
    // Strictly less, so a radius of 0 holds nothing, not even an equal colour.
    return mDistance(cluster.mMean, sample) < cluster.mRadius;
  };
  std::size_t firstIndex = 0;
  while (firstIndex < mClusters.size() && !holds(mClusters[firstIndex])) ++firstIndex;
  if (firstIndex == mClusters.size()) {
    mClusters.push_back(Cluster{sample, 1, mInitialRadius});
    return;
  }
  addToCluster(mClusters[firstIndex], sample, mDistance);
  // The next free place: clusters that stay move down over merged ones and keep their order.
  std::size_t kept = firstIndex + 1;
  for (std::size_t i = firstIndex + 1; i < mClusters.size(); ++i) {
    if (holds(mClusters[i])) {
      mergeClusters(mClusters[firstIndex], mClusters[i], mDistance);
      continue;
    }
    if (kept != i) mClusters[kept] = mClusters[i];
    ++kept;
  }
  mClusters.resize(kept);
}

}  // namespace marquelle::core::geometry
