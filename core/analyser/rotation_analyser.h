#pragma once

// Minimises a cost over the rotation between two frames with the downhill-simplex minimiser:
// the rotation axis as two spherical angles, the angle term and, as the strategy asks, the
// focal-length and zoom terms. The owner (a sampling or flow analyser) binds the cost.
//
// An analyser lives for one frame pair and belongs to one analysis thread.

#include <functional>
#include <vector>

#include "core/analyser/parameters_base.h"
#include "core/analyser/sample_frame_transform.h"
#include "core/analyser/tool_set.h"
#include "core/image/image_view.h"

namespace marquelle::core::analyser {

class RotationAnalyser {
 public:
  using View = image::ImageView<const float, 3>;
  using Objective = std::function<float(const Parameters&)>;

  RotationAnalyser(const View& view, const RotationAnalyserStrategy& strategy,
                   double pixelAspectRatio);

  // Minimises from start against the current frame, writes the best record to result and
  // returns its cost. Throws "no cost function in analyser" when no objective is bound.
  float analyse(const View& current, const Parameters& start, Parameters& result);
  // The minimiser's objective: the bound cost of the record of a point.
  float cost(int n, const std::vector<double>& point);

  // alpha, beta, theta, then the focal-length and zoom terms when included, then the auxiliary
  // values; each rounded to single precision.
  std::vector<double> toPoint(const Parameters& parameters) const;
  // The initial simplex steps for those values.
  std::vector<double> getSteps() const;
  // The record of a point; terms not in the point come from the start record of the run.
  Parameters toParameters(const std::vector<double>& point) const;

  int getParameterCount() const;
  // The iteration limit times n / 3, and (3 / n) times the tolerance in single precision.
  int getIterationLimit() const;
  double getTolerance() const;

  void setObjective(Objective objective) { mObjective = std::move(objective); }
  const Objective& getObjective() const { return mObjective; }
  RotationAnalyserStrategy& getStrategy() { return mStrategy; }
  const RotationAnalyserStrategy& getStrategy() const { return mStrategy; }
  const View& getCurrent() const { return mCurrent; }
  const Parameters& getStart() const { return mStart; }
  const SampleFrameTransform& getTransform() const { return mTransform; }

 private:
  Objective mObjective;
  View mView;
  View mCurrent;
  SampleFrameTransform mTransform;
  RotationAnalyserStrategy mStrategy;
  Parameters mStart;
};

}  // namespace marquelle::core::analyser
