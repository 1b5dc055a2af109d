/*
 * Estimates a turn from how image sections shift between two frames. computeFlow stores one vector
 * for each section that correlates, and cost compares these vectors with the shifts a candidate
 * rotation predicts. The rotation analyser reaches cost through the objective set in the
 * constructor, so the flow has to be measured before it minimises; analyse keeps that order.
 */
#include "core/analyser/flow_analyser.h"

#include <cfloat>

#include "core/analyser/image_correlator.h"
#include "core/geometry/spherical_angles.h"
#include "core/image/image_section.h"

namespace marquelle::core::analyser {
namespace {

constexpr double kPi = 3.141592653589793;
// Scale of the measured displacements into the frame units of the prediction.
constexpr double kFlowScale = 1.45;

}  // namespace

std::ostream& operator<<(std::ostream& out, const FlowVector& v) {
  return out << "FlowVector(" << v.mX << ", " << v.mY << " by " << v.mDX << ", " << v.mDY
             << ": " << v.mHeight << ", " << v.mContrast << ")";
}

FlowAnalyser::FlowAnalyser(const View& previous, int margin, int sectionSize,
                           double pixelAspectRatio, const RotationAnalyserStrategy& strategy,
                           const ProgressCallback* progress)
    : mPrevious(previous),
      mMargin(margin),
      mSectionSize(sectionSize),
      mPixelAspectRatio(pixelAspectRatio),
      mAnalyser(previous, strategy, pixelAspectRatio),
      mProgressCallback(progress) {
  // The lambda holds this, so the analyser must stay at the address it was built at;
  // makeFlowAnalyser constructs it in place on the heap.
  mAnalyser.setObjective([this](const Parameters& p) { return cost(p); });
}

void FlowAnalyser::computeFlow(const View& current) {
  const int w = current.width();
  const int h = current.height();
  std::vector<CorrelationSection> sections;
  for (const auto& r : image::sectionRectangles(w, h, mMargin, mSectionSize, mSectionSize)) {
    sections.push_back(CorrelationSection{r.mX, r.mY, r.mWidth, r.mHeight, {}});
  }
  correlateSections(mPrevious, current, sections);
  mFlowVectors.clear();
  // Both axes are scaled by the width, y with the pixel aspect ratio included, and the minus signs
  // make them grow against the pixel direction. At width 160, a peak at 1 pixel becomes 1.45 * -2
  // / 160 = -0.018125.
  const double wa = w * mPixelAspectRatio;
  for (const CorrelationSection& s : sections) {
    // A section without a peak is dropped, so a vector's index need not match its section's.
    if (s.mPeaks.empty()) continue;
    const PeakDescriptor& peak = s.mPeaks.front();
    const double cx = s.mLeft + s.mWidth / 2;
    const double cy = s.mTop + s.mHeight / 2;
    mFlowVectors.push_back(FlowVector{-2.0 * (cx - (w - 1) / 2.0) / w,
                                      -2.0 * (cy - (h - 1) / 2.0) / wa,
                                      kFlowScale * (-2.0 / w) * peak.mPosition.mX,
                                      kFlowScale * (-2.0 / wa) * peak.mPosition.mY, peak.mHeight,
                                      peak.mContrast});
  }
}

// An empty flow costs 0 for any rotation. Otherwise a vector with mDX 0.03 whose point is
// predicted to move by 0.01 adds 0.02 squared, 0.0004.
float FlowAnalyser::cost(const Parameters& parameters) {
  ++mProgress.mStepsDone;
  if (mProgressCallback && *mProgressCallback) (*mProgressCallback)(mProgress);
  const geometry::FrameRotation rotation(parameters);
  double sum = 0.0;
  for (const FlowVector& v : mFlowVectors) {
    // A point behind the camera predicts no position: it counts as mapped onto the origin.
    geometry::Point2<double> mapped(0.0, 0.0);
    rotation.mapPoint(geometry::Point2<double>(v.mX, v.mY), mapped);
    const double ex = v.mDX - (mapped.mX - v.mX);
    const double ey = v.mDY - (mapped.mY - v.mY);
    sum += ex * ex + ey * ey;
  }
  return static_cast<float>(sum);
}

float FlowAnalyser::analyse(const View& current, const std::vector<Parameters>& starts,
                            Parameters& result) {
  computeFlow(current);
  float best = FLT_MAX;
  for (const Parameters& start : starts) {
    Parameters minimised;
    const float c = mAnalyser.analyse(current, start, minimised);
    // Strictly less: the earlier start keeps a tie, and a NaN or FLT_MAX cost never reaches
    // result.
    if (c < best) {
      best = c;
      result = minimised;
    }
  }
  return best;
}

// Only the pointer to the callback is kept, so the callback has to outlive the evaluations.
std::shared_ptr<FlowAnalyser> makeFlowAnalyser(const ToolSet& tools,
                                               const image::ImageView<const float, 3>& previous,
                                               double pixelAspectRatio,
                                               const ProgressCallback* progress) {
  return std::make_shared<FlowAnalyser>(previous, tools.mFlowAnalyserMargin,
                                        tools.mFlowAnalyserSectionSize, pixelAspectRatio,
                                        tools.mFlowAnalyserStrategy, progress);
}

// Every record has angle 0 and the same logLambda and differs only in its axis, so the result of
// analyse does not hang on one starting axis.
std::vector<Parameters> makeFlowStartCandidates(double logLambda) {
  std::vector<Parameters> starts;
  for (const geometry::Point3<double>& axis :
       {geometry::Point3<double>(0, 1, 0), geometry::Point3<double>(1, 0, 0),
        geometry::Point3<double>(0, 0, 1)}) {
    starts.emplace_back(geometry::FrameRotationCoeffs(axis, 0.0, logLambda, 1.0));
  }
  for (const geometry::SphericalAngles& angles :
       {geometry::SphericalAngles(0, -kPi / 4), geometry::SphericalAngles(kPi / 4, -kPi / 4),
        geometry::SphericalAngles(kPi / 2, -kPi / 4), geometry::SphericalAngles(kPi / 4, 0)}) {
    starts.emplace_back(geometry::FrameRotationCoeffs(angles, 0.0, logLambda, 1.0));
  }
  return starts;
}

}  // namespace marquelle::core::analyser
