#pragma once

// The factories of the ray-group kinds, and the factory that belongs to a background method of
// the tool set (makeRayGroupFactory), as the clip pipeline's background renderer builds it.
//
// Threads: factories are read-only after construction and may be shared by the render threads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "core/exception/exception.h"
#include "core/memory/large_page_allocator.h"
#include "core/render/ray_group.h"
#include "core/render/ray_groups.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::core::render {

// The slots of `capacity` groups of one kind and of their lists (listBytes each), left
// uninitialised until a group is made there, so that the pages are first touched by the thread
// that makes the group. A band's groups and their lists take a few hundred megabytes, which come
// in whole 2 MB pages that the system may back with huge pages: the render threads, which all
// make their groups at once and fill their lists as their rays meet frames, then wait on a few
// hundred page faults instead of a hundred thousand, and the memory goes back as fast (in small
// pages, letting go of a 1080p band's lists took one thread 40 ms at the end of every plate).
template <typename Group>
class RayGroupSlots : public RayGroupMemory {
 public:
  RayGroupSlots(const void* maker, std::size_t capacity, std::size_t listBytes)
      : RayGroupMemory(maker, capacity),
        mGroups(capacity),
        mListBytes(listBytes),
        mLists(listBytes > 0 ? capacity * listBytes : 0) {}

  // Slot i of memory that `factory` allocated; throws for another's memory or a slot beyond.
  static RayGroupSlots& of(RayGroupMemory& memory, const void* factory, std::size_t i) {
    exception::throwUnless(memory.isOf(factory) && i < memory.capacity(),
                           "ray group memory of another factory or too small");
    return static_cast<RayGroupSlots&>(memory);
  }
  unsigned char* lists(std::size_t i) {
    return mLists.mData ? mLists.mData + i * mListBytes : nullptr;
  }
  // Makes the group of slot i from the arguments of its constructor.
  template <typename... Args>
  RayGroupPtr make(std::size_t i, Args&&... args) {
    return RayGroupPtr(new (&mGroups.mData[i]) Group(std::forward<Args>(args)...),
                       RayGroupDeleter::inPlace());
  }

 private:
  struct Slot {
    alignas(Group) unsigned char mBytes[sizeof(Group)];
  };
  // `count` elements, uninitialised (none for a count of 0).
  template <typename T>
  struct Block {
    explicit Block(std::size_t count)
        : mData(count > 0 ? memory::LargePageAllocator<T>().allocate(count) : nullptr),
          mCount(count) {}
    ~Block() {
      if (mData) memory::LargePageAllocator<T>().deallocate(mData, mCount);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    T* mData;
    std::size_t mCount;
  };
  Block<Slot> mGroups;
  std::size_t mListBytes;
  Block<unsigned char> mLists;
};

// The slots of `count` groups of the factory, or none when the factory is of a class derived from
// Factory: one that makes other groups through create gets them made by create, not in place.
template <typename Group, typename Factory>
std::unique_ptr<RayGroupMemory> slotsOf(const Factory& factory, std::size_t count,
                                        std::size_t listBytes) {
  if (typeid(factory) != typeid(Factory)) return nullptr;
  return std::make_unique<RayGroupSlots<Group>>(&factory, count, listBytes);
}

// The direction of a group made in place: the render sets it.
inline const geometry::Point3<double> kNoDirection(0.0, 0.0, 0.0);

// Nearest frame and Source Frame: groups without parameters.
template <typename Group>
class RayGroupFactory : public RayGroupFactoryInterface {
 public:
  std::unique_ptr<RayGroup> create(const geometry::Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    return std::make_unique<Group>(direction, frameNumber, colour);
  }
  std::unique_ptr<RayGroupMemory> allocate(std::size_t count) const override {
    return slotsOf<Group>(*this, count, 0);
  }
  RayGroupPtr createIn(RayGroupMemory& memory, std::size_t slot, int frameNumber,
                       const Colour& colour) const override {
    return RayGroupSlots<Group>::of(memory, this, slot).make(slot, kNoDirection, frameNumber,
                                                             colour);
  }
  bool needsIntersection() const override;
  bool dependsOnGeometryOnly() const override;
  bool samplesSourceFrameOnly() const override { return false; }
  int nearestFramesOnly() const override;
};

template <>
inline bool RayGroupFactory<NearestRayGroup>::needsIntersection() const {
  return true;
}
template <>
inline bool RayGroupFactory<NearestRayGroup>::dependsOnGeometryOnly() const {
  return true;
}
template <>
inline int RayGroupFactory<NearestRayGroup>::nearestFramesOnly() const {
  // The nearest frame alone; a derived factory may make other groups through create.
  return typeid(*this) == typeid(RayGroupFactory<NearestRayGroup>) ? 1 : 0;
}
template <>
inline int RayGroupFactory<SourceFrameRayGroup>::nearestFramesOnly() const {
  return 0;
}
template <>
inline bool RayGroupFactory<SourceFrameRayGroup>::needsIntersection() const {
  return false;
}
template <>
inline bool RayGroupFactory<SourceFrameRayGroup>::dependsOnGeometryOnly() const {
  return false;
}
template <>
inline bool RayGroupFactory<SourceFrameRayGroup>::samplesSourceFrameOnly() const {
  // A factory derived from this one may make other groups through create: those are made.
  return typeid(*this) == typeid(RayGroupFactory<SourceFrameRayGroup>);
}

// Mean and Median of the N nearest frames.
template <typename Group>
class NearestNRaysGroupFactory : public RayGroupFactoryInterface {
 public:
  explicit NearestNRaysGroupFactory(std::int16_t maxRays) : mMaxRays(maxRays) {}

  std::unique_ptr<RayGroup> create(const geometry::Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    return std::make_unique<Group>(mMaxRays, direction, frameNumber, colour);
  }
  std::unique_ptr<RayGroupMemory> allocate(std::size_t count) const override {
    return slotsOf<Group>(*this, count, Group::listBytes(mMaxRays));
  }
  RayGroupPtr createIn(RayGroupMemory& memory, std::size_t slot, int frameNumber,
                       const Colour& colour) const override {
    auto& slots = RayGroupSlots<Group>::of(memory, this, slot);
    return slots.make(slot, mMaxRays, kNoDirection, frameNumber, colour, slots.lists(slot));
  }
  bool needsIntersection() const override { return true; }
  bool dependsOnGeometryOnly() const override { return true; }
  // Mean and Median keep the N nearest frames and nothing else of the frames offered.
  int nearestFramesOnly() const override {
    const bool plain = typeid(*this) == typeid(NearestNRaysGroupFactory<Group>) &&
                       (std::is_same_v<Group, MeanRayGroup> || std::is_same_v<Group, MedianRayGroup>);
    return plain ? std::max<int>(mMaxRays, 0) : 0;
  }

 private:
  std::int16_t mMaxRays;
};

template <typename Group>
class MajorityRayGroupFactory : public RayGroupFactoryInterface {
 public:
  explicit MajorityRayGroupFactory(double groupDistance) : mGroupDistance(groupDistance) {}

  std::unique_ptr<RayGroup> create(const geometry::Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    return std::make_unique<Group>(mGroupDistance, direction, frameNumber, colour);
  }
  // The groups lie in the memory; their lists, which grow with the frames a ray meets, keep
  // blocks of their own (reused from band to band with the group).
  std::unique_ptr<RayGroupMemory> allocate(std::size_t count) const override {
    return slotsOf<Group>(*this, count, 0);
  }
  RayGroupPtr createIn(RayGroupMemory& memory, std::size_t slot, int frameNumber,
                       const Colour& colour) const override {
    return RayGroupSlots<Group>::of(memory, this, slot).make(slot, mGroupDistance, kNoDirection,
                                                             frameNumber, colour);
  }
  bool needsIntersection() const override { return true; }
  bool dependsOnGeometryOnly() const override { return true; }

 private:
  double mGroupDistance;
};

// Time Mean: the result depends on the output frame's moment, not on its camera alone.
template <typename Group>
class TimeNearestNRaysGroupFactory : public RayGroupFactoryInterface {
 public:
  TimeNearestNRaysGroupFactory(std::int8_t framesBefore, std::int8_t framesAfter, std::int16_t cue,
                               std::int16_t maxRays)
      : mFramesBefore(framesBefore), mFramesAfter(framesAfter), mCue(cue), mMaxRays(maxRays) {}

  std::unique_ptr<RayGroup> create(const geometry::Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    return std::make_unique<Group>(mFramesBefore, mFramesAfter, mCue, mMaxRays, direction,
                                   frameNumber, colour);
  }
  std::unique_ptr<RayGroupMemory> allocate(std::size_t count) const override {
    return slotsOf<Group>(*this, count, Group::listBytes(mFramesBefore, mFramesAfter, mMaxRays));
  }
  RayGroupPtr createIn(RayGroupMemory& memory, std::size_t slot, int frameNumber,
                       const Colour& colour) const override {
    auto& slots = RayGroupSlots<Group>::of(memory, this, slot);
    return slots.make(slot, mFramesBefore, mFramesAfter, mCue, mMaxRays, kNoDirection,
                      frameNumber, colour, slots.lists(slot));
  }
  bool needsIntersection() const override { return true; }
  bool dependsOnGeometryOnly() const override { return false; }

 private:
  std::int8_t mFramesBefore;
  std::int8_t mFramesAfter;
  std::int16_t mCue;
  std::int16_t mMaxRays;
};

// The factory of background method id 1 to 6 with the method's parameter values, taken in list
// order and clamped to the limits of the method list before they are narrowed to the widths the
// groups keep. Throws core::exception::Exception "unknown renderer background blend method" for
// any other id, and names the parameter when one is missing or holds a value of the wrong kind.
std::shared_ptr<RayGroupFactoryInterface> makeRayGroupFactory(
    const utils::ParameterisedMethod& method);

}  // namespace marquelle::core::render
