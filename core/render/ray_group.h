#pragma once

// A ray group decides the colour of one output pixel sample of a background render. The render
// sets the group's world direction, offers it every input frame its ray hits (with the point of
// the hit), asks which of those frames it wants sampled, hands it the colours sampled there and
// finally takes its colour. Each kind of group is one background method the user can choose;
// the kinds live in ray_groups.h and their factories in ray_group_factory.h.
//
// Calling order for one band of an output frame: setColour (or construction), the direction set,
// reset, addRay for every input frame the ray hits in ascending frame index, collectFrames, then
// for every wanted frame in ascending index (as nextFrame walks them) addSample, then getColour.
//
// Threads: a group is used by one thread at a time; the background render gives each thread a
// disjoint range of groups.

#include <cstddef>
#include <limits>
#include <memory>
#include <set>

#include "core/geometry/point2.h"
#include "core/geometry/point3.h"
#include "core/image/pixel.h"

namespace marquelle::core::render {

class Frame;

// The colour of a ray or pixel: red, green, blue.
using Colour = image::Pixel<float, 3>;

class RayGroup {
 public:
  explicit RayGroup(const geometry::Point3<double>& direction) : mDirection(direction) {}
  virtual ~RayGroup() = default;

  RayGroup(const RayGroup&) = delete;
  RayGroup& operator=(const RayGroup&) = delete;

  // Starts the group for output frame frameNumber: the colour it yields when no sample arrives.
  virtual void setColour(int frameNumber, const Colour& colour) = 0;
  // Forgets the frames offered so far; called before each intersection pass.
  virtual void reset(int frameNumber) = 0;
  // The ray hits input frame frameIndex at framePoint (normalised frame coordinates).
  virtual void addRay(int frameIndex, const Frame& frame,
                      const geometry::Point2<double>& framePoint) = 0;
  // Adds the indices of the input frames the group wants sampled.
  virtual void collectFrames(std::set<int>& frames) const = 0;
  virtual bool usesFrame(int frameIndex) const = 0;
  // The lowest index above `after` of the frames collectFrames adds, or kNoFrame when none is
  // left: nextFrame(-1), then nextFrame of each result, walks them in ascending order. The
  // default asks collectFrames; the kinds of ray_groups.h answer from their lists directly, so
  // that the render meets each group only at the frames it wants.
  static constexpr int kNoFrame = std::numeric_limits<int>::max();
  virtual int nextFrame(int after) const;
  // The colour sampled from a wanted frame at the ray's point.
  virtual void addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                         const Colour& colour) = 0;
  virtual Colour getColour() const = 0;

  // The ray direction in world orientation, not normalised.
  geometry::Point3<double> mDirection;
};

// Deletes a group made by create; only destroys one made in place by createIn, whose memory
// belongs to its RayGroupMemory.
struct RayGroupDeleter {
  RayGroupDeleter() = default;
  // A group of create's, as std::unique_ptr hands it over.
  template <typename Group>
  RayGroupDeleter(const std::default_delete<Group>& /*deleter*/) {}  // NOLINT: converts
  static RayGroupDeleter inPlace() {
    RayGroupDeleter deleter;
    deleter.mInPlace = true;
    return deleter;
  }
  void operator()(RayGroup* group) const {
    if (mInPlace) {
      group->~RayGroup();
    } else {
      delete group;
    }
  }
  bool mInPlace = false;
};

// An owning pointer to a group, wherever it was made.
using RayGroupPtr = std::unique_ptr<RayGroup, RayGroupDeleter>;

// Memory in which a factory makes the groups of a band in place (createIn): one slot per group
// and, beside it, the storage of the lists the group fills during a pass, allocated in a few
// blocks and reused from band to band, so that making the groups of a band allocates nothing
// per group. The groups made in it are destroyed before it.
class RayGroupMemory {
 public:
  RayGroupMemory(const void* maker, std::size_t capacity) : mMaker(maker), mCapacity(capacity) {}
  virtual ~RayGroupMemory() = default;
  RayGroupMemory(const RayGroupMemory&) = delete;
  RayGroupMemory& operator=(const RayGroupMemory&) = delete;

  // The number of group slots.
  std::size_t capacity() const { return mCapacity; }
  // Whether the factory at `factory` allocated this memory.
  bool isOf(const void* factory) const { return factory == mMaker; }

 private:
  const void* mMaker;
  std::size_t mCapacity;
};

// Makes the ray groups of one background method. Read-only after construction, so one factory
// may serve several threads.
class RayGroupFactoryInterface {
 public:
  virtual ~RayGroupFactoryInterface() = default;

  // A new group, started as setColour (frameNumber, colour) and reset would.
  virtual std::unique_ptr<RayGroup> create(const geometry::Point3<double>& direction,
                                           int frameNumber, const Colour& colour) const = 0;
  // Memory for `count` groups made by createIn, or null (the default) when the factory makes
  // its groups one at a time with create only.
  virtual std::unique_ptr<RayGroupMemory> allocate(std::size_t /*count*/) const { return nullptr; }
  // Makes group slot `slot` of memory from this factory's allocate into a group with the zero
  // direction, started as create would. Slots apart may be made on several threads at once;
  // a slot's group is destroyed before the slot is made again. The default refuses.
  virtual RayGroupPtr createIn(RayGroupMemory& memory, std::size_t slot, int frameNumber,
                               const Colour& colour) const;
  // False: the render offers no frames through addRay and samples what collectFrames names.
  virtual bool needsIntersection() const = 0;
  // True: an output frame with the same camera as the one before may keep its pixels.
  virtual bool dependsOnGeometryOnly() const = 0;
  // True when every group takes its colour from input frame n - 1 of output frame n alone, the
  // sample there or else the colour it was started with (Source Frame): the render then samples
  // that frame straight into the pixels, as the groups would, without making any.
  virtual bool samplesSourceFrameOnly() const { return false; }
  // N above 0 when every group keeps, of the frames addRay offers it, the N whose frame points
  // lie nearest the frame's centre (squared distance; of equally near ones the lower index) and
  // nothing else of them: the render may then offer each group those N alone, in ascending
  // index, and leave out the frames that cannot be among them. 0 (the default) for any other.
  virtual int nearestFramesOnly() const { return 0; }
};

}  // namespace marquelle::core::render
