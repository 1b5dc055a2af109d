/*
 * Decides for one ray which input frames give it its background colour, and combines their
 * samples. A pass runs in a fixed order: setColour and reset, then addRay for the hits, then the
 * frame queries, then addSample for the wanted frames, and last getColour. The queries all answer
 * from what addRay or the output frame number left behind, so they hold only once the hits are in.
 * addSample does not check that its frame is wanted; the caller has to ask first. The mean, median
 * and time mean share one list of nearest frames and one running sum, which starts over when the
 * sample count returns to 0.
 */
#include "core/render/ray_groups.h"

#include <algorithm>
#include <limits>

#include "core/geometry/colour_distance.h"

namespace marquelle::core::render {

namespace {

// Starting value of a search for the least distance: an ordinary first distance lies below it and
// is taken.
constexpr double kNoDistance = std::numeric_limits<double>::max();

// The frame centre is the origin, so (0.3, 0.4) gives 0.25. The results are only compared with
// each other, so no square root is needed.
double centreDistanceSquared(const geometry::Point2<double>& p) {
  return p.mX * p.mX + p.mY * p.mY;
}

// Each channel of the sum times 1/count, the factor in single precision.
Colour scaled(const Colour& sum, int count) {
  // The count must be above 0; mean() checks that before it calls.
  const float factor = static_cast<float>(1.0 / count);
  Colour result;
  for (int c = 0; c < 3; ++c) result[c] = sum[c] * factor;
  return result;
}

// The first sample replaces the sum (which held the background colour), later ones add to it.
void accumulate(Colour& sum, int& count, const Colour& colour) {
  // A count of 0 is what starts a new sum, so nobody has to clear the old one. Over a background
  // of 0.5, samples 0.2 and 0.4 leave 0.6, not 1.1.
  if (count == 0) {
    sum = colour;
  } else {
    for (int c = 0; c < 3; ++c) sum[c] += colour[c];
  }
  ++count;
}

// The values must be ascending, since this is a binary search.
template <typename List>
bool containsSorted(const List& values, int value) {
  return std::binary_search(values.begin(), values.end(), value);
}

// The least value above `after` of ascending values, or RayGroup::kNoFrame.
template <typename List>
int nextSorted(const List& values, int after) {
  // Strictly above, so a walk that passes back the last result moves on: in 1, 4, 9 a call after 4
  // gives 9, and one after 9 gives kNoFrame.
  const auto next = std::upper_bound(values.begin(), values.end(), after);
  return next == values.end() ? RayGroup::kNoFrame : *next;
}

// Rounds up to a multiple of 8, so that a list laid behind another starts at such an offset: 20
// bytes become 24, and 24 stay 24.
std::size_t roundedUp(std::size_t bytes) { return (bytes + 7) / 8 * 8; }

// A negative N counts as 0; cast unclamped, it would wrap to a huge size.
std::size_t nearestCapacity(std::int16_t maxRays) {
  return static_cast<std::size_t>(std::max<int>(maxRays, 0)) + 1;
}

// One more than the before + after + 1 frames of the window: 10 and 10 give 22. The sum is done in
// int, so 127 and 127 give 256 without overflow.
std::size_t windowCapacity(std::int8_t framesBefore, std::int8_t framesAfter) {
  return static_cast<std::size_t>(std::max(0, framesBefore + framesAfter + 2));
}

// A list over the lent storage at `offset` bytes into `lists`, or one of its own without.
template <typename T>
BoundedList<T> listAt(unsigned char* lists, std::size_t offset, std::size_t capacity) {
  // The storage must outlive the list and be aligned for T at the offset.
  if (!lists) return BoundedList<T>();
  return BoundedList<T>(reinterpret_cast<T*>(lists + offset), capacity);
}

}  // namespace

// Nearest frame.

NearestRayGroup::NearestRayGroup(const geometry::Point3<double>& direction, int frameNumber,
                                 const Colour& colour)
    : RayGroup(direction), mColour(colour), mBestDistanceSquared(kNoDistance), mFrameIndex(-1) {
  reset(frameNumber);
}

// Keeps the chosen frame; only reset drops it.
void NearestRayGroup::setColour(int /*frameNumber*/, const Colour& colour) { mColour = colour; }

// Leaves mColour alone, so a ray that then gets no sample still returns the colour of setColour.
void NearestRayGroup::reset(int /*frameNumber*/) {
  mBestDistanceSquared = kNoDistance;
  mFrameIndex = -1;
}

void NearestRayGroup::addRay(int frameIndex, const Frame& /*frame*/,
                             const geometry::Point2<double>& framePoint) {
  // Strictly nearer: frames come in ascending index, so of equally near ones the lowest wins.
  const double d = centreDistanceSquared(framePoint);
  if (d < mBestDistanceSquared) {
    mBestDistanceSquared = d;
    mFrameIndex = frameIndex;
  }
}

void NearestRayGroup::collectFrames(std::set<int>& frames) const {
  if (mFrameIndex >= 0) frames.insert(mFrameIndex);
}

bool NearestRayGroup::usesFrame(int frameIndex) const { return frameIndex == mFrameIndex; }

// There is at most one frame to walk: a call after -1 gives it, and a call after that frame gives
// kNoFrame.
int NearestRayGroup::nextFrame(int after) const {
  return mFrameIndex >= 0 && mFrameIndex > after ? mFrameIndex : kNoFrame;
}

void NearestRayGroup::addSample(const Frame& /*frame*/,
                                const geometry::Point2<double>& /*framePoint*/,
                                const Colour& colour) {
  // Overwrites instead of adding, because only one frame is wanted. A sample of some other frame
  // would replace the right one.
  mColour = colour;
}

Colour NearestRayGroup::getColour() const { return mColour; }

// Source frame.

SourceFrameRayGroup::SourceFrameRayGroup(const geometry::Point3<double>& direction, int frameNumber,
                                         const Colour& colour)
    : RayGroup(direction), mFrameNumber(frameNumber), mColour(colour) {}

// The wanted frame moves here and not in reset, which ignores its frame number.
void SourceFrameRayGroup::setColour(int frameNumber, const Colour& colour) {
  mFrameNumber = frameNumber;
  mColour = colour;
}

void SourceFrameRayGroup::reset(int /*frameNumber*/) {}

// Hits play no part: the frame follows from the output number alone.
void SourceFrameRayGroup::addRay(int /*frameIndex*/, const Frame& /*frame*/,
                                 const geometry::Point2<double>& /*framePoint*/) {}

void SourceFrameRayGroup::collectFrames(std::set<int>& frames) const {
  // Output frames count from 1 and input indices from 0, so output frame 30 takes index 29. It is
  // reported even when the ray misses that frame; without a sample the colour of setColour
  // remains.
  frames.insert(mFrameNumber - 1);
}

bool SourceFrameRayGroup::usesFrame(int frameIndex) const { return frameIndex + 1 == mFrameNumber; }

int SourceFrameRayGroup::nextFrame(int after) const {
  return mFrameNumber - 1 > after ? mFrameNumber - 1 : kNoFrame;
}

void SourceFrameRayGroup::addSample(const Frame& /*frame*/,
                                    const geometry::Point2<double>& /*framePoint*/,
                                    const Colour& colour) {
  mColour = colour;
}

Colour SourceFrameRayGroup::getColour() const { return mColour; }

// The N nearest frames.

NearestNRaysGroup::NearestNRaysGroup(std::int16_t maxRays,
                                     const geometry::Point3<double>& direction,
                                     unsigned char* lists)
    : RayGroup(direction),
      mMaxRays(maxRays),
      mNearest(listAt<Nearest>(lists, 0, nearestCapacity(maxRays))) {}

// Has to agree with the capacity the constructor gives the list, and is also the offset at which
// subclasses place their second list. With entries of 16 bytes, N = 5 takes 96.
std::size_t NearestNRaysGroup::listBytes(std::int16_t maxRays) {
  return roundedUp(nearestCapacity(maxRays) * sizeof(Nearest));
}

// Restarts the count but not the colour sum of the subclasses. Without a setColour in the new
// pass, a ray with no samples would return the sum of the pass before.
void NearestNRaysGroup::reset(int /*frameNumber*/) {
  mSampleCount = 0;
  mNearest.clear();
  // One more than N: addRay inserts before it trims, and must not allocate.
  mNearest.reserve(nearestCapacity(mMaxRays));
}

void NearestNRaysGroup::addRay(int frameIndex, const Frame& /*frame*/,
                               const geometry::Point2<double>& framePoint) {
  const std::size_t n = static_cast<std::size_t>(std::max<int>(mMaxRays, 0));
  // With N = 0 the list stays empty, and back() below needs an entry.
  if (n == 0) return;
  const double d = centreDistanceSquared(framePoint);
  const bool full = mNearest.size() >= n;
  // A tie with the last entry is refused, so the frame offered earlier stays. With N = 5 and 0.1,
  // 0.2, 0.3, 0.4, 0.5 kept, another 0.5 is dropped.
  if (full && !(d < mNearest.back().mDistanceSquared)) return;
  // After every entry of the same distance: equally near frames keep the order they came in.
  const auto at = std::upper_bound(
      mNearest.begin(), mNearest.end(), d,
      [](double distance, const Nearest& entry) { return distance < entry.mDistanceSquared; });
  mNearest.insert(at, Nearest{frameIndex, d});
  // Uses the state from before the insert: a list that has only now reached N keeps all its
  // entries.
  if (full) mNearest.pop_back();
}

void NearestNRaysGroup::collectFrames(std::set<int>& frames) const {
  for (const Nearest& entry : mNearest) frames.insert(entry.mFrameIndex);
}

bool NearestNRaysGroup::usesFrame(int frameIndex) const {
  for (const Nearest& entry : mNearest) {
    if (entry.mFrameIndex == frameIndex) return true;
  }
  return false;
}

int NearestNRaysGroup::nextFrame(int after) const {
  // The list is in order of distance, and short: a scan for the least index above.
  int next = kNoFrame;
  for (const Nearest& entry : mNearest) {
    // Needs kNoFrame to be greater than every frame index. For entries 9, 4, 7 and after = 4, next
    // becomes 9, then 7.
    if (entry.mFrameIndex > after && entry.mFrameIndex < next) next = entry.mFrameIndex;
  }
  return next;
}

// Mean.

MeanRayGroup::MeanRayGroup(std::int16_t maxRays, const geometry::Point3<double>& direction,
                           int frameNumber, const Colour& colour, unsigned char* lists)
    : NearestNRaysGroup(maxRays, direction, lists), mColourSum(colour) {
  MeanRayGroup::setColour(frameNumber, colour);
  // Reserves the list at construction, so a new group can take hits before its first reset.
  NearestNRaysGroup::reset(frameNumber);
}

// The nearest list is untouched: the frames chosen by earlier hits stay wanted under the new
// colour.
void MeanRayGroup::setColour(int /*frameNumber*/, const Colour& colour) {
  mSampleCount = 0;
  mColourSum = colour;
}

void MeanRayGroup::addSample(const Frame& /*frame*/, const geometry::Point2<double>& /*framePoint*/,
                             const Colour& colour) {
  accumulate(mColourSum, mSampleCount, colour);
}

// Divides by the samples that arrived, not by N, so a wanted frame that yields none does not
// darken the result: 0.2 and 0.4 give 0.3 even for N = 5.
Colour MeanRayGroup::mean() const {
  return mSampleCount > 0 ? scaled(mColourSum, mSampleCount) : mColourSum;
}

Colour MeanRayGroup::getColour() const { return mean(); }

// Median.

MedianRayGroup::MedianRayGroup(std::int16_t maxRays, const geometry::Point3<double>& direction,
                               int frameNumber, const Colour& colour, unsigned char* lists)
    : MeanRayGroup(maxRays, direction, frameNumber, colour, lists),
      mSamples(listAt<Colour>(lists, NearestNRaysGroup::listBytes(maxRays),
                              static_cast<std::size_t>(std::max<int>(maxRays, 0)))) {
  // The base class reserves only the nearest list; the room for N samples is made here.
  mSamples.reserve(static_cast<std::size_t>(std::max<int>(mMaxRays, 0)));
}

// Must match the layout in the constructor, which starts the samples right behind the nearest
// list.
std::size_t MedianRayGroup::listBytes(std::int16_t maxRays) {
  return NearestNRaysGroup::listBytes(maxRays) +
         roundedUp(static_cast<std::size_t>(std::max<int>(maxRays, 0)) * sizeof(Colour));
}

// Here as in reset, the samples go whenever the count returns to 0, so that the list and the sum
// describe the same samples.
void MedianRayGroup::setColour(int frameNumber, const Colour& colour) {
  MeanRayGroup::setColour(frameNumber, colour);
  mSamples.clear();
}

void MedianRayGroup::reset(int frameNumber) {
  MeanRayGroup::reset(frameNumber);
  mSamples.clear();
}

void MedianRayGroup::addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                               const Colour& colour) {
  MeanRayGroup::addSample(frame, framePoint, colour);
  mSamples.push_back(colour);
}

// This need not be the middle value: greys 0, 0.1, 0.2, 0.5 and 1 have the mean 0.36, so 0.5 is
// returned and not 0.2.
Colour MedianRayGroup::getColour() const {
  // Chosen once every sample is in: a running choice, made as the samples arrive, compares each
  // one with the mean of the samples before it and can miss the one nearest the final mean.
  if (mSampleCount == 0 || mSamples.empty()) return mColourSum;
  const Colour centre = mean();
  // Stands if no distance compares below the best, as with NaN channels.
  const Colour* chosen = &mSamples.front();
  double best = kNoDistance;
  for (const Colour& sample : mSamples) {
    double d = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double delta = static_cast<double>(sample[c]) - centre[c];
      d += delta * delta;
    }
    // Strict, so the earlier of two equals stays: for greys 0.25 and 0.75 around 0.5 both
    // distances are 0.1875, and 0.25 is kept.
    if (d < best) {
      best = d;
      chosen = &sample;
    }
  }
  return *chosen;
}

// Time mean.

TimeNearestNRaysGroup::TimeNearestNRaysGroup(std::int8_t framesBefore, std::int8_t framesAfter,
                                             std::int16_t cue, std::int16_t maxRays,
                                             const geometry::Point3<double>& direction,
                                             int frameNumber, const Colour& colour,
                                             unsigned char* lists)
    : MeanRayGroup(maxRays, direction, frameNumber, colour, lists),
      mFramesBefore(framesBefore),
      mFramesAfter(framesAfter),
      mCue(cue),
      mTimeFrames(listAt<int>(lists, NearestNRaysGroup::listBytes(maxRays),
                              windowCapacity(framesBefore, framesAfter))) {
  // The base constructor ran only its own versions of these two, which know nothing of the window.
  TimeNearestNRaysGroup::setColour(frameNumber, colour);
  TimeNearestNRaysGroup::reset(frameNumber);
}

void TimeNearestNRaysGroup::setColour(int frameNumber, const Colour& colour) {
  MeanRayGroup::setColour(frameNumber, colour);
  // Moves the window but keeps the frames already gathered for the old one, so reset must follow
  // before new hits are offered.
  mCentreFrame = frameNumber + mCue - 1;
}

// Has to run before the hits, as addRay tests each one against mCentreFrame.
void TimeNearestNRaysGroup::reset(int frameNumber) {
  MeanRayGroup::reset(frameNumber);
  // With a cue of 0, output frame 1 shows the moment of input frame index 0.
  mCentreFrame = frameNumber + mCue - 1;
  mTimeFrames.clear();
  mTimeFrames.reserve(windowCapacity(mFramesBefore, mFramesAfter));
}

void TimeNearestNRaysGroup::addRay(int frameIndex, const Frame& frame,
                                   const geometry::Point2<double>& framePoint) {
  // Every hit is offered to the nearest list too, because only after the last one is it known
  // whether the window needs topping up.
  NearestNRaysGroup::addRay(frameIndex, frame, framePoint);
  // Both ends belong to the window: centre 29 with 10 before and 10 after takes 19 to 39.
  if (frameIndex >= mCentreFrame - mFramesBefore && frameIndex <= mCentreFrame + mFramesAfter) {
    // Appending relies on hits arriving in ascending order and once each. The binary searches need
    // the order, and a repeat would count twice towards a full window.
    mTimeFrames.push_back(frameIndex);
  }
}

std::size_t TimeNearestNRaysGroup::listBytes(std::int8_t framesBefore, std::int8_t framesAfter,
                                             std::int16_t maxRays) {
  return NearestNRaysGroup::listBytes(maxRays) +
         roundedUp(windowCapacity(framesBefore, framesAfter) * sizeof(int));
}

bool TimeNearestNRaysGroup::windowIncomplete() const {
  // The window counts in full even where it reaches before index 0. At output frame 1 with cue 0
  // and 10 on each side it spans -10 to 10, so at most 11 of 21 frames can be hit and the nearest
  // frames are added.
  const int window = mFramesBefore + mFramesAfter + 1;
  return static_cast<int>(mTimeFrames.size()) < window;
}

void TimeNearestNRaysGroup::collectFrames(std::set<int>& frames) const {
  frames.insert(mTimeFrames.begin(), mTimeFrames.end());
  // The set merges a frame that is in both lists, so it is wanted once.
  if (windowIncomplete()) NearestNRaysGroup::collectFrames(frames);
}

bool TimeNearestNRaysGroup::usesFrame(int frameIndex) const {
  if (containsSorted(mTimeFrames, frameIndex)) return true;
  return windowIncomplete() && NearestNRaysGroup::usesFrame(frameIndex);
}

int TimeNearestNRaysGroup::nextFrame(int after) const {
  const int inWindow = nextSorted(mTimeFrames, after);
  // The smaller of the two is next, and kNoFrame loses to any real index. With 19 and 20 in the
  // window and 0 and 20 nearest, the walk gives 0, 19, 20.
  return windowIncomplete() ? std::min(inWindow, NearestNRaysGroup::nextFrame(after)) : inWindow;
}

// Majority.

MajorityRayGroup::MajorityRayGroup(double groupDistance, const geometry::Point3<double>& direction,
                                   int frameNumber, const Colour& colour)
    : RayGroup(direction), mColour(colour), mGroupDistance(groupDistance) {
  // Set once for the group's life; reset empties the clusters but leaves this in place.
  mClusters.mDistance = colourDistance;
  MajorityRayGroup::setColour(frameNumber, colour);
}

// Unlike in the other kinds, this also forgets the frames hit, so it must come before addRay.
void MajorityRayGroup::setColour(int frameNumber, const Colour& colour) {
  mColour = colour;
  reset(frameNumber);
}

void MajorityRayGroup::reset(int /*frameNumber*/) {
  mFrameSequence.clear();
  mClusters.mClusters.clear();
  mClusters.mInitialRadius = mGroupDistance;
}

void MajorityRayGroup::addRay(int frameIndex, const Frame& /*frame*/,
                              const geometry::Point2<double>& /*framePoint*/) {
  // Offered in ascending order, so appending keeps the list sorted; a repeat is kept once.
  if (mFrameSequence.empty() || mFrameSequence.back() < frameIndex) {
    mFrameSequence.push_back(frameIndex);
  } else if (!containsSorted(mFrameSequence, frameIndex)) {
    // Reached only when a frame comes out of order: with 2, 5, 9 in the list, 4 goes in before 5,
    // while another 5 is ignored.
    mFrameSequence.insert(
        std::lower_bound(mFrameSequence.begin(), mFrameSequence.end(), frameIndex), frameIndex);
  }
}

void MajorityRayGroup::collectFrames(std::set<int>& frames) const {
  frames.insert(mFrameSequence.begin(), mFrameSequence.end());
}

bool MajorityRayGroup::usesFrame(int frameIndex) const {
  return containsSorted(mFrameSequence, frameIndex);
}

int MajorityRayGroup::nextFrame(int after) const { return nextSorted(mFrameSequence, after); }

void MajorityRayGroup::addSample(const Frame& /*frame*/,
                                 const geometry::Point2<double>& /*framePoint*/,
                                 const Colour& colour) {
  // Samples are not kept one by one; getColour sees only the clusters.
  mClusters.add(geometry::Colour{colour[0], colour[1], colour[2]});
}

Colour MajorityRayGroup::getColour() const {
  const geometry::Cluster* largest = nullptr;
  for (const geometry::Cluster& cluster : mClusters.mClusters) {
    // Strictly more, so of equal counts the earlier cluster wins: single samples 0.7 and 0.1 that
    // stay apart give 0.7.
    if (!largest || cluster.mCount > largest->mCount) largest = &cluster;
  }
  // No cluster means no sample arrived, which leaves the colour of setColour.
  if (!largest) return mColour;
  Colour result;
  for (int c = 0; c < 3; ++c) result[c] = largest->mMean[c];
  return result;
}

}  // namespace marquelle::core::render
