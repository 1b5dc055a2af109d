#pragma once

// The sampling cost of a candidate rotation: how far the colours of the previous frame at the
// sample points lie from the colours of the current frame where the rotation maps them, with
// penalties for samples that leave the frame and for implausible focal lengths; and its
// minimisation. Also the start records from which every pair is tried, and the coarse choice
// among them.
//
// An analyser lives for one frame pair and belongs to the analysis thread that made it; its
// progress callback is called on that thread.

#include <memory>
#include <vector>

#include "core/analyser/interleaved_frame.h"
#include "core/analyser/rotation_analyser.h"
#include "core/analyser/sampler.h"

namespace marquelle::core::analyser {

class SamplingAnalyser : public Sampler {
 public:
  static constexpr int kReportInterval = 100;

  SamplingAnalyser(const View& previous, double pixelAspectRatio,
                   const SamplePointDistributor& distributor, const SampleArea& area,
                   const SamplingStrategy& samplingStrategy,
                   const RotationAnalyserStrategy& rotationStrategy,
                   const ProgressCallback* progress);

  // Minimises the sampling cost from start against the current frame; returns the cost of
  // result.
  float analyse(const View& current, const Parameters& start, Parameters& result);
  // The cost of a record against the frame of the current run.
  float cost(const Parameters& parameters);
  // The same against a given frame.
  float cost(const View& current, const Parameters& parameters);

  // A copy of a current frame that the cost reads in place of the frame's view when it is that
  // view's copy and the samples are bilinear (null: none). The caller keeps it alive while it is
  // lent, and lends null before the frame goes.
  void lendCurrentCopy(const InterleavedFrame* copy) { mCurrentCopy = copy; }

  RotationAnalyser& getRotationAnalyser() { return mAnalyser; }
  int getEvaluationCount() const { return mEvaluations; }

 private:
  void reportEvaluation();

  // The cost, each sample's colour in the current frame read by sampleAt(position, colour);
  // prefetch(position) is called as each position is mapped, before any is read.
  template <typename SampleAt, typename Prefetch>
  float costOf(const Parameters& parameters, const SampleAt& sampleAt, const Prefetch& prefetch);

  RotationAnalyser mAnalyser;
  RotationProgress mProgress;
  int mEvaluations = 0;
  const InterleavedFrame* mCurrentCopy = nullptr;
  // Each sample's position in the current frame for the evaluation under way, and whether the
  // rotation maps it there at all.
  std::vector<geometry::Point2<double>> mPositions;
  std::vector<unsigned char> mMapped;
};

std::shared_ptr<SamplingAnalyser> makeSamplingAnalyser(const ToolSet& tools,
                                                       const image::ImageView<const float, 3>& previous,
                                                       double pixelAspectRatio,
                                                       const SamplePointDistributor& distributor,
                                                       const SampleArea& area,
                                                       const ProgressCallback* progress);

// The ten start records of every pair: three 1° turns about horizontal axes with a long focal
// length, then the five-degree records.
std::vector<Parameters> makeRotationCandidates();
// Seven 5° turns with the default focal-length term.
std::vector<Parameters> makeFiveDegreeCandidates();

// Minimises every candidate with the coarse analyser under a relaxed strategy (tolerance 1e-4,
// 1000 iterations, rotation terms only) and returns the minimised record of the lowest cost
// (the earlier one on a tie; the default record when none is below FLT_MAX), storing that cost
// in bestCost. The analyser's strategy is restored afterwards, also when a run throws.
Parameters selectBestCandidate(SamplingAnalyser& coarse, const image::ImageView<const float, 3>& current,
                               const std::vector<Parameters>& candidates, double& bestCost);

}  // namespace marquelle::core::analyser
