#pragma once

// Preview frames, the mean viewing direction and a camera rotation along it, derived from a
// clip's analysis results. The constructor computes all three; afterwards the object only
// answers. The selected frames are indices into the results' frame rotations (record i is
// frame getFrameRotations()[i].mFrameNumber2), spread so that neighbours in the selection are
// more than a threshold angle apart; the threshold grows until at most mFrameCount are left.
//
// Holds the results by reference: they must outlive the frame set. No shared state, no locks;
// it runs on its caller's thread.

#include <vector>

#include "core/clip/analysis_results.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"

namespace marquelle::core::clip {

class FrameSet {
 public:
  struct Parameters {
    // The first spacing between selected frames, as a fraction of the mean frame width.
    double mSpacing = 0.1;
    // The spacing grows until at most this many frames are selected.
    int mFrameCount = 60;
  };

  FrameSet(Parameters parameters, const AnalysisResults& results);
  explicit FrameSet(const AnalysisResults& results);

  // Ascending indices into the results' frame rotations.
  const std::vector<int>& getFrameIndexes() const { return mFrameIndexes; }
  // A unit vector in the first covered frame's camera space; (0, 0, 0) with fewer than two
  // frame rotations.
  geometry::Point3<double> getMeanAxis() const { return mMeanAxis; }
  // Turns (0, 0, 1) onto the mean axis, its up towards the up of the frame nearest to it;
  // the identity with fewer than two frame rotations.
  geometry::Quaternion getMeanRotation() const { return mMeanRotation; }
  // The unit viewing axis of every frame rotation, in order.
  const std::vector<geometry::Point3<double>>& getAxes() const { return mAxes; }

 private:
  void computeAxes();
  void computeMeanAxis();
  void computeMeanRotation();
  void selectFrames();
  // One pass at the threshold over the candidates in order, from index 0.
  void selectPass(double threshold, const std::vector<int>& order);

  Parameters mParameters;
  const AnalysisResults& mResults;
  std::vector<geometry::Quaternion> mRotations;
  std::vector<int> mFrameIndexes;
  geometry::Point3<double> mMeanAxis;
  std::vector<geometry::Point3<double>> mAxes;
  geometry::Quaternion mMeanRotation;
};

}  // namespace marquelle::core::clip
