#pragma once

// Groups colour samples into clusters of similar colours. The majority ray group of the renderers
// feeds it every sample of a ray and takes the mean colour of the first cluster with the most
// samples. Clusters are only grown and merged, never split. A cluster set belongs to one thread.

#include <array>
#include <functional>
#include <ostream>
#include <vector>

namespace marquelle::core::geometry {

using Colour = std::array<float, 3>;
// The distance between two colours, such as core::render::colourDistance.
using ColourDistance = std::function<double(const Colour&, const Colour&)>;

struct Cluster {
  Colour mMean = {};
  // A negative count marks a cluster that holds no sample yet.
  int mCount = 0;
  // The distance within which a sample joins.
  double mRadius = 0.0;
};

std::ostream& operator<<(std::ostream& out, const Cluster& cluster);

// The owner sets the initial radius and the distance and reads the clusters directly.
struct ClusterSet {
  // The radius of a new cluster.
  double mInitialRadius = 0.0;
  // In order of creation.
  std::vector<Cluster> mClusters;
  ColourDistance mDistance;

  // The sample joins the first cluster whose radius holds it, and every further cluster that holds
  // it is merged into that one and removed; a sample that no cluster holds opens a new one.
  void add(const Colour& sample);
};

// Adds the sample to the cluster, moving its mean and widening its radius to cover the sample.
void addToCluster(Cluster& cluster, const Colour& sample, const ColourDistance& distance);

// Merges second into first (second is left as it was).
void mergeClusters(Cluster& first, const Cluster& second, const ColourDistance& distance);

}  // namespace marquelle::core::geometry
