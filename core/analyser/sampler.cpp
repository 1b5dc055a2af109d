/*
 * Turns the pixels that a distributor picks from the previous frame into samples, each a position
 * in frame coordinates with the colour found there. The constructor does this once for its area,
 * after the frame view, transform and strategies are set; a later distributeSamplePoints call
 * replaces the whole list.
 */
#include "core/analyser/sampler.h"

#include "core/exception/exception.h"

namespace marquelle::core::analyser {

std::ostream& operator<<(std::ostream& out, const Sample& sample) {
  return out << "Sample(" << sample.mPosition << ": " << sample.mColour << ")";
}

Sampler::Sampler(const View& previous, double pixelAspectRatio,
                 const SamplePointDistributor& distributor, const SampleArea& area,
                 const SamplingStrategy& strategy, const ProgressCallback* progress)
    : mPrevious(previous),
      mTransform(previous.width(), previous.height(), pixelAspectRatio),
      mDistributor(distributor),
      mStrategy(strategy),
      mProgressCallback(progress) {
  distributeSamplePoints(area);
}

void Sampler::distributeSamplePoints(const SampleArea& area) {
  const SamplePointDistributor::Points points = mDistributor.distribute(mPrevious, area);
  // Thrown before mArea and mSamples are touched, so a failed redistribution leaves the earlier
  // samples in place.
  exception::throwUnless(!points.empty(), "sample distributor generated no sample points");
  // The pointer may be null and the function behind it may be empty; calling an empty
  // std::function would throw.
  if (mStrategy.mReportSampleDiagnostics && mProgressCallback && *mProgressCallback) {
    mSamplerProgress.setSampleDiagnostics(mDistributor.getDiagnostics());
    mSamplerProgress.mStepsDone = 0;
    (*mProgressCallback)(mSamplerProgress);
  }
  mArea = area;
  mSamples.clear();
  mSamples.reserve(points.size());
  for (const auto& point : points) mSamples.push_back(makeSample(point));
}

Sample Sampler::makeSample(const geometry::Point2<int>& pixel) const {
  // at() refuses pixels outside the frame with "invalid image coordinates".
  const image::Pixel<float, 3> colour = mPrevious.at(pixel.mX, pixel.mY);
  return Sample{mTransform.toFrame(geometry::Point2<double>(pixel.mX, pixel.mY)), colour};
}

}  // namespace marquelle::core::analyser
