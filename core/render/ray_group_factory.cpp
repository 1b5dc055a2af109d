#include "core/render/ray_group_factory.h"

#include <algorithm>
#include <string>
#include <variant>

#include "core/exception/exception.h"
#include "core/render/blend_strategies.h"

namespace marquelle::core::render {

namespace {

// The background method list's entry of an id: its parameters carry the limits.
const utils::ParameterisedMethod* findListed(const std::vector<utils::ParameterisedMethod>& list,
                                             int id) {
  for (const auto& method : list) {
    if (method.mId == id) return &method;
  }
  return nullptr;
}

// Parameter i of the method, checked against the list's parameter i for presence and kind.
template <typename T>
T parameterValue(const utils::ParameterisedMethod& method, const utils::ParameterisedMethod& listed,
                 std::size_t i) {
  const utils::Parameter& limits = listed.mParameters.at(i);
  exception::throwUnless(i < method.mParameters.size(),
                         "missing renderer background blend parameter: " + limits.mName);
  const utils::ParameterValue& value = method.mParameters[i].mValue;
  exception::throwUnless(std::holds_alternative<T>(value),
                         "invalid type of renderer background blend parameter: " + limits.mName);
  // The limits are those of the list, whatever the method given carries: a project file holds
  // values only, and the groups narrow them to the widths the limits were chosen for.
  return std::clamp(std::get<T>(value), std::get<T>(limits.mMinimum), std::get<T>(limits.mMaximum));
}

}  // namespace

int RayGroup::nextFrame(int after) const {
  std::set<int> frames;
  collectFrames(frames);
  const auto next = frames.upper_bound(after);
  return next == frames.end() ? kNoFrame : *next;
}

RayGroupPtr RayGroupFactoryInterface::createIn(RayGroupMemory& /*memory*/, std::size_t /*slot*/,
                                               int /*frameNumber*/,
                                               const Colour& /*colour*/) const {
  throw exception::Exception("ray group factory makes no groups in place");
}

std::shared_ptr<RayGroupFactoryInterface> makeRayGroupFactory(
    const utils::ParameterisedMethod& method) {
  const std::vector<utils::ParameterisedMethod> list = getBackgroundBlendStrategies();
  const utils::ParameterisedMethod* listed = findListed(list, method.mId);
  exception::throwUnless(listed != nullptr, "unknown renderer background blend method");
  auto intValue = [&](std::size_t i) { return parameterValue<int>(method, *listed, i); };
  switch (method.mId) {
    case 1:
      return std::make_shared<RayGroupFactory<NearestRayGroup>>();
    case 2:
      return std::make_shared<NearestNRaysGroupFactory<MedianRayGroup>>(
          static_cast<std::int16_t>(intValue(0)));
    case 3:
      return std::make_shared<NearestNRaysGroupFactory<MeanRayGroup>>(
          static_cast<std::int16_t>(intValue(0)));
    case 4:
      return std::make_shared<RayGroupFactory<SourceFrameRayGroup>>();
    case 5: {
      // One after the other, so that the first faulty parameter is the one named.
      const int before = intValue(0);
      const int after = intValue(1);
      const int cue = intValue(2);
      const int meanN = intValue(3);
      return std::make_shared<TimeNearestNRaysGroupFactory<TimeNearestNRaysGroup>>(
          static_cast<std::int8_t>(before), static_cast<std::int8_t>(after),
          static_cast<std::int16_t>(cue), static_cast<std::int16_t>(meanN));
    }
    case 6:
      return std::make_shared<MajorityRayGroupFactory<MajorityRayGroup>>(
          parameterValue<double>(method, *listed, 0));
    default:
      throw exception::Exception("unknown renderer background blend method");
  }
}

}  // namespace marquelle::core::render
