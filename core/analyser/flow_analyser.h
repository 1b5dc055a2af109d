#pragma once

// A first estimate of a pair's rotation from the visual flow: the displacement of every section
// of a grid, measured by FFT correlation, against the displacement that a candidate rotation
// predicts at the section's centre.
//
// An analyser lives for one frame pair and belongs to the analysis thread that made it; its
// progress callback is called on that thread for every evaluation.

#include <memory>
#include <vector>

#include "core/analyser/rotation_analyser.h"
#include "core/analyser/sampler.h"

namespace marquelle::core::analyser {

// A section centre (X, Y) in frame coordinates and its measured displacement (DX, DY) in frame
// units, with the strongest peak's height and contrast.
struct FlowVector {
  double mX = 0.0;
  double mY = 0.0;
  double mDX = 0.0;
  double mDY = 0.0;
  double mHeight = 0.0;
  double mContrast = 0.0;
};

std::ostream& operator<<(std::ostream& out, const FlowVector& vector);

class FlowAnalyser {
 public:
  using View = image::ImageView<const float, 3>;

  FlowAnalyser(const View& previous, int margin, int sectionSize, double pixelAspectRatio,
               const RotationAnalyserStrategy& strategy, const ProgressCallback* progress);

  // Measures the flow to the current frame once, minimises from every start record and keeps
  // the lowest cost's record in result (untouched without start records, the cost then being
  // FLT_MAX).
  float analyse(const View& current, const std::vector<Parameters>& starts, Parameters& result);
  // The flow vectors of the sections between the previous and the current frame.
  void computeFlow(const View& current);
  // The squared distance of the measured from the predicted displacements, summed.
  float cost(const Parameters& parameters);

  const std::vector<FlowVector>& getFlowVectors() const { return mFlowVectors; }
  RotationAnalyser& getRotationAnalyser() { return mAnalyser; }

 private:
  View mPrevious;
  int mMargin;
  int mSectionSize;
  double mPixelAspectRatio;
  std::vector<FlowVector> mFlowVectors;
  RotationAnalyser mAnalyser;
  RotationProgress mProgress;
  const ProgressCallback* mProgressCallback;
};

std::shared_ptr<FlowAnalyser> makeFlowAnalyser(const ToolSet& tools,
                                               const image::ImageView<const float, 3>& previous,
                                               double pixelAspectRatio,
                                               const ProgressCallback* progress);

// Seven zero turns about different axes with the focal-length term logLambda.
std::vector<Parameters> makeFlowStartCandidates(double logLambda);

}  // namespace marquelle::core::analyser
