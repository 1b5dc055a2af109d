/*
 * Turns step counters into completion, fraction, percentage and text, and gives the rotation
 * report deep copies of its optional sample diagnostics. The shorter RotationProgress constructors
 * delegate to the longest one, which starts without diagnostics. Copying and assignment duplicate
 * the diagnostics, so two records do not share a pointer.
 */
#include "core/analyser/rotation_progress.h"

#include <cmath>
#include <sstream>

namespace marquelle::core::analyser {

bool Progress::isComplete() const {
  // Counts must match exactly: 0 of 0 is not complete, and neither is a done count above its
  // total. With 5 of 5 steps and a stage total of -1, the stage count is ignored.
  return mTotalSteps > 0 && mStepsDone == mTotalSteps &&
         (mTotalSubSteps <= 0 || mSubStepsDone == mTotalSubSteps);
}

double Progress::getFraction() const {
  if (mTotalSteps <= 0) return 0.0;
  // The cast avoids integer division, which would turn 1 / 3 into 0. The result is not clamped.
  return static_cast<double>(mStepsDone) / mTotalSteps;
}

std::string Progress::toString() const {
  std::ostringstream out;
  out << std::dec << "progress: state " << mState << " " << mStepsDone << "/" << mTotalSteps
      << " " << mSubStepsDone << "/" << mTotalSubSteps;
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const Progress& progress) {
  return out << progress.toString();
}

RotationProgress::RotationProgress() : RotationProgress(0, 0, 0, 0) {}

RotationProgress::RotationProgress(int totalSteps, int totalSubSteps)
    : RotationProgress(totalSteps, totalSubSteps, 0, 0) {}

RotationProgress::RotationProgress(int totalSteps, int totalSubSteps, int stepsDone,
                                   int subStepsDone)
    : RotationProgress(totalSteps, totalSubSteps, stepsDone, subStepsDone, InterFrameRotation()) {}

RotationProgress::RotationProgress(int totalSteps, int totalSubSteps,
                                   const InterFrameRotation& rotation)
    : RotationProgress(totalSteps, totalSubSteps, 0, 0, rotation) {}

RotationProgress::RotationProgress(int totalSteps, int totalSubSteps, int stepsDone,
                                   int subStepsDone, const InterFrameRotation& rotation)
    : Progress(totalSteps, totalSubSteps, stepsDone, subStepsDone), mRotation(rotation) {}

RotationProgress::RotationProgress(const RotationProgress& other)
    : Progress(other),
      mRotation(other.mRotation),
      mSampleDiagnostics(other.mSampleDiagnostics
                             ? std::make_unique<SampleDiagnostics>(*other.mSampleDiagnostics)
                             : nullptr) {}

RotationProgress& RotationProgress::operator=(const RotationProgress& other) {
  // Also keeps pointers from getSampleDiagnostics() valid, since nothing is reallocated.
  if (this == &other) return *this;
  // Assignment must agree with copying: a target that kept its old points would show an earlier
  // pair's samples with this pair's rotation.
  std::unique_ptr<SampleDiagnostics> diagnostics =
      other.mSampleDiagnostics ? std::make_unique<SampleDiagnostics>(*other.mSampleDiagnostics)
                               : nullptr;
  // Members change only after the diagnostics copy exists, so if that allocation throws, the
  // target keeps its old state.
  Progress::operator=(other);
  mRotation = other.mRotation;
  mSampleDiagnostics = std::move(diagnostics);
  return *this;
}

RotationProgress::~RotationProgress() = default;

void RotationProgress::setSampleDiagnostics(const SampleDiagnostics& diagnostics) {
  // The new copy is complete before the old one is freed, so passing this record's own diagnostics
  // works. Pointers obtained earlier become invalid.
  mSampleDiagnostics = std::make_unique<SampleDiagnostics>(diagnostics);
}

void RotationProgress::clearSampleDiagnostics() { mSampleDiagnostics.reset(); }

int RotationProgress::getPercentComplete() const {
  if (mTotalSteps < 1) return 0;
  // Rounds halves up: 7 of 8 is 87.5 and gives 88. 399 of 400 already gives 100, so 100 does not
  // mean isComplete().
  return static_cast<int>(
      std::floor(static_cast<double>(mStepsDone) / mTotalSteps * 100.0 + 0.5));
}

// Hides Progress::toString() without overriding it, as that is not virtual; a call through a
// Progress reference prints the counters alone.
std::string RotationProgress::toString() const {
  std::ostringstream out;
  out << Progress::toString() << " rotation frames " << mRotation.mFrameNumber1 << " to "
      << mRotation.mFrameNumber2;
  if (mSampleDiagnostics) {
    out << " sample diags: " << mSampleDiagnostics->mPoints.size() << " points ";
  }
  // The diagnostics part ends in a space and this adds another, so two spaces precede the
  // percentage when samples are present.
  out << " " << getPercentComplete() << "% complete"
      << " " << mRotation.mRotation;
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const RotationProgress& progress) {
  return out << progress.toString();
}

}  // namespace marquelle::core::analyser
