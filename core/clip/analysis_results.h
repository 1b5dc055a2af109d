#pragma once

// The outcome of a camera-geometry analysis of one clip: the rotations measured between pairs of
// frames, the user's corrections to them, the clip's focal-length model, the rolling-shutter
// model of each frame and the frame pairs whose analysis failed. From these it derives, and keeps
// current, the two lists the rest of the program reads: the rotation of every step between
// neighbouring clip frames, and the orientation of every covered frame relative to the first.
//
// Numbering: the clip's frames are listed by their index in the movie, from 0
// (getClipFrameIndexes); every rotation, failure and rolling-shutter entry names a frame by its
// frame number, which is that index plus 1. The position of a frame is its place in the clip's
// sequence; two frames are neighbours when their positions differ by 1.
//
// Rotations: the product a * b of core::geometry is a followed by b. Frame rotation k + 1 is
// step k * frame rotation k, starting from the identity, so frame rotation k turns a direction
// seen by the camera of frame k into the direction the first covered frame sees it in, and the
// relative rotation from frame a to frame b turns directions of b's camera into a's.
//
// A plain value: copyable, no locks. One thread uses an instance at a time; the analyser guards
// its own copy with its results mutex and the owners on the main thread work on their own copies.
// An operation that throws part-way keeps what it had already changed unless it says otherwise.

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/focal_length_model.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/geometry/point2.h"
#include "core/geometry/quaternion.h"
#include "core/sequence/sequence.h"

namespace marquelle::core::clip {

class AnalysisResults {
 public:
  using InterFrameRotation = analyser::InterFrameRotation;
  using InterFrameRotations = std::vector<InterFrameRotation>;
  using RollingShutterRotations = std::map<int, analyser::RollingShutterRotation>;

  // A frame pair whose analysis failed, with the error text of the failure.
  struct FailureReport {
    int mFrameNumber1 = 0;
    int mFrameNumber2 = 0;
    std::string mReason;
  };

  // Empty sequence and lists, a default focal-length model, no rolling shutter, no failures.
  AnalysisResults();

  const sequence::Sequence& getClipFrameIndexes() const { return mClipFrameIndexes; }
  const InterFrameRotations& getInterFrameRotations() const { return mInterFrameRotations; }
  const InterFrameRotations& getRotationAdjustments() const { return mRotationAdjustments; }
  const InterFrameRotations& getStepRotations() const { return mStepRotations; }
  const InterFrameRotations& getFrameRotations() const { return mFrameRotations; }
  analyser::FocalLengthModel& getFocalLengthModel() { return mFocalLengthModel; }
  const analyser::FocalLengthModel& getFocalLengthModel() const { return mFocalLengthModel; }
  double getMeanFocalLength() const { return mFocalLengthModel.getMeanFocalLength(); }
  // Callers clear the failures before a new analysis.
  std::vector<FailureReport>& getFailures() { return mFailures; }
  const std::vector<FailureReport>& getFailures() const { return mFailures; }
  const RollingShutterRotations& getRollingShutterRotations() const {
    return mRollingShutterRotations;
  }

  bool hasRollingShutterRotation(int frameNumber) const;
  // Throws "no rolling shutter rotation for frame" when the frame has none.
  analyser::RollingShutterRotation& getRollingShutterRotation(int frameNumber);
  const analyser::RollingShutterRotation& getRollingShutterRotation(int frameNumber) const;
  void clearRollingShutterRotations() { mRollingShutterRotations.clear(); }

  // Whether every pair of neighbouring clip frames has a measured rotation; false below two
  // frames.
  bool isComplete() const;
  // total = the clip's frame count, count = 1 + the neighbouring pairs with a measured rotation;
  // true when no pair is missing (also for a clip of 0 or 1 frames).
  bool countAnalysedFrames(int& count, int& total) const;
  // The step with the argument's two frames, copied into it.
  bool findInterFrameRotation(InterFrameRotation& rotation) const;
  // Whether the list is not empty and every entry's frame pair is a step.
  bool hasStepRotations(const InterFrameRotations& rotations) const;
  // For each frame index v in order appends the step ending at frame number v + 1; false at the
  // first index without one, keeping what was appended.
  bool collectStepRotations(const sequence::Sequence& frameIndexes,
                            InterFrameRotations& rotations) const;
  // Appends the rotation of every frame rotation; whether there was any.
  bool collectFrameRotations(std::vector<geometry::Quaternion>& rotations) const;
  // The rotation from frame a's orientation to frame b's; false, leaving the output alone, when
  // either frame has no frame rotation.
  bool getRelativeRotation(int frameA, int frameB, geometry::Quaternion& rotation) const;
  // The image point of the frame moved to where it lies without the frame's rolling shutter: the
  // direction the point's row saw, turned by the row's rotation at the model's focal length and
  // projected onto the image plane again; unchanged for a frame without a model.
  geometry::Point2<double> correctPoint(int frameNumber,
                                        const geometry::Point2<double>& point) const;
  // An image point of frame a carried into frame b: with r the relative rotation and fA, fB the
  // focal lengths, v = r^-1 (x, y, fA) and the result (fB v.x / fA, fB v.y / fA). (0, 0) when
  // either frame has no frame rotation.
  geometry::Point2<double> mapPoint(int frameA, int frameB,
                                    const geometry::Point2<double>& point) const;

  // Replaces the measured rotations and recomputes what derives from them: fills an empty clip
  // sequence from the rotations' frames, re-estimates the focal-length model when asked, splits
  // the rotations into steps at the model's focal lengths, applies the adjustments (throws
  // "analysis results adjusted frame not found" for one without its step) and rebuilds the
  // frame rotations. A frame outside the clip throws "analysis results frame N is not in the
  // clip".
  void update(const InterFrameRotations& rotations, bool fixedFocalLength, bool estimate);
  // update with the model's own fixed flag and estimation on.
  void setInterFrameRotations(const InterFrameRotations& rotations);
  // Each given rotation whose pair is measured replaces that entry at the model's focal length,
  // keeping the entry's fit; then update.
  void replaceAnalysedRotations(const InterFrameRotations& rotations);
  // Sets one rotation. Analysed: it replaces or joins the measured rotations, and an adjustment
  // of its pair is removed. Not analysed: it replaces the step of its pair (as an adjustment,
  // at the model's focal length, keeping the step's fit) or joins the measured rotations. A
  // rotation over more than one frame goes to adjustRotations.
  bool replaceInterFrameRotation(const InterFrameRotation& rotation, bool analysed,
                                 bool weightByFit);
  void replaceInterFrameRotations(const InterFrameRotations& rotations, bool analysed);
  // Turns the rotations between the target's frames so that together they give the target,
  // spreading the correction over them (by their fits with weightByFit). Works on the measured
  // rotations when analysed, else on the steps (stored as adjustments). When no entry starts at
  // the target's first frame the target is distributed over the clip positions it spans. Throws
  // "invalid frame indices" unless the target's first frame is before its second; false when no
  // run of entries ends at the target's second frame.
  bool adjustRotations(const InterFrameRotation& target, bool weightByFit, bool analysed);
  // Replaces the adjustment of the rotation's frame pair, or adds it in order. The derived lists
  // are the caller's to rebuild.
  void setRotationAdjustment(const InterFrameRotation& rotation);
  void removeRotationAdjustment(const InterFrameRotation& rotation);
  // Moves every frame reference onto the frame at the same clip position of the new sequence
  // (failures keep theirs). Empty results only take the sequence. Throws "Cannot reassign frame
  // numbers to a sequence of different length"; changes nothing when it throws.
  void reassignFrameNumbers(const sequence::Sequence& frameIndexes);
  // Rescales the model and re-expresses the steps and adjustments at its focal lengths; the
  // measured rotations stay.
  void setMeanFocalLength(double focalLength);
  // A rolling-shutter model on every step's first frame and the last step's second frame (a
  // slice count below 1 means 8). False, changing nothing, when models exist and replace is not
  // set, or when there are no steps.
  bool createRollingShutterRotations(double frameHeight, double rate, bool replace,
                                     int sliceCount);
  void addFailure(int frameNumber1, int frameNumber2, const std::string& reason);

  // "[first-second] reason\n" per failure.
  std::string getFailuresText() const;
  // "IFRs[" then each measured rotation's second frame and " ", then "]".
  std::ostream& printInterFrameRotations(std::ostream& out) const;
  // Each frame rotation, " FL " and its frame's focal length per line, then "mean FL: ".
  std::ostream& printFrameRotations(std::ostream& out) const;
  // Consults the logger "core.clip.analysisresults.dump"; writes nothing.
  void dump() const;

  // The orientations of the frames covered by a chain of steps, from the first step's first
  // frame (the identity) on; false, leaving the output alone, for no steps.
  bool makeFrameRotations(const InterFrameRotations& steps, InterFrameRotations& frames) const;
  // The steps between consecutive frame rotations; false, leaving the output alone, for none.
  bool makeStepRotations(const InterFrameRotations& frames, InterFrameRotations& steps) const;

 private:
  // The archived form (core/clip/analysis_results_archive.h).
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  // The clip position of a frame number; throws "analysis results frame N is not in the clip".
  int positionOf(int frameNumber) const;
  int frameNumberAt(int position) const;
  bool hasMeasuredPair(int frameNumber1, int frameNumber2) const;
  void splitIntoSteps();
  void rebuildFrameRotations();
  // update with the measured rotations, the model's fixed flag and estimation as given.
  void refresh(bool estimate);
  void sortMeasured();
  // Where in the list the run from first to last begins (the list's size when nothing starts at
  // first); the run itself is appended to out when an entry ends at last.
  std::size_t collectInterFrameRotation(const InterFrameRotations& list, int first, int last,
                                        InterFrameRotations& out) const;
  void distributeRotation(const InterFrameRotation& target);
  void replaceStep(InterFrameRotation& entry, const InterFrameRotation& rotation,
                   bool analysed) const;
  void dumpFrameRotationChanges(const InterFrameRotations& before) const;

  sequence::Sequence mClipFrameIndexes;
  InterFrameRotations mInterFrameRotations;
  InterFrameRotations mRotationAdjustments;
  InterFrameRotations mStepRotations;
  InterFrameRotations mFrameRotations;
  analyser::FocalLengthModel mFocalLengthModel;
  RollingShutterRotations mRollingShutterRotations;
  std::vector<FailureReport> mFailures;
};

// Throws, naming both pairs, when two lists of frame rotations of the same length do not cover
// the same frames in the same order: a replacement that left the frames of the clip's
// orientations changed is a fault of the results.
void checkSameFrames(const AnalysisResults::InterFrameRotations& before,
                     const AnalysisResults::InterFrameRotations& after);

}  // namespace marquelle::core::clip

BOOST_CLASS_VERSION(marquelle::core::clip::AnalysisResults, 3)
