/*
 * Measures brightness histograms over the corresponding pixels of neighbouring frame specs and,
 * with the histogram diagnostics on, paints them over the frames. analyse() walks the specs and
 * stores one pair for each two neighbours, so pair i belongs to spec i. conditionFrame() later
 * finds a frame's spec, checks the counts of its pair and hands it to drawPair(). Until analyse()
 * has run or pairs have been set, conditionFrame() returns without touching the frame.
 */
#include "core/clip/gamma_corrector.h"

#include <algorithm>

#include "core/clip/render_state.h"
#include "core/exception/exception.h"

namespace marquelle::core::clip {

namespace {

constexpr const char* kGammaCorrectorName = "Gamma Balanced";

// The count-weighted mean of bins 4 … 251, truncated; -1 when those bins hold nothing, and
// then no marker is drawn.
int meanBin(const Histogram& histogram) {
  // The sums run in double because bin times count can exceed the range of int. With 100 in bin 10
  // and 20 in bin 20 the result is 1400 / 120 = 11.67, so 11.
  double weighted = 0.0;
  double total = 0.0;
  for (int bin = 4; bin <= 251; ++bin) {
    weighted += static_cast<double>(bin) * histogram[bin];
    total += histogram[bin];
  }
  return total > 0.0 ? static_cast<int>(weighted / total) : -1;
}

void fillColumn(const FrameConditioner::FrameView& frame, int x,
                const image::Pixel<float, 3>& colour) {
  for (int y = 0; y < frame.height(); ++y) frame.at(x, y) = colour;
}

}  // namespace

GammaCorrector::GammaCorrector() : FrameConditioner(kGammaCorrectorName) {}

GammaCorrector::GammaCorrector(const movie::Movie& movie,
                               const sequence::Sequence& clipFrameIndexes)
    : FrameConditioner(kGammaCorrectorName, movie, clipFrameIndexes) {}

GammaCorrector::GammaCorrector(const GammaCorrector& other) : FrameConditioner(other) {}

// The copy constructor passes on only the base part, so a clone has no pairs and needs its own
// analyse() before it can draw.
std::unique_ptr<FrameConditioner> GammaCorrector::clone() const {
  return std::unique_ptr<FrameConditioner>(new GammaCorrector(*this));
}

void GammaCorrector::checkHistogram(const Histogram& histogram) {
  for (const int count : histogram) {
    exception::throwUnless(count >= 0, "checkHistogram fail: " + std::to_string(count));
  }
}

void GammaCorrector::analyse(const ProgressCallback& progress) {
  mHistogramPairs.clear();
  const int n = static_cast<int>(getFrameSpecs().size());
  for (int i = 0; i + 1 < n; ++i) {
    HistogramPair pair;
    pair.first.fill(0);
    pair.second.fill(0);
    PairVisit visit;
    visit.mFirst = [&](const image::Pixel<float, 3>& c) { ++pair.first[histogramBin(colourMagnitude(c))]; };
    visit.mSecond = [&](const image::Pixel<float, 3>& c) { ++pair.second[histogramBin(colourMagnitude(c))]; };
    visitCorrespondingPixels(*this, i, BoundsEnd::kInclusive, visit);
    mHistogramPairs.push_back(pair);
    // A stop shows in the report; the histograms are still measured to the end.
    reportProgress(progress, Progress(render_state::kRunning, 0, i, n - 1));
    checkHistogram(pair.first);
    checkHistogram(pair.second);
  }
}

void GammaCorrector::drawPair(const HistogramPair& pair, const FrameView& frame) {
  const int largest = std::max(*std::max_element(pair.first.begin(), pair.first.end()),
                               *std::max_element(pair.second.begin(), pair.second.end()));
  // The tallest bar takes nine tenths of the height; when all counts are zero, a scale of 1 avoids
  // dividing by zero.
  const double scale = largest == 0 ? 1.0 : 0.9 * frame.height() / largest;
  const image::Pixel<float, 3> white{{1, 1, 1}};
  const image::Pixel<float, 3> cyan{{0, 1, 1}};
  const image::Pixel<float, 3> magenta{{1, 0, 1}};
  const image::Pixel<float, 3> grey{{0.5f, 0.5f, 0.5f}};
  for (int x = 0; x < 256; ++x) {
    const int o1 = static_cast<int>(scale * pair.first[x]);
    const int o2 = static_cast<int>(scale * pair.second[x]);
    const int low = std::min(o1, o2);
    const int high = std::max(o1, o2);
    const image::Pixel<float, 3>& between = o1 > o2 ? cyan : magenta;
    for (int row = 0; row < frame.height(); ++row) {
      // Rows count from the bottom. A bar of height 0 still meets row <= low, so row 0 is white
      // even in an empty column.
      frame.at(x, frame.height() - 1 - row) = row <= low ? white : (row <= high ? between : grey);
    }
  }
  const int firstMean = meanBin(pair.first);
  const int secondMean = meanBin(pair.second);
  if (firstMean >= 0) fillColumn(frame, firstMean, image::Pixel<float, 3>{{0, 0, 0}});
  // Drawn last, so blue covers black when both means fall in the same bin.
  if (secondMean >= 0) fillColumn(frame, secondMean, image::Pixel<float, 3>{{0, 0, 1}});
}

void GammaCorrector::conditionFrame(int frameNumber, const FrameView& frame) {
  const int i = findFrameSpec(frameNumber);
  // The last spec starts no pair: after analyse() its index equals the list's size, and its frame
  // stays as read.
  if (i < 0 || i >= static_cast<int>(mHistogramPairs.size())) return;
  const HistogramPair& pair = mHistogramPairs[i];
  checkHistogram(pair.first);
  checkHistogram(pair.second);
  if (histogramDiagnosticsOn()) drawPair(pair, frame);
}

}  // namespace marquelle::core::clip
