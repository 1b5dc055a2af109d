#pragma once

// The factories of the ray-group kinds, and the factory that belongs to a background method of
// the tool set (makeRayGroupFactory), as the clip pipeline's background renderer builds it.
//
// Threads: factories are read-only after construction and may be shared by the render threads.

#include <cstdint>
#include <memory>

#include "core/render/ray_group.h"
#include "core/render/ray_groups.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::core::render {

// Nearest frame and Source Frame: groups without parameters.
template <typename Group>
class RayGroupFactory : public RayGroupFactoryInterface {
 public:
  std::unique_ptr<RayGroup> create(const geometry::Point3<double>& direction, int frameNumber,
                                   const Colour& colour) const override {
    return std::make_unique<Group>(direction, frameNumber, colour);
  }
  bool needsIntersection() const override;
  bool dependsOnGeometryOnly() const override;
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
inline bool RayGroupFactory<SourceFrameRayGroup>::needsIntersection() const {
  return false;
}
template <>
inline bool RayGroupFactory<SourceFrameRayGroup>::dependsOnGeometryOnly() const {
  return false;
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
  bool needsIntersection() const override { return true; }
  bool dependsOnGeometryOnly() const override { return true; }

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
