#pragma once

// The frame conditioner that evens out a clip's exposure: it measures how the brightness of the
// scene changes from each frame spec to the next where the two frames see the same part of the
// scene, turns the changes into one exposure offset per frame spec relative to a reference
// frame, and removes the offset from each written frame. Threads as FrameConditioner.

#include <memory>
#include <vector>

#include "core/clip/frame_conditioner.h"

namespace marquelle::core::clip {

class ExposureBalancer : public FrameConditioner {
 public:
  ExposureBalancer();
  ExposureBalancer(const movie::Movie& movie, const sequence::Sequence& clipFrameIndexes);
  // The offsets start empty.
  ExposureBalancer(const ExposureBalancer& other);

  std::unique_ptr<FrameConditioner> clone() const override;
  bool usesFrameSpecs() const override { return true; }
  bool needsAnalysisResults() const override { return true; }
  void analyse(const ProgressCallback& progress) override;
  void conditionFrame(int frameNumber, const FrameView& frame) override;

  // During the analysis the pairs' brightness differences, after it one offset per frame spec.
  const std::vector<double>& getOffsets() const { return mOffsets; }

  // Removes an exposure offset from every pixel, then clamps each channel to 0 … 1. A positive
  // offset a moves the black point up to magnitude 2a and stretches the rest back to full range
  // (all black once 2a reaches √3); a negative one moves the white point down to √3 − 2|a| (all
  // white once that reaches 0).
  static void applyOffset(double offset, const FrameView& frame);

 private:
  // Mean magnitude of the frame i + 1 samples minus that of the frame i pixels; 0 without pairs
  // or when stopped.
  double brightnessDifference(int specIndex);
  // The histogram of the frame's pixels in its own spec's area, drawn over columns 0 … 255.
  void drawHistogram(int specIndex, const FrameView& frame) const;

  std::vector<double> mOffsets;
};

}  // namespace marquelle::core::clip
