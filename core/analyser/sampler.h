#pragma once

// The sample records of a frame pair: the colours of the previous frame at the distributed
// sample points, with the points in frame coordinates, and the mapping of a point into the
// current frame for a candidate rotation. The sampling analyser derives from it and compares
// these colours with the current frame for every evaluation of its cost.
//
// A sampler lives for one frame pair and belongs to the analysis thread that built it.

#include <functional>
#include <vector>

#include "core/analyser/parameters_base.h"
#include "core/analyser/rotation_progress.h"
#include "core/analyser/sample_area.h"
#include "core/analyser/sample_frame_transform.h"
#include "core/analyser/sample_point_distributor.h"
#include "core/analyser/tool_set.h"
#include "core/geometry/frame_rotation.h"
#include "core/image/image_view.h"
#include "core/image/pixel.h"

namespace marquelle::core::analyser {

// Receives the progress records of an analysis, on the analysing thread.
using ProgressCallback = std::function<void(RotationProgress)>;

// One sample: its position in frame coordinates and the previous frame's colour there.
struct Sample {
  geometry::Point2<double> mPosition;
  image::Pixel<float, 3> mColour;
};

std::ostream& operator<<(std::ostream& out, const Sample& sample);

class Sampler {
 public:
  using View = image::ImageView<const float, 3>;

  // Distributes the sample points of the previous frame inside the area and takes their
  // colours. Throws "sample distributor generated no sample points" when no point lies there.
  // progress may be null; when set it must outlive the sampler.
  Sampler(const View& previous, double pixelAspectRatio, const SamplePointDistributor& distributor,
          const SampleArea& area, const SamplingStrategy& strategy,
          const ProgressCallback* progress);
  virtual ~Sampler() = default;
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  void distributeSamplePoints(const SampleArea& area);
  // The sample at a pixel of the previous frame; throws "invalid image coordinates" outside it.
  Sample makeSample(const geometry::Point2<int>& pixel) const;
  // Maps p (frame coordinates of the previous frame) through r and writes its pixel position in
  // the current frame; false, leaving out alone, when it falls behind the camera.
  bool mapPoint(const geometry::Point2<double>& p, const Parameters& /*parameters*/,
                const geometry::FrameRotation& r, geometry::Point2<double>& out) const {
    return mTransform.mapPoint(p, r, out);
  }
  // Nothing to prepare for this sampler.
  void prepareEvaluation() {}

  const std::vector<Sample>& getSamples() const { return mSamples; }
  // The area of the last distribution.
  const SampleArea& getArea() const { return mArea; }
  const SamplePointDistributor& getDistributor() const { return mDistributor; }
  const SampleFrameTransform& getTransform() const { return mTransform; }
  const SamplingStrategy& getSamplingStrategy() const { return mStrategy; }

 protected:
  View mPrevious;
  SampleFrameTransform mTransform;
  SamplePointDistributor mDistributor;
  SamplingStrategy mStrategy;
  std::vector<Sample> mSamples;
  SampleArea mArea;
  RotationProgress mSamplerProgress;
  const ProgressCallback* mProgressCallback;
};

}  // namespace marquelle::core::analyser
