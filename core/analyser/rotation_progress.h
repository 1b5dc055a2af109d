#pragma once

// The progress report of a camera rotation analysis. The analysis fills one in at every step and
// hands it by value to its progress callback; the clip pipeline stamps its own state into it and
// the application relays it through queued signals to the views, which draw the latest rotation
// and, when the sampling strategy asks for them, the sample points of the current pair.
//
// A value that owns its sample diagnostics: every copy and every assignment gives the target a
// copy of the source's diagnostics, or none when the source has none, so a receiver on another
// thread keeps a record that shares no memory with the sender's.

#include <memory>
#include <ostream>
#include <string>

#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/sample_area.h"

namespace marquelle::core::analyser {

// The counters of a report.
struct Progress {
  Progress() : Progress(0, 0, 0, 0) {}
  Progress(int totalSteps, int totalSubSteps) : Progress(totalSteps, totalSubSteps, 0, 0) {}
  Progress(int totalSteps, int totalSubSteps, int stepsDone, int subStepsDone)
      : mTotalSteps(totalSteps),
        mTotalSubSteps(totalSubSteps),
        mState(0),
        mStepsDone(stepsDone),
        mSubStepsDone(subStepsDone) {}

  // Every step done, and every stage of the last one when steps have stages.
  bool isComplete() const;
  // The fraction of the steps done; 0 without a count of steps.
  double getFraction() const;
  // "progress: state <state> <done>/<total> <sub done>/<sub total>".
  std::string toString() const;

  // Steps of the reported task (frame pairs, or 1 for one pair); 0 or negative when the report
  // only shows activity.
  int mTotalSteps;
  // Stages per step; 0 or negative when steps have none.
  int mTotalSubSteps;
  // The state of the whole analysis: 0 here, set by the clip pipeline's analyser.
  int mState;
  int mStepsDone;
  int mSubStepsDone;
};

std::ostream& operator<<(std::ostream& out, const Progress& progress);

class RotationProgress : public Progress {
 public:
  RotationProgress();
  RotationProgress(int totalSteps, int totalSubSteps);
  RotationProgress(int totalSteps, int totalSubSteps, int stepsDone, int subStepsDone);
  RotationProgress(int totalSteps, int totalSubSteps, const InterFrameRotation& rotation);
  RotationProgress(int totalSteps, int totalSubSteps, int stepsDone, int subStepsDone,
                   const InterFrameRotation& rotation);

  RotationProgress(const RotationProgress& other);
  RotationProgress& operator=(const RotationProgress& other);
  RotationProgress(RotationProgress&& other) noexcept = default;
  RotationProgress& operator=(RotationProgress&& other) noexcept = default;
  ~RotationProgress();

  // Null unless the sampling strategy asked for diagnostics.
  const SampleDiagnostics* getSampleDiagnostics() const { return mSampleDiagnostics.get(); }
  void setSampleDiagnostics(const SampleDiagnostics& diagnostics);
  void clearSampleDiagnostics();

  // floor(done / total × 100 + 0.5), 0 without a count of steps.
  int getPercentComplete() const;

  // The counters, " rotation frames <first> to <second>", " sample diags: <n> points " when
  // present, then " <percent>% complete <quaternion>".
  std::string toString() const;

  // The pair being analysed: its frame numbers and, once known, its rotation, lens and fit.
  InterFrameRotation mRotation;

 private:
  std::unique_ptr<SampleDiagnostics> mSampleDiagnostics;
};

std::ostream& operator<<(std::ostream& out, const RotationProgress& progress);

}  // namespace marquelle::core::analyser
