#pragma once

// The frame conditioner that measures the brightness histograms of the corresponding pixels of
// each pair of neighbouring frame specs and keeps them. Written frames stay as read, except in
// the diagnostic mode, where each frame shows the histograms of its pair. Only project files
// that hold one make it. Threads as FrameConditioner.

#include <memory>
#include <utility>
#include <vector>

#include "core/clip/corresponding_pixels.h"
#include "core/clip/frame_conditioner.h"

namespace marquelle::core::clip {

class GammaCorrector : public FrameConditioner {
 public:
  // First the histogram of frame spec i, then that of spec i + 1.
  using HistogramPair = std::pair<Histogram, Histogram>;

  GammaCorrector();
  GammaCorrector(const movie::Movie& movie, const sequence::Sequence& clipFrameIndexes);
  // The histograms start empty.
  GammaCorrector(const GammaCorrector& other);

  std::unique_ptr<FrameConditioner> clone() const override;
  bool usesFrameSpecs() const override { return true; }
  bool needsAnalysisResults() const override { return true; }
  void analyse(const ProgressCallback& progress) override;
  void conditionFrame(int frameNumber, const FrameView& frame) override;

  const std::vector<HistogramPair>& getHistogramPairs() const { return mHistogramPairs; }

  // Throws "checkHistogram fail: " and the first negative count.
  static void checkHistogram(const Histogram& histogram);
  // The pair's bars over columns 0 … 255, with the mean bins of both marked.
  static void drawPair(const HistogramPair& pair, const FrameView& frame);

 protected:
  // For loading a pair list (and for tests of the checks).
  void setHistogramPairs(const std::vector<HistogramPair>& pairs) { mHistogramPairs = pairs; }

 private:
  std::vector<HistogramPair> mHistogramPairs;
};

}  // namespace marquelle::core::clip
