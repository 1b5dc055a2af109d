/*
 * Compares and prints the analysis settings, and maps the sample density to and from its place in
 * the offered range. The tool set's comparison and its text are both built from those of the
 * nested strategies, so a field added to a strategy needs its term in that strategy's operators
 * here. The sampling strategy has a stream operator but no comparison of its own, and the tool set
 * compares its fields directly.
 */
#include "core/analyser/tool_set.h"

namespace marquelle::core::analyser {

bool operator==(const SamplePointTextureStrategy& a, const SamplePointTextureStrategy& b) {
  return a.mSectionSize == b.mSectionSize && a.mLo == b.mLo && a.mHi == b.mHi;
}

std::ostream& operator<<(std::ostream& out, const SamplePointTextureStrategy& strategy) {
  return out << "texture[section " << strategy.mSectionSize << ", band " << strategy.mLo << "-"
             << strategy.mHi << "]";
}

// Two fields come from the image library's base and the rest from this class.
std::ostream& operator<<(std::ostream& out, const SamplingStrategy& strategy) {
  // The cast selects the base's stream operator; passing the strategy itself would call this same
  // function again without end.
  return out << "sampling[" << static_cast<const image::SamplingConfig&>(strategy)
             << ", out of frame " << strategy.mOutOfFrameValue << ", match "
             << strategy.mMatchThreshold << ", diagnostics "
             << (strategy.mReportSampleDiagnostics ? "on" : "off") << "]";
}

// The tolerance and the step factor are compared as exact doubles, so a not-a-number value in
// either makes a strategy unequal even to its own copy.
bool operator==(const RotationAnalyserStrategy& a, const RotationAnalyserStrategy& b) {
  return a.mMinimiser == b.mMinimiser &&
         a.mMinimisationConvergenceTolerance == b.mMinimisationConvergenceTolerance &&
         a.mMinimisationIterationLimit == b.mMinimisationIterationLimit &&
         a.mStepFactor == b.mStepFactor && a.mIncludeFocalLength == b.mIncludeFocalLength &&
         a.mIncludeZoom == b.mIncludeZoom && a.mNumAuxParams == b.mNumAuxParams;
}

std::ostream& operator<<(std::ostream& out, const RotationAnalyserStrategy& strategy) {
  return out << "minimiser[" << strategy.mMinimiser << ", tolerance "
             << strategy.mMinimisationConvergenceTolerance << ", limit "
             << strategy.mMinimisationIterationLimit << ", step " << strategy.mStepFactor
             << ", focal length " << (strategy.mIncludeFocalLength ? "on" : "off") << ", zoom "
             << (strategy.mIncludeZoom ? "on" : "off") << ", aux " << strategy.mNumAuxParams
             << "]";
}

bool ToolSet::operator==(const ToolSet& other) const {
  // Comparing through the base covers just the method and edge settings, so the derived fields
  // that count need terms of their own.
  const SamplingStrategy& a = mSamplingStrategy;
  const SamplingStrategy& b = other.mSamplingStrategy;
  // The rolling-shutter strategy and the match threshold do not change what an analysis finds
  // to be stale.
  return mSampleDensity == other.mSampleDensity && mSamplingMargin == other.mSamplingMargin &&
         mPreliminaryFlowAnalysis == other.mPreliminaryFlowAnalysis &&
         mFlowAnalyserMargin == other.mFlowAnalyserMargin &&
         mFlowAnalyserSectionSize == other.mFlowAnalyserSectionSize &&
         mRandomSamplingFactor == other.mRandomSamplingFactor &&
         mTextureSamplingFactor == other.mTextureSamplingFactor &&
         mEdgesSamplingFactor == other.mEdgesSamplingFactor &&
         mRetryCostFactor == other.mRetryCostFactor && mTextureStrategy == other.mTextureStrategy &&
         static_cast<const image::SamplingConfig&>(a) == b &&
         a.mOutOfFrameValue == b.mOutOfFrameValue &&
         a.mReportSampleDiagnostics == b.mReportSampleDiagnostics &&
         mFlowAnalyserStrategy == other.mFlowAnalyserStrategy &&
         mRotationAnalyserStrategy == other.mRotationAnalyserStrategy &&
         mRollingShutterAnalysis == other.mRollingShutterAnalysis;
}

// The default density of 500 gives (500 − 400) / (10000 − 400), about 0.0104; a density outside
// the range gives a result below 0 or above 1.
double ToolSet::getSampleDensityFraction() const {
  return (mSampleDensity - kLowestSampleDensity) / (kHighestSampleDensity - kLowestSampleDensity);
}

// The inverse of the getter: 0.5 becomes 9600 × 0.5 + 400 = 5200.
void ToolSet::setSampleDensityFraction(double fraction) {
  mSampleDensity =
      (kHighestSampleDensity - kLowestSampleDensity) * fraction + kLowestSampleDensity;
}

// Also prints the match threshold and the slice count, which the comparison ignores, so equal tool
// sets can print differently.
std::ostream& operator<<(std::ostream& out, const ToolSet& tools) {
  return out << "ToolSet[density " << tools.mSampleDensity << ", margin "
             << tools.mSamplingMargin << ", flow " << (tools.mPreliminaryFlowAnalysis ? "on" : "off")
             << " (margin " << tools.mFlowAnalyserMargin << ", section "
             << tools.mFlowAnalyserSectionSize << "), factors random "
             << tools.mRandomSamplingFactor << " texture " << tools.mTextureSamplingFactor
             << " edges " << tools.mEdgesSamplingFactor << ", retry " << tools.mRetryCostFactor
             << ", " << tools.mTextureStrategy << ", " << tools.mSamplingStrategy << ", flow "
             << tools.mFlowAnalyserStrategy << ", rotation " << tools.mRotationAnalyserStrategy
             << ", rolling shutter " << (tools.mRollingShutterAnalysis ? "on" : "off") << " with "
             << tools.mRollingShutterStrategy.mNumberOfSlices << " slices]";
}

}  // namespace marquelle::core::analyser
