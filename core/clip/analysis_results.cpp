/*
 * Keeps a clip's camera motion in several forms and keeps them consistent. Measured rotations may
 * span several clip positions; they are split into steps of one position each, adjustments are
 * laid over the steps, and the steps are accumulated into one orientation per frame. Changes to
 * the measurements go through update, which runs those stages in that order, while changes to
 * steps alone are stored as adjustments so that the next update reproduces them. Frame numbers are
 * one higher than the indexes held in the clip sequence, and spans are counted in positions in
 * that sequence because frames may be missing from it.
 */
#include "core/clip/analysis_results.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>

#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"

namespace marquelle::core::clip {

namespace {

using geometry::Point2;
using geometry::Point3;
using geometry::Quaternion;
using Rotations = AnalysisResults::InterFrameRotations;

diagnostics::Logger* dumpLogger() {
  // Looked up on the first call and kept for the life of the program.
  static diagnostics::Logger* const logger =
      diagnostics::getLogger("core.clip.analysisresults.dump");
  return logger;
}

bool dumpIsActive() {
  // The order matters: while diagnostics are disabled, the logger is not even looked up.
  return diagnostics::isEnabled() && dumpLogger()->isActive(diagnostics::level::Info);
}

bool samePair(const analyser::InterFrameRotation& a, const analyser::InterFrameRotation& b) {
  // Identity of an entry is its pair of frame numbers. Rotation, lens and fit play no part, so a
  // search with new values finds the old entry they are to replace.
  return a.mFrameNumber1 == b.mFrameNumber1 && a.mFrameNumber2 == b.mFrameNumber2;
}

Rotations::iterator findPair(Rotations& list, const analyser::InterFrameRotation& r) {
  return std::find_if(list.begin(), list.end(),
                      [&](const analyser::InterFrameRotation& e) { return samePair(e, r); });
}

Rotations::const_iterator findPair(const Rotations& list, const analyser::InterFrameRotation& r) {
  return std::find_if(list.begin(), list.end(),
                      [&](const analyser::InterFrameRotation& e) { return samePair(e, r); });
}

// Ascending first frame; entries with equal first frames keep their order.
void sortByFirstFrame(Rotations& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const analyser::InterFrameRotation& a,
                      const analyser::InterFrameRotation& b) {
                     return a.mFrameNumber1 < b.mFrameNumber1;
                   });
}

std::string pairText(const analyser::InterFrameRotation& r) {
  std::ostringstream out;
  out << r.mFrameNumber1 << "->" << r.mFrameNumber2;
  return out.str();
}

}  // namespace

AnalysisResults::AnalysisResults() = default;

bool AnalysisResults::hasRollingShutterRotation(int frameNumber) const {
  return mRollingShutterRotations.count(frameNumber) > 0;
}

analyser::RollingShutterRotation& AnalysisResults::getRollingShutterRotation(int frameNumber) {
  // Uses find, as the index operator would silently add an empty model for a frame that has none.
  const auto at = mRollingShutterRotations.find(frameNumber);
  exception::throwUnless(at != mRollingShutterRotations.end(),
                         "no rolling shutter rotation for frame");
  return at->second;
}

const analyser::RollingShutterRotation& AnalysisResults::getRollingShutterRotation(
    int frameNumber) const {
  const auto at = mRollingShutterRotations.find(frameNumber);
  exception::throwUnless(at != mRollingShutterRotations.end(),
                         "no rolling shutter rotation for frame");
  return at->second;
}

// Translates a frame number into its place in the clip. With clip indexes 9, 10 and 12, frame 13
// is looked up as 12 and gives position 2; frame 12 would be index 11, which is missing, and
// throws.
int AnalysisResults::positionOf(int frameNumber) const {
  const std::optional<int> position = mClipFrameIndexes.findIndex(frameNumber - 1);
  if (!position) {
    throw exception::Exception("analysis results frame " + std::to_string(frameNumber) +
                               " is not in the clip");
  }
  return *position;
}

int AnalysisResults::frameNumberAt(int position) const {
  return mClipFrameIndexes.valueAt(position) + 1;
}

bool AnalysisResults::hasMeasuredPair(int frameNumber1, int frameNumber2) const {
  // Asks for exactly this pair. A measured 1->3 does not count as having 1->2 or 2->3, though
  // splitIntoSteps derives steps for both.
  return std::any_of(mInterFrameRotations.begin(), mInterFrameRotations.end(),
                     [&](const InterFrameRotation& r) {
                       return r.mFrameNumber1 == frameNumber1 && r.mFrameNumber2 == frameNumber2;
                     });
}

bool AnalysisResults::isComplete() const {
  // With fewer than two frames there is no pair to miss, and countAnalysedFrames would report
  // complete.
  if (mClipFrameIndexes.size() < 2) return false;
  int count = 0;
  int total = 0;
  return countAnalysedFrames(count, total);
}

// Counts the frames reached by a measurement between neighbouring clip positions. With indexes 0,
// 1 and 3 and only 1->2 measured, the pairs wanted are 1->2 and 2->4, so count is 2, total is 3
// and the result is false. Duplicate measurements count once because they meet in a set.
bool AnalysisResults::countAnalysedFrames(int& count, int& total) const {
  total = mClipFrameIndexes.size();
  std::set<std::pair<int, int>> measured;
  for (const InterFrameRotation& r : mInterFrameRotations) {
    measured.emplace(r.mFrameNumber1, r.mFrameNumber2);
  }
  const std::vector<int> indexes = mClipFrameIndexes.values();
  // The first frame counts from the start, since no pair leads to it.
  count = 1;
  bool complete = true;
  // Written as k + 1 < size because size - 1 would wrap round for an empty clip.
  for (std::size_t k = 0; k + 1 < indexes.size(); ++k) {
    if (measured.count({indexes[k] + 1, indexes[k + 1] + 1}) > 0) {
      ++count;
    } else {
      complete = false;
    }
  }
  return complete;
}

// The argument is both question and answer: its frame pair selects the step, and the whole entry
// is then overwritten. It stays as it was when no step matches.
bool AnalysisResults::findInterFrameRotation(InterFrameRotation& rotation) const {
  const auto at = findPair(mStepRotations, rotation);
  if (at == mStepRotations.end()) return false;
  rotation = *at;
  return true;
}

bool AnalysisResults::hasStepRotations(const InterFrameRotations& rotations) const {
  // all_of is true for an empty list, so without this line having nothing to look for would count
  // as having it.
  if (rotations.empty()) return false;
  return std::all_of(rotations.begin(), rotations.end(), [&](const InterFrameRotation& r) {
    return findPair(mStepRotations, r) != mStepRotations.end();
  });
}

// Finds, for each clip index, the step that ends at that frame. A frame at which no step ends,
// such as the one a chain starts from, makes the result false. Results are appended, and those
// found before a failure stay in the list.
bool AnalysisResults::collectStepRotations(const sequence::Sequence& frameIndexes,
                                           InterFrameRotations& rotations) const {
  for (int value : frameIndexes.values()) {
    const auto at = std::find_if(
        mStepRotations.begin(), mStepRotations.end(),
        [&](const InterFrameRotation& s) { return s.mFrameNumber2 == value + 1; });
    if (at == mStepRotations.end()) return false;
    rotations.push_back(*at);
  }
  return true;
}

bool AnalysisResults::collectFrameRotations(std::vector<Quaternion>& rotations) const {
  // Appends to what the caller's list already holds.
  for (const InterFrameRotation& r : mFrameRotations) rotations.push_back(r.mRotation);
  return !mFrameRotations.empty();
}

bool AnalysisResults::getRelativeRotation(int frameA, int frameB, Quaternion& rotation) const {
  const auto byFrame = [&](int frame) {
    // Searches the second frame number because the first is the same in each entry that
    // makeFrameRotations builds. The starting frame is found too: its entry has both numbers
    // equal.
    return std::find_if(mFrameRotations.begin(), mFrameRotations.end(),
                        [frame](const InterFrameRotation& r) { return r.mFrameNumber2 == frame; });
  };
  const auto a = byFrame(frameA);
  const auto b = byFrame(frameB);
  if (a == mFrameRotations.end() || b == mFrameRotations.end()) return false;
  rotation = geometry::relativeRotation(a->mRotation, b->mRotation);
  return true;
}

// Points are measured from the optical axis, as the focal length serves directly as their depth. A
// row that did not turn gives its point back unchanged, since f * x / f is x. Frames without a
// model also return the point as given.
Point2<double> AnalysisResults::correctPoint(int frameNumber, const Point2<double>& point) const {
  const auto at = mRollingShutterRotations.find(frameNumber);
  if (at == mRollingShutterRotations.end()) return point;
  const double f = mFocalLengthModel.getFocalLength(frameNumber);
  // The row was exposed turned by the row's rotation: the direction it saw, projected again onto
  // the image plane, is where an unturned exposure has the point. (The model's rotatePoint keeps
  // the point's z instead of projecting, which misses by a pixel at the edges of a 0.5 degree
  // shutter.)
  const Point3<double> seen =
      at->second.getRowRotation(point.mY).rotate(Point3<double>(point.mX, point.mY, f));
  return Point2<double>(f * seen.mX / seen.mZ, f * seen.mY / seen.mZ);
}

// The change of focal length scales the result: without any turn, x = 100 at focal length 1000
// maps to 200 at 2000. A frame without an orientation gives (0, 0), which can also be a real
// result; getRelativeRotation tells the two apart.
Point2<double> AnalysisResults::mapPoint(int frameA, int frameB,
                                         const Point2<double>& point) const {
  Quaternion r;
  if (!getRelativeRotation(frameA, frameB, r)) return Point2<double>(0, 0);
  const double fA = mFocalLengthModel.getFocalLength(frameA);
  const double fB = mFocalLengthModel.getFocalLength(frameB);
  const Point3<double> v = r.inverse().rotate(Point3<double>(point.mX, point.mY, fA));
  return Point2<double>(fB * v.mX / fA, fB * v.mY / fA);
}

void AnalysisResults::update(const InterFrameRotations& rotations, bool fixedFocalLength,
                             bool estimate) {
  // refresh passes the member itself, in which case there is nothing to copy.
  if (&rotations != &mInterFrameRotations) mInterFrameRotations = rotations;
  // A clip that has no indexes yet gets them from the measurements: 1->2 and 2->3 give 0, 1 and 2.
  // Indexes that are already set are kept. This must come before splitting, which looks up
  // positions in them.
  if (!mInterFrameRotations.empty() && mClipFrameIndexes.size() == 0) {
    std::vector<int> indexes;
    indexes.push_back(mInterFrameRotations.front().mFrameNumber1 - 1);
    for (const InterFrameRotation& r : mInterFrameRotations) {
      indexes.push_back(r.mFrameNumber2 - 1);
    }
    mClipFrameIndexes.insert(indexes);
  }
  // Comes before the split, which reads focal lengths from the model. Without estimate the model
  // stays as it is, so values set by hand survive.
  if (estimate) mFocalLengthModel.estimate(mInterFrameRotations, fixedFocalLength);
  splitIntoSteps();
  for (InterFrameRotation& step : mStepRotations) {
    step.setFocalLength(mFocalLengthModel.getFocalLength(step.mFrameNumber2));
  }
  // Laid over the steps last, so that an adjustment wins over the step just derived from the
  // measurement, focal length included. One whose pair is no longer among the steps makes the
  // update throw.
  for (const InterFrameRotation& adjustment : mRotationAdjustments) {
    const auto at = findPair(mStepRotations, adjustment);
    exception::throwUnless(at != mStepRotations.end(),
                           "analysis results adjusted frame not found");
    *at = adjustment;
  }
  rebuildFrameRotations();
}

// Divides each measured rotation evenly among the clip positions it spans: 1->4 in a gapless clip
// becomes three turns about the same axis by a third of the angle. If frame 3 is missing, the same
// measurement becomes two halves, 1->2 and 2->4. The result is built apart and moved in at the
// end, so an exception leaves the old steps standing.
void AnalysisResults::splitIntoSteps() {
  InterFrameRotations steps;
  steps.reserve(mInterFrameRotations.size());
  for (const InterFrameRotation& r : mInterFrameRotations) {
    const int first = positionOf(r.mFrameNumber1);
    const int n = positionOf(r.mFrameNumber2) - first;
    if (n < 1) {
      throw exception::Exception("analysis results rotation " + pairText(r) +
                                 " does not go forward through the clip");
    }
    if (n == 1) {
      // Measurements of a single position are taken over whole and keep their fit, whereas the
      // parts of a longer one get a fit of 1.
      steps.push_back(r);
      continue;
    }
    Point3<double> axis;
    double angle = 0.0;
    r.mRotation.getAxisAngle(axis, angle, false);
    const Quaternion part(axis, angle / n);
    const double f = mFocalLengthModel.getFocalLength(r.mFrameNumber1);
    for (int j = 0; j < n; ++j) {
      steps.emplace_back(frameNumberAt(first + j), frameNumberAt(first + j + 1), part, f,
                         r.mLens.mZoom, 1.0);
    }
  }
  mStepRotations = std::move(steps);
}

void AnalysisResults::rebuildFrameRotations() {
  // No steps cover no frames: the orientations of earlier steps must not outlive them.
  if (!makeFrameRotations(mStepRotations, mFrameRotations)) mFrameRotations.clear();
}

// Runs the update again on the stored measurements, for callers that have just changed them in
// place.
void AnalysisResults::refresh(bool estimate) {
  update(mInterFrameRotations, mFocalLengthModel.isFixedFocalLength(), estimate);
}

void AnalysisResults::sortMeasured() { sortByFirstFrame(mInterFrameRotations); }

// Accumulates steps into orientations relative to the first frame. Steps 1->2 and 2->3 give the
// entries 1->1, 1->2 and 1->3, always one more than there are steps. An empty list returns false
// and leaves the output untouched, which is why rebuildFrameRotations clears it itself.
bool AnalysisResults::makeFrameRotations(const InterFrameRotations& steps,
                                         InterFrameRotations& frames) const {
  if (steps.empty()) return false;
  frames.clear();
  const int first = steps.front().mFrameNumber1;
  frames.emplace_back(first, first, Quaternion(), mFocalLengthModel.getFocalLength(first),
                      steps.front().mLens.mZoom, 1.0);
  Quaternion running;
  for (const InterFrameRotation& s : steps) {
    // The new step goes on the left, so it acts after the turns gathered so far. Swapping the
    // factors would give a different orientation, as rotations do not commute.
    running = s.mRotation * running;
    frames.emplace_back(first, s.mFrameNumber2, running,
                        mFocalLengthModel.getFocalLength(s.mFrameNumber2), s.mLens.mZoom, 1.0);
  }
  return true;
}

// Undoes makeFrameRotations and yields one step fewer than there are frames, so a single frame
// gives an empty list and true. Fits are not recovered: each step comes out with 1.
bool AnalysisResults::makeStepRotations(const InterFrameRotations& frames,
                                        InterFrameRotations& steps) const {
  if (frames.empty()) return false;
  steps.clear();
  // Each step starts where the previous orientation's frame is: for a chain of neighbouring
  // steps that is the frame one position back, and a run of measured rotations that spans
  // several positions keeps its own frames.
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const InterFrameRotation& previous = frames[k - 1];
    const InterFrameRotation& e = frames[k];
    steps.emplace_back(previous.mFrameNumber2, e.mFrameNumber2,
                       geometry::relativeRotation(previous.mRotation, e.mRotation),
                       e.mLens.mFocalLength, e.mLens.mZoom, 1.0);
  }
  return true;
}

void AnalysisResults::setInterFrameRotations(const InterFrameRotations& rotations) {
  update(rotations, mFocalLengthModel.isFixedFocalLength(), true);
}

void AnalysisResults::replaceStep(InterFrameRotation& entry, const InterFrameRotation& rotation,
                                  bool analysed) const {
  // Saved first because the assignment below overwrites the whole entry. A rotation that was not
  // analysed brings no fit or focal length of its own worth keeping, so the old fit and the
  // model's focal length are put back.
  const double fit = entry.mFit;
  entry = rotation;
  if (!analysed) {
    entry.setFocalLength(mFocalLengthModel.getFocalLength(entry.mFrameNumber2));
    entry.mFit = fit;
  }
}

void AnalysisResults::replaceAnalysedRotations(const InterFrameRotations& rotations) {
  for (const InterFrameRotation& r : rotations) {
    const auto at = findPair(mInterFrameRotations, r);
    // Pairs that were never measured are skipped, not added. The refresh waits until after the
    // loop, so the focal length model is estimated once for the whole batch.
    if (at != mInterFrameRotations.end()) replaceStep(*at, r, false);
  }
  refresh(true);
}

// Chooses between two routes. Consecutive frame numbers replace a single entry, in the
// measurements if analysed and otherwise in the steps; a wider pair is spread over its run by
// adjustRotations. The test uses frame numbers, so a pair across a missing frame takes the second
// route even when its frames are neighbours in the clip.
bool AnalysisResults::replaceInterFrameRotation(const InterFrameRotation& rotation,
                                                bool analysed, bool weightByFit) {
  const InterFrameRotations before = mFrameRotations;
  bool result = true;
  if (rotation.mFrameNumber2 == rotation.mFrameNumber1 + 1) {
    InterFrameRotations& list = analysed ? mInterFrameRotations : mStepRotations;
    const auto at = findPair(list, rotation);
    if (at == list.end()) {
      // A pair that is not in the list yet becomes a measurement in either case, but the focal
      // length model is estimated again only if it was analysed.
      mInterFrameRotations.push_back(rotation);
      sortMeasured();
      refresh(analysed);
      return true;
    }
    replaceStep(*at, rotation, analysed);
    if (analysed) {
      // Has to precede the refresh, which would otherwise lay the old adjustment over the new
      // measurement.
      removeRotationAdjustment(rotation);
      refresh(true);
      return true;
    }
    // The adjustment is the step as it now stands, so that a later update gives the same step.
    setRotationAdjustment(*at);
    rebuildFrameRotations();
  } else {
    result = adjustRotations(rotation, weightByFit, analysed);
    if (analysed) return result;
  }
  // Replacing steps may change orientations but not which frames they belong to. If the number of
  // entries changed, there is nothing to compare one by one. The analysed routes have returned
  // before this point.
  if (!before.empty() && before.size() == mFrameRotations.size()) {
    checkSameFrames(before, mFrameRotations);
    if (dumpIsActive()) dumpFrameRotationChanges(before);
  }
  return result;
}

void AnalysisResults::dumpFrameRotationChanges(const InterFrameRotations& before) const {
  // Indexes both lists together, so the caller must have made sure that they are equally long.
  for (std::size_t k = 0; k < before.size(); ++k) {
    const Quaternion d = geometry::relativeRotation(before[k].mRotation, mFrameRotations[k].mRotation);
    std::cout << before[k].mFrameNumber1 << "->" << before[k].mFrameNumber2 << " : " << d
              << "   " << d.getS() << ", " << d.getV() << std::endl;
  }
  std::cout.flush();
}

void AnalysisResults::replaceInterFrameRotations(const InterFrameRotations& rotations,
                                                 bool analysed) {
  // Applied one after another, so a later rotation works on the result of the earlier ones.
  for (const InterFrameRotation& r : rotations) replaceInterFrameRotation(r, analysed, false);
}

// Copies the run of entries from first to last and returns where it starts. The size of the list
// means that no entry starts at first. A valid position with nothing added to out means that the
// run starts but no entry ends at last; adjustRotations treats the two outcomes differently.
std::size_t AnalysisResults::collectInterFrameRotation(const InterFrameRotations& list,
                                                       int first, int last,
                                                       InterFrameRotations& out) const {
  exception::throwUnless(first < last,
                         "invalid frame numbers given to collectInterFrameRotation");
  // The list is in ascending order of first frames, so if its last entry starts before first, no
  // entry can start there.
  if (mInterFrameRotations.empty() || list.empty() || list.back().mFrameNumber1 < first) {
    return list.size();
  }
  const auto start = std::find_if(list.begin(), list.end(), [first](const InterFrameRotation& r) {
    return r.mFrameNumber1 == first;
  });
  if (start == list.end()) return list.size();
  const auto end = std::find_if(start, list.end(), [last](const InterFrameRotation& r) {
    return r.mFrameNumber2 == last;
  });
  if (end != list.end()) out.insert(out.end(), start, end + 1);
  return static_cast<std::size_t>(start - list.begin());
}

// Makes a run of existing rotations add up to the target by giving each a share of the difference.
// If no entry starts at the target's first frame, the target is distributed as new measurements.
// If a run starts but does not reach the last frame, the result is false and nothing changes.
bool AnalysisResults::adjustRotations(const InterFrameRotation& target, bool weightByFit,
                                      bool analysed) {
  exception::throwUnless(target.mFrameNumber1 < target.mFrameNumber2, "invalid frame indices");
  InterFrameRotations& list = analysed ? mInterFrameRotations : mStepRotations;
  InterFrameRotations run;
  const std::size_t start =
      collectInterFrameRotation(list, target.mFrameNumber1, target.mFrameNumber2, run);
  if (start == list.size()) {
    distributeRotation(target);
    return true;
  }
  InterFrameRotations frames;
  if (!makeFrameRotations(run, frames)) return false;

  double fitSum = 0.0;
  for (const InterFrameRotation& r : run) fitSum += r.mFit;
  // Fits that add up to nothing cannot share out the correction; the steps share it evenly.
  const bool byFit = weightByFit && fitSum > 0.0;
  const double w = byFit ? fitSum : static_cast<double>(run.size());

  const InterFrameRotation& lastFrame = frames.back();
  exception::throwUnless(
      lastFrame.mFrameNumber1 == target.mFrameNumber1 &&
          lastFrame.mFrameNumber2 == target.mFrameNumber2,
      "AnalysisResults::adjustRotations - incompatible frames in new and old rotations");
  const Quaternion aligned = geometry::alignAxis(target.mRotation, lastFrame.mRotation);
  // What must follow the run's accumulated rotation to arrive at the target.
  const Quaternion correction = geometry::relativeRotation(lastFrame.mRotation, aligned);
  Point3<double> axis;
  double angle = 0.0;
  correction.getAxisAngle(axis, angle, true);

  double c = 0.0;
  // Corrections grow along the run because these are accumulated orientations. With fits 1 and 3
  // and a correction of 4 degrees, the first frame turns by 1 * 4 / 4 = 1 degree and the last by
  // the full 4; shared evenly it would be 2 and 4. Entry 0 is the starting frame and stays put.
  // Entry k ends step k - 1, hence the shifted index.
  for (std::size_t k = 1; k < frames.size(); ++k) {
    c += byFit ? run[k - 1].mFit : 1.0;
    frames[k].mRotation = Quaternion(axis, c * angle / w) * frames[k].mRotation;
  }
  // The shares must add up to the whole weight, or the last frame would miss the target.
  exception::throwUnless(std::fabs(c - w) < 0.0001,
                         "AnalysisResults::adjustRotations weight not same as aggregate fit");

  InterFrameRotations steps;
  makeStepRotations(frames, steps);
  // There are as many new steps as the run had entries, with the same frame pairs, so they
  // overwrite exactly the run.
  std::copy(steps.begin(), steps.end(), list.begin() + static_cast<std::ptrdiff_t>(start));
  if (!analysed) {
    // Stored as adjustments because the next update derives the steps anew from the measurements
    // and would lose them otherwise.
    for (const InterFrameRotation& s : steps) setRotationAdjustment(s);
    rebuildFrameRotations();
  } else {
    for (const InterFrameRotation& s : steps) removeRotationAdjustment(s);
    refresh(true);
  }
  return true;
}

void AnalysisResults::distributeRotation(const InterFrameRotation& target) {
  // The clip may lack frames between the two (dropped by validation): the target is shared out
  // over the clip positions it spans, not over frame numbers.
  const int first = positionOf(target.mFrameNumber1);
  const int n = positionOf(target.mFrameNumber2) - first;
  if (n < 1) {
    throw exception::Exception("analysis results rotation " + pairText(target) +
                               " does not go forward through the clip");
  }
  Point3<double> axis;
  double angle = 0.0;
  target.mRotation.getAxisAngle(axis, angle, false);
  const Quaternion part(axis, angle / n);
  // The target's zoom z takes the focal length f / z of its first frame to f of its last: each
  // of the n rotations zooms by the n-th root, from the focal length its first frame reaches.
  const double zoom = target.mLens.mZoom;
  const double stepZoom = std::pow(zoom, 1.0 / n);
  const double firstFocalLength = target.mLens.mFocalLength / zoom;
  for (int j = 0; j < n; ++j) {
    const InterFrameRotation single(frameNumberAt(first + j), frameNumberAt(first + j + 1), part,
                                    firstFocalLength * std::pow(zoom, double(j) / n), stepZoom,
                                    target.mFit);
    const auto at = findPair(mInterFrameRotations, single);
    if (at != mInterFrameRotations.end()) {
      *at = single;
    } else {
      mInterFrameRotations.push_back(single);
    }
  }
  // New entries were appended at the end. The order has to be restored because update takes the
  // first entry as the start and collectInterFrameRotation searches by ascending frames.
  sortMeasured();
  refresh(true);
}

void AnalysisResults::setRotationAdjustment(const InterFrameRotation& rotation) {
  // Keeps at most one adjustment per frame pair: a newer one takes the place of the old.
  const auto at = findPair(mRotationAdjustments, rotation);
  if (at != mRotationAdjustments.end()) {
    *at = rotation;
    return;
  }
  mRotationAdjustments.push_back(rotation);
  sortByFirstFrame(mRotationAdjustments);
}

void AnalysisResults::removeRotationAdjustment(const InterFrameRotation& rotation) {
  const auto at = findPair(mRotationAdjustments, rotation);
  if (at != mRotationAdjustments.end()) mRotationAdjustments.erase(at);
}

// Moves the results to a new numbering of the same clip, position by position. With old indexes 0,
// 1, 2 and new ones 10, 11, 12, frame 2 is at position 1 and becomes frame 12. Results without a
// clip sequence simply adopt the given one.
void AnalysisResults::reassignFrameNumbers(const sequence::Sequence& frameIndexes) {
  if (mClipFrameIndexes.size() == 0) {
    mClipFrameIndexes = frameIndexes;
    return;
  }
  exception::throwUnless(mClipFrameIndexes.size() == frameIndexes.size(),
                         "Cannot reassign frame numbers to a sequence of different length");
  if (mClipFrameIndexes == frameIndexes) return;

  const auto renumber = [&](int frameNumber) {
    return frameIndexes.valueAt(positionOf(frameNumber)) + 1;
  };
  const auto renumbered = [&](const InterFrameRotations& list) {
    InterFrameRotations out = list;
    for (InterFrameRotation& r : out) {
      r.mFrameNumber1 = renumber(r.mFrameNumber1);
      r.mFrameNumber2 = renumber(r.mFrameNumber2);
    }
    return out;
  };
  // Everything is renumbered into copies first, so that a frame outside the clip changes nothing.
  InterFrameRotations measured = renumbered(mInterFrameRotations);
  InterFrameRotations steps = renumbered(mStepRotations);
  InterFrameRotations frames = renumbered(mFrameRotations);
  InterFrameRotations adjustments = renumbered(mRotationAdjustments);
  RollingShutterRotations rollingShutter;
  for (const auto& [frameNumber, model] : mRollingShutterRotations) {
    rollingShutter.emplace(renumber(frameNumber), model);
  }
  analyser::FocalLengthModel model = mFocalLengthModel;
  if (!measured.empty()) model.setFrameNumbers(measured);

  // From here on the copies are moved in. The clip indexes come last, as renumber reads the old
  // ones through positionOf.
  mInterFrameRotations = std::move(measured);
  mStepRotations = std::move(steps);
  mFrameRotations = std::move(frames);
  mRotationAdjustments = std::move(adjustments);
  mRollingShutterRotations = std::move(rollingShutter);
  mFocalLengthModel = model;
  mClipFrameIndexes = frameIndexes;
}

void AnalysisResults::setMeanFocalLength(double focalLength) {
  mFocalLengthModel.setMeanFocalLength(focalLength);
  for (InterFrameRotation& s : mStepRotations) {
    s.setFocalLength(mFocalLengthModel.getFocalLength(s.mFrameNumber2));
  }
  // The adjustments need the new focal lengths as well, since the next update copies them over the
  // steps whole. The rebuild afterwards carries the values into the orientations.
  for (InterFrameRotation& a : mRotationAdjustments) {
    a.setFocalLength(mFocalLengthModel.getFocalLength(a.mFrameNumber2));
  }
  rebuildFrameRotations();
}

bool AnalysisResults::createRollingShutterRotations(double frameHeight, double rate,
                                                    bool replace, int sliceCount) {
  if (!mRollingShutterRotations.empty() && !replace) return false;
  // Without steps there is no motion to model.
  if (mStepRotations.empty()) return false;
  // Counts below 1 select the default of 8 slices.
  const int slices = sliceCount < 1 ? 8 : sliceCount;
  for (const InterFrameRotation& s : mStepRotations) {
    mRollingShutterRotations[s.mFrameNumber1] =
        analyser::RollingShutterRotation(frameHeight, slices, rate, s);
  }
  // The last frame starts no step, so it borrows the motion of the step that leads to it: steps
  // 1->2 and 2->3 give models for frames 1, 2 and 3, the last two both from 2->3.
  const InterFrameRotation& last = mStepRotations.back();
  mRollingShutterRotations[last.mFrameNumber2] =
      analyser::RollingShutterRotation(frameHeight, slices, rate, last);
  return true;
}

void AnalysisResults::addFailure(int frameNumber1, int frameNumber2, const std::string& reason) {
  mFailures.push_back(FailureReport{frameNumber1, frameNumber2, reason});
}

std::string AnalysisResults::getFailuresText() const {
  std::ostringstream out;
  for (const FailureReport& f : mFailures) {
    // Gives one line per failure, such as [3-4] followed by the reason, and an empty text when
    // there are none.
    out << "[" << f.mFrameNumber1 << "-" << f.mFrameNumber2 << "] " << f.mReason << "\n";
  }
  return out.str();
}

std::ostream& AnalysisResults::printInterFrameRotations(std::ostream& out) const {
  out << "IFRs[";
  for (const InterFrameRotation& r : mInterFrameRotations) out << r.mFrameNumber2 << " ";
  out << "]";
  return out;
}

std::ostream& AnalysisResults::printFrameRotations(std::ostream& out) const {
  for (const InterFrameRotation& r : mFrameRotations) {
    // Shows the focal length that the model gives now, next to the entry's own values.
    out << r << " FL " << mFocalLengthModel.getFocalLength(r.mFrameNumber2) << std::endl;
  }
  out << "mean FL: " << getMeanFocalLength() << std::endl;
  out.flush();
  return out;
}

void AnalysisResults::dump() const {
  // Kept as the switch point of the dump logger; the results write nothing through it.
  if (diagnostics::isEnabled()) dumpLogger()->isActive(diagnostics::level::Info);
}

void checkSameFrames(const AnalysisResults::InterFrameRotations& before,
                     const AnalysisResults::InterFrameRotations& after) {
  // Compares frame pairs only, not rotations, and only as far as both lists reach. A caller that
  // cares about length has to compare the sizes itself, as replaceInterFrameRotation does.
  const std::size_t n = std::min(before.size(), after.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (!samePair(before[k], after[k])) {
      throw exception::Exception("analysis results frame rotation " + pairText(before[k]) +
                                 " became " + pairText(after[k]));
    }
  }
}

}  // namespace marquelle::core::clip
